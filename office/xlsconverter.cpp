/*
 * Converts an old .xls workbook into an .xlsx by running LibreOffice headless in a private
 * temporary folder, then writes the result over the target. program() decides which executable
 * runs. convert() checks that executable, copies the input under a fixed name and runs soffice
 * with its own profile under a time limit. It then checks the exit status and the output file, and
 * hands the bytes to SaveFile. Each failure throws an OfficeError; all but the last name the .xls
 * path, and a failed final write names the target. The temporary folder goes away with `work` when
 * convert() returns or throws.
 */
#include "xlsconverter.h"

#include "officeerror.h"
#include "savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

QString XlsConverter::program() const
{
    // An empty setting means a search of PATH; when that finds nothing the result is empty, which
    // convert() reports as LibreOffice not being installed.
    return m_program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice"))
                               : m_program;
}

void XlsConverter::convert(const QString &xlsPath, const QString &targetPath) const
{
    const QString shown = QDir::toNativeSeparators(xlsPath);
    const QString soffice = program();
    // This also rejects a program set with setProgram that does not exist or cannot be executed,
    // before any temporary folder is made.
    if (soffice.isEmpty() || !QFileInfo(soffice).isExecutable())
        throw OfficeError(QStringLiteral("Книгу \"%1\" в старом формате .xls можно прочитать "
                                         "только с помощью LibreOffice, но он не установлен "
                                         "(не найдена программа soffice). Сохраните книгу в "
                                         "формате .xlsx и откройте её снова.")
                              .arg(shown),
                          xlsPath);

    // A profile of its own: LibreOffice refuses to share one with a running
    // instance, and the user's settings must not change what is converted.
    QTemporaryDir work;
    if (!work.isValid())
        throw OfficeError(QStringLiteral("Не удалось создать временную папку для "
                                         "преобразования книги \"%1\"")
                              .arg(shown),
                          xlsPath);
    // The output gets a folder of its own, apart from the copied input and the profile, so that
    // book.xlsx there can only come from this conversion.
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    // The input under a plain name, so the output's name is known.
    const QString input = work.filePath(QStringLiteral("book.xls"));
    if (!QFile::copy(xlsPath, input))
        throw OfficeError(QStringLiteral("Не удалось прочитать книгу \"%1\"").arg(shown), xlsPath);

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that a time-out ends every process it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The profile is passed as a fully encoded file URL, so a temporary path with spaces or
    // non-ASCII letters survives inside the -env argument. The filter name after --convert-to
    // selects the .xlsx export.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(work.filePath(QStringLiteral("profile")))
                                    .toString(QUrl::FullyEncoded),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                            QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                            QStringLiteral("--outdir"), outDir, input});
    if (!process.waitForStarted())
        throw OfficeError(QStringLiteral("Не удалось запустить LibreOffice (%1) для книги \"%2\"")
                              .arg(soffice, shown),
                          xlsPath);
    // A negative pid sends SIGKILL to the whole process group made by setpgid in the child, so
    // helper processes soffice started die too; the wait after it reaps the child before the error
    // is thrown.
    if (!process.waitForFinished(m_timeoutMs)) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
        // The limit is shown in whole seconds, rounded up: 120000 ms gives 120, and 1500 ms gives
        // 2.
        throw OfficeError(QStringLiteral("LibreOffice не преобразовал книгу \"%1\" за %2 с")
                              .arg(shown)
                              .arg((m_timeoutMs + 999) / 1000),
                          xlsPath);
    }
    const QString output = QDir(outDir).filePath(QStringLiteral("book.xlsx"));
    // Any one of these counts as failure: a crash, a non-zero exit code, or an exit of 0 that left
    // no book.xlsx.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !QFileInfo::exists(output)) {
        // LibreOffice says no more than that it could not load the file (its
        // own words, with warnings about Java and the like, in English): a
        // workbook protected by a password is the usual cause.
        throw OfficeError(
            QStringLiteral("Не удалось прочитать книгу \"%1\": возможно, она защищена "
                           "паролем или повреждена. Снимите пароль (или сохраните "
                           "книгу заново) в программе электронных таблиц и "
                           "откройте её снова.")
                .arg(shown),
            xlsPath);
    }
    QFile converted(output);
    if (!converted.open(QIODevice::ReadOnly))
        throw OfficeError(
            QStringLiteral("Не удалось прочитать преобразованную книгу \"%1\"").arg(shown),
            xlsPath);
    // The whole converted file is read into memory here, so that the target is only touched once a
    // complete copy is in hand.
    const QByteArray bytes = converted.readAll();
    // The lambda writes into the temporary path that SaveFile gives it; a failed open, a short
    // write or a failed flush throws, and that error names targetPath rather than the .xls.
    SaveFile::writeAtomically(targetPath, [&](const QString &temporaryPath) {
        QFile out(temporaryPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size() || !out.flush())
            throw OfficeError(QStringLiteral("Не удалось записать файл \"%1\"")
                                  .arg(QDir::toNativeSeparators(targetPath)),
                              targetPath);
    });
}
