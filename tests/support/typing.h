#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

// Replaces the field's text key by key, as a user at the keyboard would.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
