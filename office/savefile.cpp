#include "savefile.h"

#include "officeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFile {

namespace {

bool permitsWriting(const QFileInfo &info)
{
    if (!info.isWritable())
        return false;
    if (info.ownerId() == uint(::geteuid()))
        return info.permissions() & QFileDevice::WriteOwner;
    return true;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The mode a new file gets under the process's umask, read without changing
// the umask (which other threads may be creating files under).
mode_t umaskedFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
    }
    return 0600;
}

} // namespace

void checkWritable(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        throw OfficeError(QStringLiteral("Папка \"%1\" не существует, файл \"%2\" не сохранён")
                              .arg(shown(folder.absoluteFilePath()), shown(filePath)),
                          filePath);
    if (info.exists() && !permitsWriting(info))
        throw OfficeError(QStringLiteral("Файл \"%1\" доступен только для чтения и не сохранён")
                              .arg(shown(filePath)),
                          filePath);
    if (!permitsWriting(folder))
        throw OfficeError(QStringLiteral("Папка \"%1\" доступна только для чтения, файл \"%2\" "
                                         "не сохранён")
                              .arg(shown(folder.absoluteFilePath()), shown(filePath)),
                          filePath);
}

void copyContent(const QString &sourcePath, const QString &targetPath)
{
    QFile source(sourcePath);
    QFile target(targetPath);
    if (!source.open(QIODevice::ReadOnly))
        throw OfficeError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                              .arg(shown(sourcePath), source.errorString()),
                          sourcePath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OfficeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                              .arg(shown(targetPath), target.errorString()),
                          targetPath);
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty()) {
        if (target.write(block) != block.size())
            break;
    }
    if (source.error() != QFileDevice::NoError || !target.flush() ||
        target.error() != QFileDevice::NoError)
        throw OfficeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                              .arg(shown(targetPath), target.errorString()),
                          targetPath);
}

namespace {

// The temporary files of a save of fileName: ".NAME.XXXXXX", and libzip's
// own ".NAME.XXXXXX.XXXXXX" beside it while it writes.
bool isTemporaryOf(const QString &candidate, const QString &fileName)
{
    const QString prefix = u'.' + fileName + u'.';
    if (!candidate.startsWith(prefix))
        return false;
    const QStringList parts = candidate.mid(prefix.size()).split(u'.');
    if (parts.size() > 2)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.size() == 6 && std::all_of(part.begin(), part.end(), [](QChar c) {
                   return c.unicode() < 128 && c.isLetterOrNumber();
               });
    });
}

// Removes the temporary files a save that died left beside the file. A save
// that runs holds a lock on its temporary file; one nobody holds is left over.
void removeLeftovers(const QFileInfo &info)
{
    QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({QStringLiteral(".%1.*").arg(info.fileName())},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isTemporaryOf(name, info.fileName()))
            continue;
        // libzip's file belongs to the save whose temporary file it is named after.
        const bool libzipOwn = name.size() == info.fileName().size() + 15;
        const QString owner = folder.filePath(libzipOwn ? name.left(name.size() - 7) : name);
        const int fd = ::open(QFile::encodeName(owner).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
            ::close(fd);
            if (held)
                continue;
        }
        QFile::remove(folder.filePath(name));
    }
}

// The temporary file of one save, locked while the save runs.
class Temporary
{
public:
    explicit Temporary(const QFileInfo &target)
    {
        const QString pattern = QStringLiteral(".%1.").arg(target.fileName());
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QString suffix;
            for (int i = 0; i < 6; ++i)
                suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
            m_path = target.absoluteDir().filePath(pattern + suffix);
            // Created as any new file is, so that its mode is the one the
            // umask gives a new workbook.
            m_fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            m_error = errno;
            m_path.clear();
            return;
        }
        ::flock(m_fd, LOCK_EX);
    }
    ~Temporary()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString errorString() const { return QString::fromLocal8Bit(std::strerror(m_error)); }
    QString path() const { return m_path; }
    // The mode a new file gets here.
    mode_t newFileMode() const
    {
        struct stat own
        {
        };
        return ::fstat(m_fd, &own) == 0 ? (own.st_mode & 07777) : mode_t(0600);
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

QString resolvedTarget(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.isSymLink())
        return filePath;
    const QString target = info.canonicalFilePath();
    // A link to nothing yet: the file is made where it points.
    return target.isEmpty() ? info.symLinkTarget() : target;
}

void writeAtomically(const QString &filePath,
                     const std::function<void(const QString &temporaryPath)> &write)
{
    // Through a symbolic link the file it points at is replaced; the link stays.
    const QString targetPath = resolvedTarget(filePath);
    checkWritable(targetPath);
    const QFileInfo info(targetPath);
    removeLeftovers(info);
    Temporary temporary(info);
    if (!temporary.isValid())
        throw OfficeError(QStringLiteral("Не удалось создать временный файл рядом с \"%1\": %2")
                              .arg(shown(filePath), temporary.errorString()),
                          filePath);
    const QString temporaryPath = temporary.path();

    write(temporaryPath);
    moveIntoPlace(temporaryPath, filePath, temporary.newFileMode());
    // Renamed away: nothing left to remove.
    temporary.release();
}

void moveIntoPlace(const QString &temporaryPath, const QString &filePath,
                   std::optional<mode_t> newFileMode)
{
    const QString targetPath = resolvedTarget(filePath);
    // The target's permissions, or those a new file gets.
    mode_t mode = newFileMode ? *newFileMode : umaskedFileMode();
    struct stat existing
    {
    };
    const QByteArray to = QFile::encodeName(targetPath);
    if (::stat(to.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;
    const QByteArray from = QFile::encodeName(temporaryPath);
    ::chmod(from.constData(), mode);
    if (std::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        throw OfficeError(QStringLiteral("Не удалось заменить файл \"%1\": %2")
                              .arg(shown(filePath), QString::fromLocal8Bit(std::strerror(error))),
                          filePath);
    }
}

} // namespace SaveFile
