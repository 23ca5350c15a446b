#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

// Types the text key by key. A character without a key code of its own
// (Cyrillic) arrives as the text of an unnamed key, as a keyboard layout
// gives it.
inline void typeKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces the field's text key by key, as a user at the keyboard would.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeKeys(edit, text);
}
