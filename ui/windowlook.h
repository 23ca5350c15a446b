#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QValidator>

#include <functional>

class AppContext;
class QLabel;
class QPushButton;
class QWidget;
class UserInterface;

// The look the program's windows share: their colours, the fonts the forms
// name, and the few ways a window paints its fields.
namespace WindowLook {

QColor windowColour();   // window backgrounds
QColor inputColour();    // grids and input fields
QColor requiredColour(); // fields that must be filled, devices in service

QFont windowFont();                            // "MS Sans Serif", the main window's own text
QFont arial(int pixelSize, bool bold = false); // the family the forms use most

// The forms name Windows fonts; map them to a metric-compatible family
// that has Cyrillic, so the names render wherever the program runs.
void installFontSubstitutions();

// Paints a window's background alone; its inputs and tick boxes keep their own.
void setWindowBackground(QWidget *window, const QColor &colour = windowColour());
// Paints an input's field (or a label) in one colour, in every state,
// so a disabled field shows exactly the colour it is given.
void setBackground(QWidget *widget, const QColor &colour);
// An edit or list drawn flat in the given colour with black text.
void setFieldLook(QWidget *widget, const QColor &colour, const QFont &font);

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int left, int top);
// Enter in a field must not press a button such as a deletion, so no
// button of these windows is the dialog's default.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &place);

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
bool runAction(UserInterface &ui, QWidget *parent, const std::function<void()> &action);
bool runAction(AppContext &context, QWidget *parent, const std::function<void()> &action);
