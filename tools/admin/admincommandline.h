#pragma once

#include "typedparameter.h"

#include <QString>
#include <QStringList>

#include <vector>

// The command line of zivede-admin, checked but not yet acted upon.
struct AdminCommandLine
{
    enum class Command { None, Help, Init, Demo, Generate, Exec };

    Command command = Command::None;
    QString db; // the --db option; empty when not given
    bool force = false;
    bool rollback = false;
    QString sql;
    std::vector<TypedParameter> parameters; // --param NAME=kind:value
    int workstations = 0;
    QString error; // a usage error; empty when the line is well formed

    static AdminCommandLine parse(const QStringList &arguments);
    static QString usage();
};
