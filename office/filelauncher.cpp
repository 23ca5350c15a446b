/*
 * Answers the desktop questions of FileLauncher through the freedesktop command-line tools.
 * hasHandler asks xdg-mime for the default program of the MIME type that mimeTypeFor takes from
 * the file's extension, and open hands the file to xdg-open.
 */
#include "filelauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// How long hasHandler waits for xdg-mime before it answers false.
constexpr int queryTimeoutMs = 10000;

} // namespace

bool XdgFileLauncher::hasHandler(const QString &filePath)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Both tools must be present: a handler that xdg-open cannot reach opens nothing, so either
    // one missing means no handler.
    if (xdgMime.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), mimeTypeFor(filePath)});
    // A query that hangs is killed and then waited for, so no process is left behind, and the
    // answer is false.
    if (!query.waitForFinished(queryTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // It prints the .desktop file of the default program, or nothing.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool XdgFileLauncher::open(const QString &filePath)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Started detached, so nothing here waits for the program; false when xdg-open is missing or
    // does not start.
    return !xdgOpen.isEmpty() && QProcess::startDetached(xdgOpen, {filePath});
}

QString XdgFileLauncher::mimeTypeFor(const QString &filePath)
{
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    // Only .xls maps to the older binary type. Any other suffix, or none, is asked about as .xlsx:
    // "a.XLSX" and "a" both give the spreadsheetml type.
    if (suffix == QLatin1String("xls"))
        return QStringLiteral("application/vnd.ms-excel");
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}
