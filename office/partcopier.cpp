/*
 * Streams a part from its source in 64 KiB blocks, keeping the unread tail of the last block;
 * copyTo, skipTo and take all run through pass and differ only in where the bytes go, so each call
 * must ask for a later end.
 */
#include "partcopier.h"

#include <algorithm>

namespace {

constexpr qsizetype blockSize = 64 * 1024;

} // namespace

PartCopier::PartCopier(SheetXmlReader::Source source, Writer write)
    : m_source(std::move(source))
    , m_write(std::move(write))
{
}

void PartCopier::copyTo(qint64 end)
{
    pass(end, m_write);
}

void PartCopier::skipTo(qint64 end)
{
    pass(end, [](QByteArrayView) {});
}

QByteArray PartCopier::take(qint64 end)
{
    QByteArray taken;
    pass(end, [&](QByteArrayView piece) { taken += piece; });
    return taken;
}

bool PartCopier::endsAt(qint64 size)
{
    copyTo(size);
    char rest[16];
    return m_position == size && m_at == m_block.size() && m_source(rest, sizeof rest) == 0;
}

void PartCopier::pass(qint64 end, const Writer &take)
{
    while (m_position < end) {
        if (m_at == m_block.size()) {
            m_block.resize(blockSize);
            const qsizetype got = m_source(m_block.data(), m_block.size());
            m_block.resize(got);
            m_at = 0;
            // A source that runs dry ends the pass with the position short of end, which endsAt
            // then reports.
            if (got == 0)
                return;
        }
        const qsizetype n = qsizetype(std::min<qint64>(m_block.size() - m_at, end - m_position));
        take(QByteArrayView(m_block.constData() + m_at, n));
        m_at += n;
        m_position += n;
    }
}
