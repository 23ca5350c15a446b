/*
 * Builds the editor's fonts, window backgrounds and field palettes, and a validator that
 * upper-cases names as they are typed. Each palette helper starts from the widget's current
 * palette, so any role it does not set keeps its old value.
 */
#include "editorlook.h"

#include <QPalette>
#include <QWidget>

namespace EditorLook {

QFont arial(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setWindowBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill the widget would not paint the Window colour behind its children.
    widget->setAutoFillBackground(true);
}

void setFieldLook(QWidget *widget, const QColor &colour, const QFont &font)
{
    QPalette palette = widget->palette();
    // Base and Button are set in every colour group, so the field keeps its colour when the window
    // is inactive or the field is disabled.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    widget->setPalette(palette);
    widget->setFont(font);
}

QValidator::State UpperValidator::validate(QString &input, int &) const
{
    // The text is changed in place and every input is accepted; the cursor position is left as it
    // was.
    input = input.toUpper();
    return Acceptable;
}

} // namespace EditorLook
