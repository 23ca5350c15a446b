/*
 * Builds the message a window shows when a save lost the database connection, and runs a save that
 * shows it. runSave keeps the failure outside its wait-cursor block, so the cursor is back to
 * normal before any box appears.
 */
#include "unsavedwork.h"

#include "appcontext.h"
#include "dberror.h"
#include "userinterface.h"

#include <QApplication>
#include <QScopeGuard>

#include <optional>

QString unsavedWorkMessage(const QString &notSaved, const DbError &error,
                           const QStringList &lostWork)
{
    // NoAnswer gets its own reason; every other kind is told as a lost connection.
    QString text = notSaved + (error.kind() == DbError::Kind::NoAnswer
                                   ? QStringLiteral(": сервер базы данных не ответил, связь с ним "
                                                    "прервана.")
                                   : QStringLiteral(": потеряна связь с сервером базы данных."));
    if (!lostWork.isEmpty()) {
        text += QStringLiteral("\nВместе со связью сервер отменил изменения, сделанные в этом окне "
                               "и ещё не сохранённые; их нужно внести заново:");
        for (const QString &work : lostWork)
            text += QStringLiteral("\n– ") + work;
    }
    text += QStringLiteral("\nВведённое в окне осталось в нём: при следующем сохранении связь "
                           "будет восстановлена, и оно сохранится.");
    return text + DbError::technicalLine(error.detail());
}

bool runSave(AppContext &context, QWidget *parent, const QString &notSaved,
             const std::function<void()> &action, QStringList lostWork,
             const std::function<void()> &onLost)
{
    std::optional<DbError> failure;
    {
        // A save may wait seconds for a lock another program holds.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            // Only DbError is caught; any other exception leaves runSave with the cursor restored
            // by the guard.
            action();
            return true;
        } catch (const DbError &error) {
            failure = error;
        }
    }
    // failure is always set here: a successful action has already returned true.
    if (!failure->connectionLost()) {
        context.ui().showError(parent, failure->serverText());
        return false;
    }
    // onLost runs before the message, so the window has already dropped what the server lost while
    // the user reads it.
    if (onLost)
        onLost();
    context.ui().showMessage(parent, unsavedWorkMessage(notSaved, *failure, lostWork),
                             UserInterface::Icon::Warning);
    return false;
}
