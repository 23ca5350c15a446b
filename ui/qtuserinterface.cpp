/*
 * Answers the interface seam with modal Qt message, question, input and file dialogs, each
 * finished before the call returns. A message without a title is titled by its icon, and the boxes
 * built here show a Cyrillic "ОК" in place of Qt's Latin one.
 */
#include "qtuserinterface.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Boxes are titled in the program's language by what they say, never with
// the program's Latin name.
QString defaultTitle(UserInterface::Icon icon)
{
    // Critical, and any value outside the enum, fall through to the error title after the switch.
    switch (icon) {
    case UserInterface::Icon::Information:
        return QStringLiteral("Сообщение");
    case UserInterface::Icon::Warning:
        return QStringLiteral("Внимание");
    case UserInterface::Icon::Critical:
        break;
    }
    return QStringLiteral("Ошибка");
}

QString questionTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Вопрос") : title;
}

// Maps the seam's icon onto Qt's, with the same fall-through to Critical as the title.
QMessageBox::Icon boxIcon(UserInterface::Icon icon)
{
    switch (icon) {
    case UserInterface::Icon::Information:
        return QMessageBox::Information;
    case UserInterface::Icon::Warning:
        return QMessageBox::Warning;
    case UserInterface::Icon::Critical:
        break;
    }
    return QMessageBox::Critical;
}

// A message with one button, "ОК" in Cyrillic letters like the rest of the
// window (Qt's own translation keeps the Latin "OK").
void showBox(QWidget *parent, const QString &caption, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    // Runs its own event loop until the box is closed.
    box.exec();
}

} // namespace

void QtUserInterface::showMessage(QWidget *parent, const QString &text, Icon icon,
                                  const QString &title)
{
    showBox(parent, title.isEmpty() ? defaultTitle(icon) : title, text, boxIcon(icon));
}

void QtUserInterface::showError(QWidget *parent, const QString &text)
{
    // The icon is always Critical here, to match the error title.
    showBox(parent, defaultTitle(Icon::Critical), text, QMessageBox::Critical);
}

bool QtUserInterface::confirm(QWidget *parent, const QString &title, const QString &question)
{
    // Yes is the default button, so Enter agrees; any other way of closing the box counts as
    // false.
    return QMessageBox::question(parent, questionTitle(title), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtUserInterface::confirmDefaultNo(QWidget *parent, const QString &title,
                                       const QString &question)
{
    // Only the default differs from confirm: Enter here answers No.
    return QMessageBox::question(parent, questionTitle(title), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtUserInterface::choose(QWidget *parent, const QString &title, const QString &question,
                            const QStringList &buttons)
{
    // Every button gets the accept role; the answer is told apart by its index, not by its role.
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> added;
    for (const QString &text : buttons)
        added << box.addButton(text, QMessageBox::AcceptRole);
    // Esc and Enter take the last button: the one that changes nothing.
    if (!added.isEmpty()) {
        box.setEscapeButton(added.last());
        box.setDefaultButton(qobject_cast<QPushButton *>(added.last()));
    }
    box.exec();
    // clickedButton is null when no button was pressed, and indexOf then gives -1. Example:
    // buttons Save, Discard, Cancel with Esc pressed give 2.
    return int(added.indexOf(box.clickedButton()));
}

std::optional<QString> QtUserInterface::inputText(QWidget *parent, const QString &title,
                                                  const QString &label, const QString &text)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    // Qt's own "OK" is not translated into Russian.
    dialog.setOkButtonText(QStringLiteral("ОК"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // An accepted empty text still comes back as an empty string, not as nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtUserInterface::openFileName(QWidget *parent, const QString &title, const QString &filter)
{
    // No start folder is given, so the dialog opens in Qt's default one.
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}
