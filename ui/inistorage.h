#pragma once

#include <QString>
#include <QVariant>

// The settings file through which windows keep named properties of their
// controls, one section per window. Nothing reads or writes it before the
// login points it at the program's settings file.
class IniStorage
{
public:
    static constexpr const char *settingsFileName = "zivede.ini";

    QString iniFileName() const { return m_fileName; }
    void setIniFileName(const QString &fileName) { m_fileName = fileName; }

    void writeProperty(const QString &section, const QString &name, const QVariant &value);
    QVariant readProperty(const QString &section, const QString &name,
                          const QVariant &fallback = {}) const;

    // zivede.ini beside the executable, or in the user's configuration
    // folder (~/.config/zivede) when the executable's folder cannot be written
    // or is the installed programs' folder (an empty programFolder).
    static QString settingsFilePath();
    static QString settingsFilePath(const QString &programFolder, const QString &userFolder);

private:
    QString m_fileName = QStringLiteral("zi_vede.ini");
};
