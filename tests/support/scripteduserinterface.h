#pragma once

#include "userinterface.h"

#include <QQueue>
#include <QStringList>

// Answers the windows' questions from a script and records what they showed,
// so tests need no timers to close dialogs.
class ScriptedUserInterface : public UserInterface
{
public:
    struct Shown
    {
        enum class Kind { Message, Error, Question, Input, File };
        Kind kind;
        QString title;
        QString text;
        Icon icon; // of a message; Information for the rest
    };

    // Answers, taken in order; a question or input asked with none queued fails the test.
    QQueue<bool> confirmAnswers;
    QQueue<int> choiceAnswers; // the index of the button pressed
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<QString> fileAnswers;

    QList<Shown> shown;

    void showMessage(QWidget *parent, const QString &text, Icon icon,
                     const QString &title) override;
    void showError(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &title, const QString &question) override;
    int choose(QWidget *parent, const QString &title, const QString &question,
               const QStringList &buttons) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &filter) override;

    // The texts shown of one kind, in order.
    QStringList texts(Shown::Kind kind) const;
    QStringList messages() const { return texts(Shown::Kind::Message); }
    QStringList errors() const { return texts(Shown::Kind::Error); }
};
