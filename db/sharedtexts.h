#pragma once

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>

#include <vector>

// A long list repeats its texts (departments, rooms): a text read again
// shortly after shares the copy already held instead of keeping its own.
// Each column has a small direct-mapped table of the texts seen lately, so
// a look-up costs one hash and one comparison; a column whose texts hardly
// ever repeat (names) stops looking.
class SharedTexts
{
public:
    // Forgets every text held.
    void clear() { m_columns.clear(); }

    QString fromUtf8(int column, QUtf8StringView text);
    QString share(int column, const QString &text);

private:
    static constexpr size_t tableSize = 512;
    // Looked-up texts per verdict on whether a column's texts repeat.
    static constexpr int window = 2048;

    struct Slot
    {
        QByteArray utf8; // the key of texts that came as UTF-8
        QString text;
    };
    struct Column
    {
        std::vector<Slot> table;
        int lookups = 0;
        int hits = 0;
        bool enabled = true;
    };

    Column *column(int index);
    static void count(Column &column, bool hit);

    std::vector<Column> m_columns;
};
