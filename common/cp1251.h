#pragma once

#include <QByteArray>
#include <QString>

// The register's text outside the program (log files, journals) is single-byte
// Cyrillic, Windows code page 1251. Qt 6 dropped its legacy codecs: the C
// library's converter (iconv) does the work. Both throw std::runtime_error
// when the C library has no converter for the code page.

// Characters the code page lacks become '?', one per character.
QByteArray toCp1251(QStringView text);

// Byte 0x98, the one hole in the code page, reads as U+FFFD.
QString fromCp1251(QByteArrayView bytes);
