#include "sqliteregisterfiles.h"

#include "sqliteengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const char *const registerFiles[] = {SqliteEngine::primaryFileName, SqliteEngine::registerFileName,
                                     SqliteEngine::sequencesFileName};

quint32 bigEndian(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

} // namespace

SqliteRegisterFiles::SqliteRegisterFiles(const QString &folder)
    : m_folder(QDir::toNativeSeparators(QDir(folder).absolutePath()))
{
}

QString SqliteRegisterFiles::path(const QString &fileName) const
{
    return QDir::toNativeSeparators(QDir(m_folder).filePath(fileName));
}

QString SqliteRegisterFiles::folderProblem() const
{
    const QFileInfo folder(m_folder);
    if (!folder.exists())
        return QStringLiteral("Папка реестра \"%1\" не найдена").arg(m_folder);
    if (!folder.isDir())
        return QStringLiteral("\"%1\" не папка: реестр хранится в папке").arg(m_folder);
    for (const char *file : registerFiles) {
        if (QFileInfo::exists(path(QLatin1String(file))))
            return {};
    }
    return QStringLiteral("В папке \"%1\" нет реестра (нет файлов %2, %3, %4). Пустой реестр "
                          "создаёт команда zivede-admin init.")
        .arg(m_folder, QLatin1String(registerFiles[0]), QLatin1String(registerFiles[1]),
             QLatin1String(registerFiles[2]));
}

QString SqliteRegisterFiles::fileProblem(const QString &fileName) const
{
    const QString file = path(fileName);
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("Реестр в папке \"%1\" неполон: нет файла \"%2\"")
            .arg(m_folder, file);
    if (!info.isFile())
        return QStringLiteral("\"%1\" не файл: на месте файла реестра лежит папка").arg(file);
    QFile reader(file);
    if (!reader.open(QIODevice::ReadOnly))
        return QStringLiteral("Файл \"%1\" не читается: %2").arg(file, reader.errorString());
    const qint64 size = reader.size();
    if (size == 0)
        return QStringLiteral("Файл \"%1\" пуст: это не файл реестра").arg(file);
    const QByteArray header = reader.read(100);
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("Файл \"%1\" не является файлом реестра: это не база данных SQLite")
            .arg(file);
    if (header.size() < 100)
        return damagedText(file, QStringLiteral("файл короче заголовка базы данных"));
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return damagedText(file, QStringLiteral("неверный размер страницы %1").arg(pageSize));
    if (size % pageSize != 0)
        return damagedText(file, QStringLiteral("размер файла %1 байт не кратен странице %2 байт")
                                     .arg(size)
                                     .arg(pageSize));
    // The page count in the header is valid when the two counters agree.
    const quint32 pages = bigEndian(header, 28, 4);
    if (pages > 0 && bigEndian(header, 24, 4) == bigEndian(header, 92, 4) &&
        size < qint64(pages) * pageSize)
        return damagedText(file, QStringLiteral("файл обрезан: %1 байт вместо %2")
                                     .arg(size)
                                     .arg(qint64(pages) * pageSize));
    return {};
}

bool SqliteRegisterFiles::folderWritable() const
{
    return QFileInfo(m_folder).isWritable();
}

bool SqliteRegisterFiles::readOnly() const
{
    if (!folderWritable())
        return true;
    for (const char *file : registerFiles) {
        const QFileInfo info(path(QLatin1String(file)));
        if (info.exists() && !info.isWritable())
            return true;
    }
    return false;
}

QString SqliteRegisterFiles::uri(const QString &fileName) const
{
    QString uri =
        QUrl::fromLocalFile(QDir(m_folder).filePath(fileName)).toString(QUrl::FullyEncoded);
    if (!readOnly())
        return uri + QLatin1String("?mode=rw");
    uri += QLatin1String("?mode=ro");
    // Without the shared-memory file a read-only reader of a WAL database
    // needs SQLite's word that nobody writes the file meanwhile.
    if (!folderWritable())
        uri += QLatin1String("&immutable=1");
    return uri;
}

QString SqliteRegisterFiles::damagedText(const QString &path, const QString &detail)
{
    return QStringLiteral("Файл реестра \"%1\" повреждён: %2").arg(path, detail);
}

QString SqliteRegisterFiles::notRegisterText(const QString &path, const QString &missingTables)
{
    return QStringLiteral("Файл \"%1\" не является файлом реестра: в нём нет таблиц %2")
        .arg(path, missingTables);
}

QString SqliteRegisterFiles::readOnlyText() const
{
    return QStringLiteral("Реестр в папке \"%1\" открыт только для чтения (нет права записи в "
                          "папку или в файлы реестра): изменения не сохраняются")
        .arg(m_folder);
}
