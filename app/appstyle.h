#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The look shared by the program's windows: the colours of windows and
// grids and the fonts the forms name.
namespace AppStyle {

QColor windowColour(); // window background
QColor gridColour();   // grids and input areas

void applyWindowColours(QWidget *widget);
QFont windowFont(); // "MS Sans Serif"
QFont gridFont();   // "Arial"
QFont titleFont();  // "Arial", a little smaller than the grid's text

// The forms name Windows fonts; map them to a metric-compatible family
// that has Cyrillic, so the names render wherever the program runs.
void installFontSubstitutions();

} // namespace AppStyle
