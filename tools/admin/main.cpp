#include "admintool.h"

#include <QCoreApplication>

#include <cstdio>

// zivede-admin: creates registers, fills them, and runs single statements in
// the program's own dialect. The program itself never issues DDL.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return AdminTool(out, err).run(AdminCommandLine::parse(QCoreApplication::arguments()));
}
