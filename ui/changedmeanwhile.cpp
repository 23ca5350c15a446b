/*
 * Builds the text of the "changed by another user" question and asks it through UserInterface. The
 * button labels depend on deleted, and the index of the chosen button is mapped to a Choice.
 * question is kept separate from ask so its text can be built on its own.
 */
#include "changedmeanwhile.h"

#include "userinterface.h"

#include <QStringList>

namespace ChangedMeanwhile {

namespace {

// An empty value is shown as a word rather than as an empty pair of quotes.
QString quoted(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("(пусто)")
                           : QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

QString question(const QString &what, const QList<Field> &fields, bool deleted)
{
    // For a deleted row no fields are listed; the user can only store it again, give it up, or go
    // back.
    if (deleted) {
        return what + QStringLiteral(" удалил другой пользователь, пока окно было открыто.\n"
                                     "Сохранить введённое заново, не сохранять его или вернуться "
                                     "к правке?");
    }
    QString text = what + QStringLiteral(" изменил другой пользователь, пока окно было открыто:");
    for (const Field &field : fields) {
        // Fields the other user left alone are skipped. Read "A", theirs "B", mine "C" gives one
        // line with was "A", now "B", yours "C".
        if (field.read == field.theirs)
            continue;
        text +=
            QStringLiteral("\n%1: было %2, теперь %3, у вас %4")
                .arg(field.caption, quoted(field.read), quoted(field.theirs), quoted(field.mine));
    }
    return text + QStringLiteral("\nСохранить ваши значения поверх их изменений, взять их значения "
                                 "или вернуться к правке?");
}

Choice ask(UserInterface &ui, QWidget *parent, const QString &what, const QList<Field> &fields,
           bool deleted)
{
    const QStringList buttons =
        deleted ? QStringList{QStringLiteral("Сохранить заново"), QStringLiteral("Не сохранять"),
                              QStringLiteral("Вернуться к правке")}
                : QStringList{QStringLiteral("Сохранить мои"), QStringLiteral("Взять их"),
                              QStringLiteral("Вернуться к правке")};
    // Index 0 is saving the user's values, 1 is taking theirs, and any other answer changes
    // nothing.
    switch (ui.choose(parent, QStringLiteral("Изменено другим пользователем"),
                      question(what, fields, deleted), buttons)) {
    case 0:
        return Choice::SaveMine;
    case 1:
        return Choice::TakeTheirs;
    default:
        return Choice::BackToEditing;
    }
}

} // namespace ChangedMeanwhile
