#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

// An input/output failure on a file the program writes. The text names the file
// and carries the operating system's own description of the failure.
class IoError : public std::runtime_error
{
public:
    explicit IoError(const QString &text);

    QString text() const { return m_text; }

private:
    QString m_text;
};

// The prefix every journal of the program puts in front of its entries.
inline constexpr char16_t LogDateTimeFormat[] = u"dd.mm.yyyy, hh:nn:ss. ";

// Appends line and CR LF to the file in code page 1251, creating the file when
// missing. An empty fileName means the executable's path with ".log" in place of
// its extension. With withDateTime the current local time, formatted by
// dateTimeFormat, goes in front of the line. The file is opened and closed for
// each line, so the line is in the file when the call returns and another program
// may read the journal meanwhile. Throws IoError.
void WriteLogLine(const QString &fileName, const QString &line, bool withDateTime,
                  const QString &dateTimeFormat);

// Creates an empty file when none of that name exists. Throws IoError.
void EnsureFileExists(const QString &fileName);

// dd, mm, yyyy: day, month, year; hh (00 to 23), nn, ss: hours, minutes,
// seconds; every other character is copied.
QString formatLogDateTime(const QDateTime &dateTime, const QString &format);

// The log file that belongs to the executable at executablePath.
QString defaultLogFileName(const QString &executablePath);
