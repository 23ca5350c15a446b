#pragma once

#include "admincommandline.h"
#include "connectionsettings.h"

#include <QTextStream>

class RegisterSnapshots;

// zivede-admin snapshot list|take|restore NAME|drop NAME: the way back from a
// load or a date action, from the shell.
class SnapshotCommand
{
public:
    // Reads the subcommand (and the name it needs) from arguments[2...] into
    // line; returns the index of the first option after them. Sets line->error
    // when they are missing or unknown.
    static qsizetype parse(const QStringList &arguments, AdminCommandLine *line);

    SnapshotCommand(const ConnectionSettings &settings, int kept, QTextStream &out);

    // Throws DbError.
    void run(const AdminCommandLine &line);

private:
    void list(RegisterSnapshots &snapshots);

    ConnectionSettings m_settings;
    int m_kept;
    QTextStream &m_out;
};
