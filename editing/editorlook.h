#pragma once

#include <QColor>
#include <QFont>
#include <QValidator>

class QWidget;

// The look of the workstation editor and the device dialog.
namespace EditorLook {

inline QColor windowColour()
{
    return QColor(236, 237, 231);
}
inline QColor dialogColour()
{
    return QColor(237, 237, 228);
}
inline QColor inputColour()
{
    return QColor(254, 253, 237);
}
// Required fields of the workstation editor.
inline QColor requiredColour()
{
    return QColor(166, 224, 137);
}

QFont arial(int pixelSize, bool bold = false);
// The window's own background, given to the window and its plain children.
void setWindowBackground(QWidget *widget, const QColor &colour);
// An edit or list drawn flat in the given colour.
void setFieldLook(QWidget *widget, const QColor &colour, const QFont &font);

// Names turn to upper case as they are typed.
class UpperValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace EditorLook
