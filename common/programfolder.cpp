/*
 * Finds the folder the running program started from and tells whether it is the installed folder,
 * comparing canonical paths so links and spellings match.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramFolder::path()
{
    return QCoreApplication::applicationDirPath();
}

bool ProgramFolder::isInstalled()
{
    return isInstalled(path(), QStringLiteral(ZIVEDE_INSTALLED_BINDIR));
}

bool ProgramFolder::isInstalled(const QString &folder, const QString &installedFolder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has an empty canonical path, so it never counts as installed.
    return !canonical.isEmpty() && canonical == QFileInfo(installedFolder).canonicalFilePath();
}
