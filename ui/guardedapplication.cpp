#include "guardedapplication.h"

#include "dberror.h"
#include "userinterface.h"

#include <QDebug>

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &error) {
        report(error.serverText());
    } catch (const std::exception &error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QStringLiteral("Непредвиденная ошибка программы"));
    }
    return false;
}

void GuardedApplication::report(const QString &text)
{
    qWarning().noquote() << "zivede:" << text;
    // A failure inside the box of an earlier one is only written: boxes
    // piling up would bury the first cause.
    if (!m_ui || m_reporting)
        return;
    m_reporting = true;
    m_ui->showError(activeWindow(), text);
    m_reporting = false;
}
