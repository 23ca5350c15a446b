/*
 * Gives a widget one flat colour in every palette group, turns typed text to upper case, and runs
 * a user action so that a database error ends it with the standard error box rather than escaping
 * to the caller.
 */
#include "conf_windowsupport.h"

#include "appcontext.h"
#include "dberror.h"
#include "userinterface.h"

#include <QWidget>

namespace WindowLook {

void setBackground(QWidget *widget, const QColor &colour)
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

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // The text is rewritten in place as it is typed, and nothing is ever rejected, so any input is
    // accepted once it is in upper case.
    input = input.toUpper();
    return Acceptable;
}

bool runAction(AppContext &context, QWidget *parent, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const DbError &error) {
        context.ui().showError(parent, error.serverText());
        return false;
    }
}
