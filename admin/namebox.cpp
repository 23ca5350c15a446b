/*
 * An editable combo box whose completer filters its own items by prefix, ignoring case. Its list
 * can be refilled without losing the typed text.
 */
#include "namebox.h"

#include "popupclickthrough.h"
#include "windowlook.h"

#include <QCompleter>
#include <QLineEdit>

NameBox::NameBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    setValidator(new UpperCaseValidator(this));
    auto *completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchStartsWith);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(15);
    setCompleter(completer);
    passClicksThrough(this);
}

void NameBox::setNames(const QStringList &names)
{
    const QString typed = currentText();
    // Signals are blocked so the refill reports no change; index -1 stops any item from replacing
    // the restored text.
    const QSignalBlocker blocker(this);
    clear();
    addItems(names);
    setCurrentIndex(-1);
    setEditText(typed);
}

void NameBox::showPopup()
{
    Q_EMIT popupAboutToShow();
    QComboBox::showPopup();
}
