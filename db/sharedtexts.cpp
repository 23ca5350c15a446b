/*
 * Returns, per column, a held copy of a recently seen text instead of a new one. The copy comes
 * from a 512-slot table indexed by hash, where a miss overwrites the slot. count judges each
 * column after every 2048 look-ups, and a column it disables stays off until clear.
 */
#include "sharedtexts.h"

#include <QHash>

SharedTexts::Column *SharedTexts::column(int index)
{
    // A negative index or a disabled column gives nullptr, which callers take as "no sharing".
    if (index < 0)
        return nullptr;
    if (size_t(index) >= m_columns.size())
        m_columns.resize(size_t(index) + 1);
    Column &c = m_columns[size_t(index)];
    if (!c.enabled)
        return nullptr;
    if (c.table.empty())
        c.table.resize(tableSize);
    return &c;
}

// Keeping the table needs at least 2048 / 8 = 256 hits per window; otherwise the table's memory is
// released.
void SharedTexts::count(Column &column, bool hit)
{
    column.hits += hit ? 1 : 0;
    if (++column.lookups < window)
        return;
    // Fewer than one text in eight found again: what sharing would save is
    // not worth the look-ups, nor the table's hold on those texts.
    if (column.hits < window / 8) {
        column.enabled = false;
        column.table = {};
    }
    column.lookups = 0;
    column.hits = 0;
}

QString SharedTexts::fromUtf8(int index, QUtf8StringView text)
{
    Column *c = text.isEmpty() ? nullptr : column(index);
    if (!c)
        return QString::fromUtf8(text.data(), text.size());
    const QByteArrayView bytes(text.data(), text.size());
    Slot &slot = c->table[qHash(bytes) % tableSize];
    const bool hit = !slot.text.isNull() && QByteArrayView(slot.utf8) == bytes;
    if (!hit) {
        slot.utf8 = bytes.toByteArray();
        slot.text = QString::fromUtf8(text.data(), text.size());
    }
    QString result = slot.text;
    count(*c, hit);
    return result;
}

QString SharedTexts::share(int index, const QString &text)
{
    Column *c = text.isEmpty() ? nullptr : column(index);
    if (!c)
        return text;
    Slot &slot = c->table[qHash(text) % tableSize];
    // Slots filled by fromUtf8 carry a non-null utf8 key and never count as hits here.
    const bool hit = slot.utf8.isNull() && slot.text == text;
    if (!hit) {
        slot.utf8 = QByteArray();
        slot.text = text;
    }
    QString result = slot.text;
    count(*c, hit);
    return result;
}
