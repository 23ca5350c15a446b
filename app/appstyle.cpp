/*
 * Supplies the shared window and grid colours and the pixel-sized fonts the forms name, and maps
 * those font names to metric-compatible families so text keeps its size where the named fonts are
 * absent.
 */
#include "appstyle.h"

#include <QPalette>
#include <QWidget>

namespace AppStyle {

QColor windowColour()
{
    return {236, 237, 231};
}

QColor gridColour()
{
    return {254, 253, 237};
}

// Only the palette's Window role changes; autoFillBackground makes the widget paint that colour
// itself, without which its parent's background would show through.
void applyWindowColours(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, windowColour());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

QFont gridFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

QFont titleFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    return font;
}

// Each call adds the same three families for both names, and Qt tries them in list order when the
// named family is missing.
void installFontSubstitutions()
{
    const QStringList metricTwins = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                     QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), metricTwins);
    QFont::insertSubstitutions(QStringLiteral("Arial"), metricTwins);
}

} // namespace AppStyle
