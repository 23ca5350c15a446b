#pragma once

#include "cp1251.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The entries of a journal without their time stamps, one line of the file
// each; empty when the file is missing.
inline QStringList journalLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = fromCp1251(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    static const QRegularExpression stamp(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\. "));
    for (QString &line : lines)
        line.remove(stamp);
    return lines;
}
