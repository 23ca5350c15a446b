#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class DbError;
class QWidget;

// What a window says when its save found the connection lost: the save did
// not happen and why; what went with the server's transaction (lostWork,
// as the window names it: the devices added, changed or removed); and that
// what was typed is still in the window and the next save connects again
// and saves it in a new transaction. The server's own words, if any, come
// last, on a line of their own.
QString unsavedWorkMessage(const QString &notSaved, const DbError &error,
                           const QStringList &lostWork = {});

// runAction for a save that must not lose what was typed: a lost connection
// leaves the window as it is and shows unsavedWorkMessage (after onLost,
// which lets the window forget what the server dropped); any other failure
// goes to the standard error box. False when the action failed. lostWork is
// taken by value: onLost may well empty the list it came from.
bool runSave(AppContext &context, QWidget *parent, const QString &notSaved,
             const std::function<void()> &action, QStringList lostWork = {},
             const std::function<void()> &onLost = {});
