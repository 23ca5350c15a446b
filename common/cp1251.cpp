#include "cp1251.h"

#include <algorithm>
#include <array>

namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> upperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

constexpr char16_t firstCyrillicLetter = 0x0410; // А, byte 0xC0
constexpr char16_t lastCyrillicLetter = 0x044F;  // я, byte 0xFF

char encode(char16_t c)
{
    if (c < 0x80)
        return char(c);
    if (c >= firstCyrillicLetter && c <= lastCyrillicLetter)
        return char(0xC0 + (c - firstCyrillicLetter));
    if (c == 0xFFFD)
        return '?';
    const auto found = std::find(upperHalf.begin(), upperHalf.end(), c);
    if (found == upperHalf.end())
        return '?';
    return char(0x80 + (found - upperHalf.begin()));
}

} // namespace

QByteArray toCp1251(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character outside the basic plane is one '?', not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.append(c.isSurrogate() ? '?' : encode(c.unicode()));
    }
    return bytes;
}

QString fromCp1251(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x80)
            text.append(QChar(byte));
        else if (byte < 0xC0)
            text.append(QChar(upperHalf[byte - 0x80]));
        else
            text.append(QChar(firstCyrillicLetter + (byte - 0xC0)));
    }
    return text;
}
