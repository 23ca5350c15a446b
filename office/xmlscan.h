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
// A text escaped for element content.
QByteArray escaped(const QByteArray &text);

} // namespace XmlScan
