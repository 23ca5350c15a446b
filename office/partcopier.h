#pragma once

#include "sheetxmlreader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Copies a part from its source to a writer, or takes pieces of it aside,
// by their places in the part: a part is written with a few of its pieces
// changed without being held whole.
class PartCopier
{
public:
    using Writer = std::function<void(QByteArrayView)>;

    PartCopier(SheetXmlReader::Source source, Writer write);

    qint64 position() const { return m_position; }
    // Writes the part from the position up to end.
    void copyTo(qint64 end);
    void skipTo(qint64 end);
    QByteArray take(qint64 end);
    // Writes the rest up to size; whether the part ends there, as it did
    // when it was first read.
    bool endsAt(qint64 size);

private:
    void pass(qint64 end, const Writer &take);

    SheetXmlReader::Source m_source;
    Writer m_write;
    QByteArray m_block;
    qsizetype m_at = 0;
    qint64 m_position = 0;
};
