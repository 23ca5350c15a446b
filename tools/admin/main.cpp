#include "admintool.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

// zivede-admin: creates registers, fills them, and runs single statements in
// the program's own dialect. The program itself never issues DDL.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    AdminTool tool(out, err);
    tool.setErrIsTerminal(::isatty(STDERR_FILENO) == 1);
    return tool.run(AdminCommandLine::parse(QCoreApplication::arguments()));
}
