#include "qtuserinterface.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

void QtUserInterface::showMessage(QWidget *parent, const QString &text, Icon icon,
                                  const QString &title)
{
    const QString caption = title.isEmpty() ? QApplication::applicationDisplayName() : title;
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(parent, caption, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(parent, caption, text);
        break;
    case Icon::Critical:
        QMessageBox::critical(parent, caption, text);
        break;
    }
}

void QtUserInterface::showError(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

bool QtUserInterface::confirm(QWidget *parent, const QString &title, const QString &question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtUserInterface::confirmDefaultNo(QWidget *parent, const QString &title,
                                       const QString &question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtUserInterface::choose(QWidget *parent, const QString &title, const QString &question,
                            const QStringList &buttons)
{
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
    return int(added.indexOf(box.clickedButton()));
}

std::optional<QString> QtUserInterface::inputText(QWidget *parent, const QString &title,
                                                  const QString &label, const QString &text)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString QtUserInterface::openFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}
