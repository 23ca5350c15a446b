#pragma once

#include "admincommandline.h"

#include <QTextStream>

// What zivede-admin does with a checked command line. Returns the exit code:
// 0 done, 1 failed (the message on err), 2 usage error, 3 a report without data.
class AdminTool
{
public:
    AdminTool(QTextStream &out, QTextStream &err);

    // Whether err is a terminal, where a long report shows its progress.
    void setErrIsTerminal(bool terminal) { m_progressShown = terminal; }

    int run(const AdminCommandLine &line);

private:
    int runCommand(const AdminCommandLine &line);

    QTextStream &m_out;
    QTextStream &m_err;
    bool m_progressShown = false;
};
