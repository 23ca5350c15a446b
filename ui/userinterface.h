#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every message, question, text input and file choice of the windows goes
// through this seam: the program answers with Qt's dialogs, tests answer
// from a script and read back what was asked.
class UserInterface
{
public:
    enum class Icon { Information, Warning, Critical };

    virtual ~UserInterface() = default;

    // A message box with an OK button.
    virtual void showMessage(QWidget *parent, const QString &text, Icon icon = Icon::Information,
                             const QString &title = {}) = 0;
    // The standard error box for a failure nobody caught.
    virtual void showError(QWidget *parent, const QString &text) = 0;
    // The standard confirmation box with Yes and No; true for Yes.
    virtual bool confirm(QWidget *parent, const QString &title, const QString &question) = 0;
    // The same box with No as the answer Enter gives, for what cannot be undone.
    virtual bool confirmDefaultNo(QWidget *parent, const QString &title, const QString &question)
    {
        return confirm(parent, title, question);
    }
    // A question with buttons of its own; the index of the one pressed, -1
    // when the box was closed without one (as where nothing can be asked).
    virtual int choose(QWidget * /*parent*/, const QString & /*title*/,
                       const QString & /*question*/, const QStringList & /*buttons*/)
    {
        return -1;
    }
    // A text-input box; nothing when the user cancels.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &title,
                                             const QString &label, const QString &text = {}) = 0;
    // The open-file dialog; an empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter) = 0;
};
