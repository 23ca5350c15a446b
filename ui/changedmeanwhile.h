#pragma once

#include <QList>
#include <QString>

class QWidget;
class UserInterface;

// What a window does when, at its save, it finds that another user changed
// or deleted what it read when it opened: it shows their values beside the
// user's and asks. Nobody's save is lost without a word.
namespace ChangedMeanwhile {

// One field of the row: as read when the window opened, as the register
// holds it now, and as the user left it in the window.
struct Field
{
    QString caption;
    QString read;
    QString theirs;
    QString mine;
};

enum class Choice {
    SaveMine,     // save over their change (or store a deleted row again)
    TakeTheirs,   // show their values (or give up a deleted row)
    BackToEditing // change nothing; the user decides later
};

// what: "АРМ № 10", "Устройство № 905", "Подразделение № 3"; fields: those
// the other user changed (the rest are left out); deleted: the row is gone.
Choice ask(UserInterface &ui, QWidget *parent, const QString &what, const QList<Field> &fields,
           bool deleted);

// The text of the question, for the tests and for ask().
QString question(const QString &what, const QList<Field> &fields, bool deleted);

} // namespace ChangedMeanwhile
