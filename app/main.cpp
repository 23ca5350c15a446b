/*
 * Starts the program: sets the application name, desktop entry and icon, font substitutions and
 * translations, then reads the configuration from the command line. An invalid configuration shows
 * its error and exits with code 1 before any window exists. Otherwise the main window is built,
 * its sibling windows are wired in, and the event loop runs until the window asks the program to
 * end.
 */
#include "appconfig.h"
#include "guardedapplication.h"
#include "mainwindow.h"
#include "qttranslations.h"
#include "qtuserinterface.h"
#include "windowlook.h"
#include "windowwiring.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zivede"));
    // The installed menu entry and icon, so the desktop shows the window as theirs.
    QGuiApplication::setDesktopFileName(QStringLiteral("local.zivede.zivede"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zivede")));
    WindowLook::installFontSubstitutions();
    installQtTranslations(app);

    QtUserInterface ui;
    // Messages from this point on go through the same user interface object that the windows use.
    app.setUserInterface(&ui);
    const AppConfig config = AppConfig::fromArguments(QApplication::arguments());
    if (!config.isValid()) {
        ui.showMessage(nullptr, config.error(), UserInterface::Icon::Critical,
                       QStringLiteral("Ошибка"));
        return 1;
    }

    MainWindow mainWindow(config.connection, config.importUserId, ui);
    installWindows(mainWindow, config.reportsFolder);
    int exitCode = 0;
    // The window can ask for an exit code, and QApplication::exit stops the loop with that code.
    QObject::connect(&mainWindow, &MainWindow::endApplication, &app, [&](int code) {
        exitCode = code;
        QApplication::exit(code);
    });
    mainWindow.show();
    const int loopCode = QApplication::exec();
    // A nonzero code asked for by the window takes precedence over the loop's result; otherwise
    // the loop's own result is returned.
    return exitCode != 0 ? exitCode : loopCode;
}
