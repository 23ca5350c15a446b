#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// A statement parameter given on the command line as NAME=kind:value.
struct StatementParameter
{
    enum class Kind { Integer, String, Date, DateTime };
    QString name;
    Kind kind = Kind::String;
    QVariant value; // qint64, QString, QDate or QDateTime

    // Parses "NAME=int:5", "NAME=str:ABC", "NAME=date:2013-04-20" or
    // "NAME=datetime:2013-04-20T10:00:00"; sets error and returns false otherwise.
    static bool parse(const QString &text, StatementParameter *parameter, QString *error);
};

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
        ImportCheck,
        ImportLoad,
        InstallDates,
    };

    Command command = Command::None;
    QString db; // the --db option; empty when not given
    bool force = false;
    bool rollback = false;
    QString sql;
    std::vector<StatementParameter> parameters;
    int workstations = 0;
    // The import: the workbook, the confirmation code, the journals' folder.
    QString file;
    QString confirmCode;
    bool confirmGiven = false;
    QString logs;
    bool countOnly = false;
    QString error; // a usage error; empty when the line is well formed

    static AdminCommandLine parse(const QStringList &arguments);
    static QString usage();
};
