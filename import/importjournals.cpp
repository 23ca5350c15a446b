/*
 * Keeps the three import journals as files in one folder, fixed when the object is made, and
 * empties, appends to and reads them. Writing goes through WriteLogLine with the date and time in
 * front; reading decodes the file as CP1251 and turns CRLF line ends into LF for the viewer. clear
 * makes the folder first when it is missing, and failures in clear and read are raised as IoError
 * carrying the native path and the reason.
 */
#include "importjournals.h"

#include "cp1251.h"
#include "logwriter.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// The message reads "path: reason", the path with native separators.
[[noreturn]] void throwIoError(const QFile &file)
{
    throw IoError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                               file.errorString()));
}

// Why path could not be made a folder, in the user's words.
QString whyNoFolder(const QString &path, const std::error_code &error)
{
    // Common errno values get a short reason; any other code falls back to the system's message
    // followed by the path.
    switch (error.value()) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на создание папки");
    case EEXIST:
    case ENOTDIR:
        return QStringLiteral("на этом пути уже есть файл с таким именем");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    default:
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(error.message().c_str()),
                                             QDir::toNativeSeparators(path));
    }
}

} // namespace

ImportJournals::ImportJournals(const QString &folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder)
{
}

QString ImportJournals::defaultFolder()
{
    // Never beside an installed program, even when root may write there.
    const QString programFolder = ProgramFolder::path();
    if (!ProgramFolder::isInstalled() && QFileInfo(programFolder).isWritable())
        return programFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir(data).filePath(QStringLiteral("zivede"));
    // The result of mkpath is not checked here; makeFolder reports a folder that still cannot be
    // made, with the reason.
    QDir().mkpath(folder);
    return folder;
}

QString ImportJournals::fileName(Journal journal)
{
    switch (journal) {
    case Journal::Check:
        return QStringLiteral("PreLoadCheck.log");
    case Journal::Good:
        return QStringLiteral("ImportedGoodLog.log");
    case Journal::Error:
        return QStringLiteral("DeniedByErrorLog.log");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString ImportJournals::path(Journal journal) const
{
    return QDir(m_folder).filePath(fileName(journal));
}

void ImportJournals::makeFolder() const
{
    // Taken before the attempt, so the message shows the folder's absolute path.
    const QFileInfo info(m_folder);
    if (info.isDir())
        return;
    std::error_code error;
    // The path goes through QFile::encodeName to the local 8-bit form; create_directories reports
    // through error, which whyNoFolder turns into the reason.
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(m_folder).toStdString()), error);
    // A run without an error that still leaves no folder there is reported as not_a_directory.
    if (error || !QFileInfo(m_folder).isDir())
        throw IoError(QStringLiteral("Папка журналов \"%1\" не создана: %2")
                          .arg(QDir::toNativeSeparators(info.absoluteFilePath()),
                               whyNoFolder(m_folder, error ? error
                                                           : std::make_error_code(
                                                                 std::errc::not_a_directory))));
}

void ImportJournals::clear(Journal journal) const
{
    makeFolder();
    QFile file(path(journal));
    // Opening creates a missing journal and Truncate empties an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throwIoError(file);
    file.close();
    // A failure to flush shows only after close, so the error is checked again here.
    if (file.error() != QFileDevice::NoError)
        throwIoError(file);
}

void ImportJournals::write(Journal journal, const QString &text) const
{
    WriteLogLine(path(journal), text, true, QString::fromUtf16(LogDateTimeFormat));
}

QString ImportJournals::read(Journal journal) const
{
    QFile file(path(journal));
    if (!file.open(QIODevice::ReadOnly))
        throwIoError(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwIoError(file);
    // Journals are kept in CP1251, so the bytes are decoded with fromCp1251 rather than as UTF-8.
    QString text = fromCp1251(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}
