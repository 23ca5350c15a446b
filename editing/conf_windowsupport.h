#pragma once

#include <QColor>
#include <QValidator>

#include <functional>

class AppContext;
class QWidget;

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
// Paints the window (or an input's field) in one colour, in every state,
// so a disabled field shows exactly the colour it is given.
void setBackground(QWidget *widget, const QColor &colour);
} // namespace WindowLook

// Names are kept in upper case: the text turns to upper case as it is typed.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Runs one user action. A database failure that the action does not handle
// itself ends the action and is shown in the standard error box; the windows
// stay open. Returns false when the action ended that way.
bool runAction(AppContext &context, QWidget *parent, const std::function<void()> &action);
