#include "savefile.h"

#include "officeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

void writeAtomically(const QString &filePath,
                     const std::function<void(const QString &temporaryPath)> &write)
{
    checkWritable(filePath);
    const QFileInfo info(filePath);
    QTemporaryFile temporary(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!temporary.open())
        throw OfficeError(QStringLiteral("Не удалось создать временный файл рядом с \"%1\": %2")
                              .arg(shown(filePath), temporary.errorString()),
                          filePath);
    temporary.close();
    const QString temporaryPath = temporary.fileName();

    write(temporaryPath);
    moveIntoPlace(temporaryPath, filePath);
    // Renamed away: nothing left for the temporary file to remove.
    temporary.setAutoRemove(false);
}

void moveIntoPlace(const QString &temporaryPath, const QString &filePath)
{
    // The target's permissions, or those a new file gets under the umask.
    mode_t mode = 0666;
    struct stat existing
    {
    };
    if (::stat(QFile::encodeName(filePath).constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const QByteArray from = QFile::encodeName(temporaryPath);
    ::chmod(from.constData(), mode);
    if (std::rename(from.constData(), QFile::encodeName(filePath).constData()) != 0) {
        const int error = errno;
        throw OfficeError(QStringLiteral("Не удалось заменить файл \"%1\": %2")
                              .arg(shown(filePath), QString::fromLocal8Bit(std::strerror(error))),
                          filePath);
    }
}

} // namespace SaveFile
