#include "cp1251.h"

#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <string>

namespace {

constexpr bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
// The host's order, so that QString's and toUcs4's units go in as they are.
constexpr const char *utf16 = littleEndian ? "UTF-16LE" : "UTF-16BE";
constexpr const char *utf32 = littleEndian ? "UTF-32LE" : "UTF-32BE";
constexpr const char *codePage = "CP1251";

// One direction of the C library's converter, opened once per thread (a
// descriptor keeps state and must not be shared).
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_descriptor(iconv_open(to, from))
    {
        if (m_descriptor == iconv_t(-1))
            throw std::runtime_error(std::string("the C library cannot convert from ") + from +
                                     " to " + to + " (iconv)");
    }
    ~Converter() { iconv_close(m_descriptor); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts the input, calling skip at each unit the target lacks (its
    // size in bytes is inputUnit); the output is sized for one output unit
    // per input unit, which code page 1251 and UTF-16 never exceed from here.
    template<typename Skip>
    QByteArray convert(const char *input, size_t inputBytes, size_t inputUnit, size_t outputUnit,
                       Skip skip)
    {
        iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
        QByteArray output(qsizetype(inputBytes / inputUnit * outputUnit), Qt::Uninitialized);
        char *in = const_cast<char *>(input);
        size_t inLeft = inputBytes;
        char *out = output.data();
        size_t outLeft = size_t(output.size());
        while (inLeft > 0) {
            if (iconv(m_descriptor, &in, &inLeft, &out, &outLeft) != size_t(-1))
                break;
            if (errno != EILSEQ && errno != EINVAL)
                throw std::runtime_error("code page 1251 conversion failed (iconv)");
            skip(out);
            out += outputUnit;
            outLeft -= outputUnit;
            in += inputUnit;
            inLeft -= inputUnit;
        }
        output.truncate(out - output.data());
        return output;
    }

private:
    iconv_t m_descriptor;
};

} // namespace

QByteArray toCp1251(QStringView text)
{
    thread_local Converter encoder(codePage, utf32);
    // Whole code points: a character outside the basic plane is one '?', not two.
    const QList<uint> codePoints = text.toUcs4();
    return encoder.convert(reinterpret_cast<const char *>(codePoints.constData()),
                           size_t(codePoints.size()) * sizeof(uint), sizeof(uint), 1,
                           [](char *out) { *out = '?'; });
}

QString fromCp1251(QByteArrayView bytes)
{
    thread_local Converter decoder(utf16, codePage);
    const QByteArray units =
        decoder.convert(bytes.data(), size_t(bytes.size()), 1, sizeof(char16_t), [](char *out) {
            const char16_t mark = 0xFFFD;
            std::memcpy(out, &mark, sizeof mark);
        });
    return QString(reinterpret_cast<const QChar *>(units.constData()),
                   units.size() / qsizetype(sizeof(char16_t)));
}
