#pragma once

// Header only: the administration windows use it too, without linking the
// editing library.

#include "appcontext.h"
#include "dberror.h"
#include "userinterface.h"

#include <QColor>
#include <QPalette>
#include <QValidator>
#include <QWidget>

#include <functional>

// The look shared by the catalogue and the administration windows.
namespace WindowLook {

inline QColor windowColour()
{
    return QColor(236, 237, 231);
}

inline QColor inputColour()
{
    return QColor(254, 253, 237);
}

// Paints a window's background alone; its inputs and tick boxes keep their own.
inline void setWindowBackground(QWidget *window, const QColor &colour)
{
    QPalette palette = window->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

// Paints an input's field (or a label) in one colour, in every state,
// so a disabled field shows exactly the colour it is given.
inline void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Window, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace WindowLook

// Names are kept in upper case: the text turns to upper case as it is typed.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Runs one user action. A database failure that the action does not handle
// itself ends the action and is shown in the standard error box; the windows
// stay open. Returns false when the action ended that way.
inline bool runAction(AppContext &context, QWidget *parent, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const DbError &error) {
        context.ui().showError(parent, error.serverText());
        return false;
    }
}
