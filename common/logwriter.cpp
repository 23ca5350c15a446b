/*
 * Appends one line at a time to a log file, encoded in code page 1251 and ended by CR LF, with the
 * present moment optionally set in front of it through a small token format. WriteLogLine first
 * works out the name (by default taken from the executable's path), makes sure the file exists,
 * then builds and encodes the entry, and appends it in one unbuffered write. Each failure to open,
 * write or close becomes an IoError naming the file and giving the system's text.
 */
#include "logwriter.h"

#include "cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

[[noreturn]] void throwIoError(const QString &fileName, const QString &systemText)
{
    throw IoError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), systemText));
}

// Every failure of the device, the close included, ends up in error().
void closeOrRaise(QFile &file)
{
    file.close();
    if (file.error() != QFileDevice::NoError)
        throwIoError(file.fileName(), file.errorString());
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

IoError::IoError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

QString formatLogDateTime(const QDateTime &dateTime, const QString &format)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const std::pair<QStringView, QString> fields[] = {
        {u"yyyy", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))},
        {u"dd", twoDigits(date.day())},
        {u"mm", twoDigits(date.month())},
        {u"hh", twoDigits(time.hour())},
        {u"nn", twoDigits(time.minute())},
        {u"ss", twoDigits(time.second())},
    };

    QString text;
    const QStringView rest(format);
    qsizetype i = 0;
    while (i < rest.size()) {
        bool matched = false;
        // At each position the tokens are tried in the listed order and the first that matches
        // wins. Matching is case-sensitive, so "YYYY" is copied as it stands. The format "hh:nn"
        // at 9:07 gives "09:07".
        for (const auto &[token, value] : fields) {
            if (rest.mid(i).startsWith(token)) {
                text += value;
                i += token.size();
                matched = true;
                break;
            }
        }
        // Any character that starts no token is copied unchanged, separators included.
        if (!matched)
            text += rest[i++];
    }
    return text;
}

QString defaultLogFileName(const QString &executablePath)
{
    const QString suffix = QFileInfo(executablePath).suffix();
    if (suffix.isEmpty())
        return executablePath + QStringLiteral(".log");
    // The suffix is what follows the last dot, and only it is replaced: "prog.exe" keeps "prog."
    // and becomes "prog.log", while "prog" with no suffix gets ".log" added.
    return executablePath.left(executablePath.size() - suffix.size()) + QStringLiteral("log");
}

void EnsureFileExists(const QString &fileName)
{
    // An existing file is left untouched and is not opened at all.
    if (QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    // Append rather than truncate: another program may create it meanwhile.
    if (!file.open(QIODevice::Append))
        throwIoError(fileName, file.errorString());
    closeOrRaise(file);
}

void WriteLogLine(const QString &fileName, const QString &line, bool withDateTime,
                  const QString &dateTimeFormat)
{
    QString name = fileName;
    if (name.isEmpty()) {
        const QString executable = QCoreApplication::applicationFilePath();
        if (executable.isEmpty())
            throw IoError(QStringLiteral("The program's own path is unknown, so its log "
                                         "file has no name."));
        name = defaultLogFileName(executable);
    }
    EnsureFileExists(name);

    QString entry = line;
    if (withDateTime)
        entry.prepend(formatLogDateTime(QDateTime::currentDateTime(), dateTimeFormat));
    // Characters that code page 1251 lacks turn into '?', and the line ending is added after the
    // encoding.
    const QByteArray bytes = toCp1251(entry) + "\r\n";

    // Unbuffered: the bytes go to the system in one write, appended even when
    // another program writes the same journal.
    QFile file(name);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        throwIoError(name, file.errorString());
    // A short write counts as a failure just as an error does.
    if (file.write(bytes) != bytes.size())
        throwIoError(name, file.errorString());
    closeOrRaise(file);
}
