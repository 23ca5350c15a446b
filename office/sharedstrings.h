#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class XlsxPackage;

// A workbook's table of shared strings, read from its part as a stream and
// kept compactly: the texts side by side in one buffer. What the table may
// cost is counted in bytes as they are read, so a part made to exhaust memory
// (one string of hundreds of megabytes, millions of strings) is refused, or
// its oversized strings are kept only as "too long", without ever being held.
class SharedStrings
{
public:
    // The most characters a cell may hold.
    static constexpr qsizetype maxCellLength = 32767;
    // The most the table may take: its texts, and costPerString for each
    // string besides (where it ends, and room for that list to grow).
    static constexpr qint64 maxTextBytes = 128ll * 1024 * 1024;
    static constexpr qint64 costPerString = 8;

    // Reads the part entry of package; its failures are the package's
    // (OfficeError naming the file).
    void read(XlsxPackage &package, const QString &entry);

    qsizetype size() const { return qsizetype(m_ends.size()); }
    // The string's text; nullopt when it is longer than a cell may hold.
    // index must be below size().
    std::optional<QString> text(qsizetype index) const;

private:
    friend struct SharedStringsReader;

    QByteArray m_texts;          // UTF-8, as the part writes them
    std::vector<quint32> m_ends; // where each string's text ends in m_texts
    std::vector<bool> m_tooLong;
};
