#pragma once

// What the spreadsheet layer's tests share: the fixtures, the independent
// reader (openpyxl, through xlsxoracle.py) and LibreOffice headless.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "openedsheet.h"

namespace OfficeTest {

// ctest runs the reader's tests a second time with ZIVEDE_TEST_STREAMED_SHEETS
// set: every opened sheet is then read from its package as it is needed, as a
// large one is.
inline void applySheetReading()
{
    if (qEnvironmentVariableIsSet("ZIVEDE_TEST_STREAMED_SHEETS"))
        OpenedSheet::setLargestHeldPart(-1);
}

inline QString fixture(const QString &name)
{
    return QStringLiteral(ZIVEDE_OFFICE_TEST_DIR "/fixtures/") + name;
}

inline QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

// The tools the tests need are installed with the build's (scripts/test):
// a test without one fails, as the import's tests do without LibreOffice.
inline constexpr char missingOracle[] =
    "python3-openpyxl is not installed (scripts/test installs it)";
inline constexpr char missingLibreOffice[] =
    "LibreOffice (soffice) is not installed (scripts/test installs it)";

inline bool hasOracle()
{
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return probe.waitForFinished(30000) && probe.exitCode() == 0;
}

// xlsxoracle.py's answer about filePath, or an empty object after a failed check.
inline QJsonObject oracle(const QString &command, const QString &filePath)
{
    QProcess process;
    process.start(python(),
                  {QStringLiteral(ZIVEDE_OFFICE_TEST_DIR "/xlsxoracle.py"), command, filePath});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

inline QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts files with one LibreOffice start (each start costs seconds) into
// outDir; filter as for --convert-to, e.g. "csv:Text - txt - csv (StarCalc):44,34,76".
inline bool convertWithLibreOffice(const QStringList &files, const QString &filter,
                                   const QString &outDir, QString *output = nullptr)
{
    QTemporaryDir profile;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice(),
                  QStringList{QStringLiteral("-env:UserInstallation=") +
                                  QUrl::fromLocalFile(profile.path()).toString(),
                              QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                              QStringLiteral("--outdir"), outDir} +
                      files);
    const bool finished = process.waitForFinished(180000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitCode() == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace OfficeTest
