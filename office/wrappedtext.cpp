#include "wrappedtext.h"

#include <QStringTokenizer>

#include <algorithm>

namespace {

// The widest character, in widths of the digit "0": no text of n characters
// is wider than n times this.
constexpr double widestCharacter = 2.2;

// A character's advance in widths of the digit "0" of the file's default
// font (Calibri 11), by classes, each rounded up to the width the character
// has in Arial (Liberation Sans): a desktop without Calibri or Carlito shows
// the sheet in that or a similar font, and a line thought to hold more than
// it does clips the row's text.
double characterWidth(char16_t c)
{
    if (c == u' ')
        return 0.55;
    if (c >= u'0' && c <= u'9')
        return 1.1;
    switch (c) {
    case u'i':
    case u'j':
    case u'l':
    case u'f':
    case u'r':
    case u't':
    case u'I':
    case u'J':
    case u'\'':
    case u'"':
    case u',':
    case u'.':
    case u':':
    case u';':
    case u'!':
    case u'|':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'-':
        return 0.7;
    case u'm':
    case u'w':
        return 1.75;
    case u'ж':
    case u'м':
    case u'ф':
    case u'ш':
    case u'щ':
    case u'ы':
    case u'ю':
    case u'ъ':
        return 1.65;
    case u'M':
    case u'W':
    case u'Ж':
    case u'М':
    case u'Ф':
    case u'Ш':
    case u'Щ':
    case u'Ы':
    case u'Ю':
        return 2.0;
    case u'№':
        return widestCharacter;
    case u'%':
        return 1.8;
    default:
        break;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я') || c == u'ё')
        return 1.15;
    // Capitals, and any other character.
    return 1.55;
}

double wordWidth(QStringView word)
{
    double width = 0;
    for (const QChar c : word)
        width += characterWidth(c.unicode());
    return width;
}

// Greedy word wrap of one paragraph in a line of that many digit widths.
int paragraphLines(QStringView paragraph, double perLine)
{
    const double space = characterWidth(u' ');
    int lines = 1;
    double used = 0;
    bool started = false;
    for (QStringView word : paragraph.tokenize(u' ', Qt::SkipEmptyParts)) {
        const double width = wordWidth(word);
        if (started && used + space + width <= perLine) {
            used += space + width;
            continue;
        }
        if (started)
            ++lines;
        started = true;
        if (width <= perLine) {
            used = width;
            continue;
        }
        // A word longer than a line breaks inside, at least a character a line.
        used = 0;
        for (const QChar c : word) {
            const double advance = characterWidth(c.unicode());
            if (used > 0 && used + advance > perLine) {
                ++lines;
                used = 0;
            }
            used += advance;
        }
    }
    return lines;
}

} // namespace

namespace WrappedText {

int lineCount(QStringView text, double width, double fontSize)
{
    const double size = fontSize > 0 ? fontSize : defaultFontSize;
    const double perLine = width * defaultFontSize / size;
    // The common case: one line that fits.
    if (text.size() * widestCharacter <= perLine && !text.contains(u'\n'))
        return 1;
    double whole = 0;
    bool oneParagraph = true;
    for (const QChar c : text) {
        if (c == u'\n') {
            oneParagraph = false;
            break;
        }
        whole += characterWidth(c.unicode());
    }
    if (oneParagraph && whole <= perLine)
        return 1;
    int lines = 0;
    for (QStringView paragraph : text.tokenize(u'\n')) {
        if (paragraph.endsWith(u'\r'))
            paragraph.chop(1);
        lines += paragraphLines(paragraph, perLine);
    }
    return std::max(lines, 1);
}

double lineHeight(double fontSize)
{
    const double size = fontSize > 0 ? fontSize : defaultFontSize;
    return defaultLineHeight * size / defaultFontSize;
}

} // namespace WrappedText
