/*
 * Each override records what the real dialog would have shown in shown; the question and input
 * overrides also take their answer from the front of their own queue. When that queue is empty,
 * they fail the running test through QTest. The file chooser is the exception: it answers with an
 * empty name instead. texts() reads the record back, filtered by kind and in the order it was
 * shown.
 */
#include "scripteduserinterface.h"

#include <QTest>

void ScriptedUserInterface::showMessage(QWidget *, const QString &text, Icon icon,
                                        const QString &title)
{
    shown.append({Shown::Kind::Message, title, text, icon});
}

void ScriptedUserInterface::showError(QWidget *, const QString &text)
{
    // An error carries no title, and its icon is Information, like every entry that is not a
    // message.
    shown.append({Shown::Kind::Error, QString(), text, Icon::Information});
}

bool ScriptedUserInterface::confirm(QWidget *, const QString &title, const QString &question)
{
    shown.append({Shown::Kind::Question, title, question, Icon::Information});
    if (confirmAnswers.isEmpty()) {
        // qFail marks the test failed but does not leave this function, so it still answers no and
        // the code under test runs on.
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + question), __FILE__,
                     __LINE__);
        return false;
    }
    return confirmAnswers.dequeue();
}

int ScriptedUserInterface::choose(QWidget *, const QString &title, const QString &question,
                                  const QStringList &)
{
    shown.append({Shown::Kind::Question, title, question, Icon::Information});
    if (choiceAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + question), __FILE__,
                     __LINE__);
        // -1 is no button index, so no choice matches it.
        return -1;
    }
    return choiceAnswers.dequeue();
}

std::optional<QString> ScriptedUserInterface::inputText(QWidget *, const QString &title,
                                                        const QString &label, const QString &)
{
    shown.append({Shown::Kind::Input, title, label, Icon::Information});
    if (inputAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected input box: ") + label), __FILE__,
                     __LINE__);
        return std::nullopt;
    }
    return inputAnswers.dequeue();
}

QString ScriptedUserInterface::openFileName(QWidget *, const QString &title, const QString &)
{
    shown.append({Shown::Kind::File, title, QString(), Icon::Information});
    // An unqueued file dialog does not fail the test; it answers with an empty name.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QStringList ScriptedUserInterface::texts(Shown::Kind kind) const
{
    QStringList result;
    for (const Shown &s : shown) {
        if (s.kind == kind)
            result << s.text;
    }
    return result;
}
