/*
 * Keeps the windows painting while a statement waits and, after each silent period, asks the user
 * whether to wait on, with the normal arrow shown during the question.
 */
#include "windowresponsewait.h"

#include "userinterface.h"

#include <QApplication>
#include <QScopeGuard>

const QString WindowResponseWait::question =
    QStringLiteral("Сервер не отвечает %1 с. Ждать дальше?");

void WindowResponseWait::waiting()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool WindowResponseWait::keepWaiting(int silentSeconds)
{
    // The wait cursor of the action would hide that a question is open.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // The guard restores the cursor on every exit from confirm, including a thrown exception.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return m_ui.confirm(QApplication::activeWindow(), QStringLiteral("Сервер базы данных"),
                        question.arg(silentSeconds));
}
