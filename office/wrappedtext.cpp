#include "wrappedtext.h"

#include <QStringTokenizer>

#include <algorithm>
#include <cmath>

namespace {

// Greedy word wrap of one paragraph, in whole characters per line.
int paragraphLines(QStringView paragraph, qsizetype perLine)
{
    int lines = 1;
    qsizetype used = 0;
    for (QStringView word : paragraph.tokenize(u' ', Qt::SkipEmptyParts)) {
        qsizetype length = word.size();
        if (used > 0 && used + 1 + length <= perLine) {
            used += 1 + length;
            continue;
        }
        if (used > 0)
            ++lines;
        while (length > perLine) {
            ++lines;
            length -= perLine;
        }
        used = length;
    }
    return lines;
}

} // namespace

namespace WrappedText {

int lineCount(QStringView text, double width, double fontSize)
{
    const double size = fontSize > 0 ? fontSize : defaultFontSize;
    // Even a column too narrow for one character shows one per line.
    const auto perLine =
        std::max<qsizetype>(1, qsizetype(std::floor(width * defaultFontSize / size)));
    // The common case: one line that fits.
    if (text.size() <= perLine && !text.contains(u'\n'))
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
