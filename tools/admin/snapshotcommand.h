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
    // Takes the subcommand (and the name it needs) off the front of the
    // command's arguments into line; returns what is missing or unknown.
    static QString read(QStringList &positional, AdminCommandLine *line);

    SnapshotCommand(const ConnectionSettings &settings, int kept, QTextStream &out);

    // Throws DbError.
    void run(const AdminCommandLine &line);

private:
    void list(RegisterSnapshots &snapshots);

    ConnectionSettings m_settings;
    int m_kept;
    QTextStream &m_out;
};
