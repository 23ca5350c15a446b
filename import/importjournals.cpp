#include "importjournals.h"

#include "cp1251.h"
#include "logwriter.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

[[noreturn]] void throwIoError(const QFile &file)
{
    throw IoError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                               file.errorString()));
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
    return {};
}

QString ImportJournals::path(Journal journal) const
{
    return QDir(m_folder).filePath(fileName(journal));
}

void ImportJournals::clear(Journal journal) const
{
    QFile file(path(journal));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throwIoError(file);
    file.close();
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
    QString text = fromCp1251(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}
