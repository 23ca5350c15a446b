#include "sqliteregisterfiles.h"

#include "sqliteengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// The size and the first bytes of a file, read through SQLite. Closing any
// descriptor of a file drops every POSIX lock the process holds on it, so a
// file that a connection of this process may have open is never opened with a
// descriptor of our own: SQLite keeps one table of the files it has open and
// keeps a descriptor open while another connection of the process holds locks
// on its file. Opening a connection reads nothing yet; the file is only read
// here, below SQLite's pages, so nothing of it is taken for a database.
struct FileStart
{
    qint64 size = 0;
    QByteArray header;
    QString error;
};

FileStart readStart(const QString &file, int bytes)
{
    FileStart start;
    sqlite3 *db = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_file *handle = nullptr;
    if (opened != SQLITE_OK ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK ||
        !handle || !handle->pMethods) {
        start.error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
        sqlite3_close(db);
        return start;
    }
    sqlite3_int64 size = 0;
    if (handle->pMethods->xFileSize(handle, &size) != SQLITE_OK) {
        start.error = QStringLiteral("размер файла не читается");
    } else {
        start.size = size;
        const int wanted = int(qMin<sqlite3_int64>(bytes, size));
        start.header.resize(wanted);
        if (wanted > 0 &&
            handle->pMethods->xRead(handle, start.header.data(), wanted, 0) != SQLITE_OK)
            start.error = QStringLiteral("файл не читается");
    }
    sqlite3_close(db);
    return start;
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
    const FileStart start = readStart(file, 100);
    if (!start.error.isEmpty())
        return QStringLiteral("Файл \"%1\" не читается: %2").arg(file, start.error);
    const qint64 size = start.size;
    if (size == 0)
        return QStringLiteral("Файл \"%1\" пуст: это не файл реестра").arg(file);
    const QByteArray &header = start.header;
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

unsigned SqliteRegisterFiles::newFileMode(const QString &folder)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & S_IWGRP))
        return 0660;
    return 0600;
}

bool SqliteRegisterFiles::createFile(const QString &path, const QString &folder)
{
    return openNewFile(path, folder, O_WRONLY) != -1 || errno == EEXIST;
}

int SqliteRegisterFiles::openNewFile(const QString &path, const QString &folder, int access)
{
    // O_EXCL: an existing file is never opened here (it may be a register
    // file a connection of this process has open).
    const unsigned mode = newFileMode(folder);
    const int fd =
        ::open(QFile::encodeName(path).constData(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // The mode exactly, whatever the umask: a shared register's group writes.
    if (::fchmod(fd, mode) != 0) {
        // readable by fewer accounts than meant: never by more
    }
    if (access == O_WRONLY) {
        ::close(fd);
        return 0;
    }
    return fd;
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
