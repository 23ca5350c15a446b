#pragma once

#include <QByteArray>

// Finding elements in the raw bytes of a large XML part without building a
// tree of it: enough to split a sheet into rows and a row into cells.
namespace XmlScan {

// n bytes of data from pos (fewer at its end; all of it when n < 0).
inline QByteArrayView slice(const QByteArray &data, qsizetype pos, qsizetype n = -1)
{
    pos = qBound(qsizetype(0), pos, data.size());
    if (n < 0 || n > data.size() - pos)
        n = data.size() - pos;
    return QByteArrayView(data.constData() + pos, n);
}

// Whether data at pos starts the tag "<" + name followed by a blank, ">" or "/".
bool startsTag(const QByteArray &data, qsizetype pos, const QByteArray &name);
// The position of the ">" that ends the tag starting at pos (quotes
// respected), or -1.
qsizetype tagEnd(const QByteArray &data, qsizetype pos, qsizetype limit);
// The value of attribute name in the start tag [begin, end), and where it lies;
// false when the tag has no such attribute.
bool attribute(const QByteArray &data, qsizetype begin, qsizetype end, const QByteArray &name,
               qsizetype *valueBegin, qsizetype *valueEnd);
// Where the next tag at or after pos begins (a start or end tag), past
// comments, CDATA sections and processing instructions, whose text may look
// like tags; -1 when none begins before limit, unclosedMarkup when one of
// those is not closed before it.
constexpr qsizetype unclosedMarkup = -2;
qsizetype nextTag(const QByteArray &data, qsizetype pos, qsizetype limit);
// Where the end tag closeTag (such as "</row>") next begins at or after pos,
// found as nextTag() finds tags; -1 or unclosedMarkup as there.
qsizetype nextEndTag(const QByteArray &data, qsizetype pos, qsizetype limit,
                     const QByteArray &closeTag);
// A text escaped for element content.
QByteArray escaped(const QByteArray &text);

} // namespace XmlScan
