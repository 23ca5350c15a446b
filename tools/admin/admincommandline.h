#pragma once

#include "registerhistory.h"
#include "reportoptions.h"
#include "typedparameter.h"

#include <QString>
#include <QStringList>

#include <vector>

// The command line of zivede-admin, checked but not yet acted upon.
struct AdminCommandLine
{
    enum class Command {
        None,
        Help,
        Init,
        Demo,
        Generate,
        Exec,
        Report,
        Snapshot,
        ImportCheck,
        ImportLoad,
        InstallDates,
        Upgrade,
        History,
    };

    Command command = Command::None;
    QString db;           // the --db option
    bool dbGiven = false; // a --db given empty is refused, not ignored
    bool force = false;
    bool rollback = false;
    QString sql;
    std::vector<TypedParameter> parameters; // --param NAME=kind:value
    // The most workstations generate makes: far beyond any organisation.
    static constexpr qint64 mostWorkstations = 10000000;
    int workstations = 0;
    QString snapshotCommand; // list, take, restore or drop
    QString snapshotName;
    ReportOptions report;
    // The import: the workbook, the confirmation code, the journals' folder.
    QString file;
    QString confirmCode;
    QString logs;
    bool replace = false; // --replace: an .xls's existing .xlsx copy may be made anew
    bool countOnly = false;
    HistoryFilter history; // the options of history
    QString error;         // a usage error; empty when the line is well formed

    static AdminCommandLine parse(const QStringList &arguments);
    static QString usage();
};
