#pragma once

#include <QStringView>

// How tall wrapped text is, estimated without a font engine. The writer has
// no fonts to measure with, yet must give a row its height: LibreOffice shows
// a row the file leaves without one a single line high, clipping the rest.
//
// The estimate: a column of width w (in the file's units, the width of the
// digit "0" of the default 11-point font) holds text of 11-point characters
// whose widths add up to w digits, and proportionally less of larger text.
// Each character counts by its class as wide as in Arial, which a desktop
// without the file's font shows instead (a capital Ш or an "м" is wider than
// a digit, an "i" narrower), so that a caption such as "Частота ЦПУ, МГц" in
// a column of 10 gets the three lines it takes there rather than two. Text
// breaks at blanks as word wrap does, a word longer than a line breaks inside
// it, and every line feed starts a new line. A line of 11-point text is 15 points high, and
// scales with the font size.
namespace WrappedText {

inline constexpr double defaultFontSize = 11.0;
inline constexpr double defaultLineHeight = 15.0;

// The lines text takes in a width of that many column units.
int lineCount(QStringView text, double width, double fontSize = defaultFontSize);

// The height in points of one line of text of that size.
double lineHeight(double fontSize = defaultFontSize);

} // namespace WrappedText
