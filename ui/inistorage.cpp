/*
 * Keeps window properties in an INI file and chooses where that file lives. Each read and write
 * opens the file anew through QSettings, so the file name is the only state kept between calls.
 */
#include "inistorage.h"

#include "programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

void IniStorage::writeProperty(const QString &section, const QString &name, const QVariant &value)
{
    QSettings settings(m_fileName, QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(name, value);
    settings.endGroup();
    // Synced here so the value is in the file before the call returns.
    settings.sync();
}

QVariant IniStorage::readProperty(const QString &section, const QString &name,
                                  const QVariant &fallback) const
{
    const QSettings settings(m_fileName, QSettings::IniFormat);
    // A key with a slash names the value inside that group, so this reads what writeProperty
    // stored.
    return settings.value(section + QLatin1Char('/') + name, fallback);
}

QString IniStorage::settingsFilePath()
{
    // The same user folder as the program's configuration file.
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return settingsFilePath(ProgramFolder::isInstalled() ? QString() : ProgramFolder::path(),
                            configFolder.isEmpty() ? QString()
                                                   : configFolder + QLatin1String("/zivede"));
}

QString IniStorage::settingsFilePath(const QString &programFolder, const QString &userFolder)
{
    if (!programFolder.isEmpty()) {
        const QString besideProgram = QDir(programFolder).filePath(QLatin1String(settingsFileName));
        const QFileInfo existing(besideProgram);
        // An existing file must itself be writable, and a file not yet made needs a writable
        // folder. Example: a read-only program folder with a userFolder given falls through to the
        // user folder.
        const bool writable =
            existing.exists() ? existing.isWritable() : QFileInfo(programFolder).isWritable();
        if (writable || userFolder.isEmpty())
            return besideProgram;
    }
    QDir().mkpath(userFolder);
    return QDir(userFolder).filePath(QLatin1String(settingsFileName));
}
