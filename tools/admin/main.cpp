#include "admintool.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's database drivers write warnings of their own when a connection goes
// ("Unable to free statement: no connection to the server"): driver texts in
// English beside the command's own message, which already says what
// happened. Kept out unless ZIVEDE_QT_WARNINGS is set; errors pass.
void quietQtWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

#include <unistd.h>

// zivede-admin: creates registers, fills them, and runs single statements in
// the program's own dialect. The program itself never issues DDL.
int main(int argc, char *argv[])
{
    if (!std::getenv("ZIVEDE_QT_WARNINGS"))
        qInstallMessageHandler(quietQtWarnings);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    AdminTool tool(out, err);
    tool.setErrIsTerminal(::isatty(STDERR_FILENO) == 1);
    return tool.run(AdminCommandLine::parse(QCoreApplication::arguments()));
}
