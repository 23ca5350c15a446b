/*
 * Exercises the conversion of legacy .xls workbooks: opening one through the application's
 * workbook collection runs a converter program that writes an .xlsx copy beside it, and the copy
 * is what gets read and saved. One test needs a real LibreOffice; the others empty PATH or swap in
 * a shell script through xlsConverter().setProgram to get a missing program, an unreadable input
 * and a converter that never finishes. Those three each expect an OfficeError naming the .xls and
 * leave no .xlsx behind. The timeout test reads /proc, so it assumes Linux.
 */
#include "officeerror.h"
#include "officetest.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QLocale>

using namespace OfficeTest;

class TestXlsConverter : public QObject
{
    Q_OBJECT

private slots:
    void xlsIsConvertedBesideAndRead();
    void withoutLibreOfficeTheErrorSaysWhatToDo();
    void unreadableWorkbookIsSaidPlainly();
    void converterPastItsTimeIsKilled();

private:
    // An executable shell script standing in for LibreOffice.
    static QString fakeProgram(const QString &folder, const QByteArray &body);
};

// Writes body after a shell shebang into a file named soffice in folder and makes it
// owner-executable; returns an empty path if the file cannot be opened for writing.
QString TestXlsConverter::fakeProgram(const QString &folder, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("soffice"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestXlsConverter::xlsIsConvertedBesideAndRead()
{
    QVERIFY2(!soffice().isEmpty(), missingLibreOffice);
    // A Russian default locale is what makes the cell texts below use a decimal comma and the
    // dd.MM.yyyy date form.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("реестр.xls"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("libreoffice.xls")), xls));
    const QByteArray original = readFile(xls);

    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().open(xls, false);
    const QString copy = dir.filePath(QStringLiteral("реестр.xlsx"));
    // The workbook reports the converted copy as its file name and keeps the .xls as its source.
    QCOMPARE(workbook.fileName(), copy);
    QCOMPARE(workbook.sourceFileName(), xls);
    Worksheet &sheet = workbook.worksheets(1);
    QCOMPARE(sheet.cellText(1, 2), QStringLiteral("Иванов"));
    // The leading zeros survive conversion.
    QCOMPARE(sheet.cellText(1, 3), QStringLiteral("00123"));
    QCOMPARE(sheet.cellText(2, 2), QStringLiteral("3,25"));
    QCOMPARE(sheet.cellText(3, 1), QStringLiteral("09.08.2013"));
    QCOMPARE(sheet.cellText(4, 1), QStringLiteral("84")); // a formula's value
    sheet.setCells(2, 12, QStringLiteral("good"));
    workbook.save();
    application.workbooks().close();
    // Saving writes only to the .xlsx copy: the .xls is byte for byte as it was.
    QCOMPARE(readFile(xls), original);

    // The copy exists now: converting again needs the caller's consent.
    try {
        application.workbooks().open(xls, false);
        QFAIL("an existing copy was overwritten");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(copy)),
                 qPrintable(error.message()));
    }
    // A fresh application reading the copy finds the value saved at row 2, column 12.
    QCOMPARE(SpreadsheetApplication().workbooks().open(copy).worksheets(1).cellText(2, 12),
             QStringLiteral("good"));
    QLocale::setDefault(QLocale::c());
}

void TestXlsConverter::withoutLibreOfficeTheErrorSaysWhatToDo()
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("старая.xls"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("libreoffice.xls")), xls));
    const QByteArray path = qgetenv("PATH");
    // With PATH empty no soffice can be found; PATH is restored in both branches before QFAIL or
    // any check can return, so later tests still find their programs.
    qputenv("PATH", "");
    SpreadsheetApplication application;
    try {
        application.workbooks().open(xls, false);
        qputenv("PATH", path);
        QFAIL("opened an .xls without LibreOffice");
    } catch (const OfficeError &error) {
        qputenv("PATH", path);
        QVERIFY2(error.message().contains(QStringLiteral("формате .xlsx")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(xls));
    }
    // A failed conversion leaves the folder holding only the original.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("старая.xls")});
}

void TestXlsConverter::unreadableWorkbookIsSaidPlainly()
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("с паролем.xls"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("libreoffice.xls")), xls));
    // What LibreOffice says of a workbook protected by a password; it writes nothing.
    SpreadsheetApplication application;
    application.xlsConverter().setProgram(fakeProgram(
        dir.path(), "echo 'Warning: failed to launch javaldx - java may not function correctly'\n"
                    "echo 'Error: source file could not be loaded'\n"));
    try {
        application.workbooks().open(xls, false);
        QFAIL("an unreadable .xls was opened");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("возможно, она защищена паролем")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QDir::toNativeSeparators(xls)));
        // The converter's unrelated java warning line must not leak into the message.
        QVERIFY2(!error.message().contains(QLatin1String("javaldx")), qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("с паролем.xlsx"))));
}

void TestXlsConverter::converterPastItsTimeIsKilled()
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("долгая.xls"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("libreoffice.xls")), xls));
    // A converter that starts a helper of its own and never ends.
    const QString pids = dir.filePath(QStringLiteral("pids"));
    SpreadsheetApplication application;
    XlsConverter &converter = application.xlsConverter();
    // The script writes its own pid ($$) and its background sleep's pid ($!) to the pids file
    // before it waits forever, so the test can later check that both processes were ended.
    converter.setProgram(fakeProgram(dir.path(), "sleep 600 &\necho $$ $! > '" +
                                                     QFile::encodeName(pids) + "'\nwait\n"));
    converter.setTimeoutMs(2000);
    QCOMPARE(converter.timeoutMs(), 2000);
    try {
        application.workbooks().open(xls, false);
        QFAIL("a converter that never ends was waited for");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("не преобразовал книгу")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QDir::toNativeSeparators(xls)));
    }
    // The converter and its helper are gone.
    const QStringList started = QString::fromLatin1(readFile(pids)).split(u' ', Qt::SkipEmptyParts);
    // The file holds a line such as "123 456\n": splitting on the space gives two pids, the second
    // trimmed of its newline below.
    QCOMPARE(started.size(), 2);
    for (const QString &pid : started) {
        const QString stat = QStringLiteral("/proc/%1/stat").arg(pid.trimmed());
        // QTRY_VERIFY2 polls until each process is gone or its /proc stat shows state Z, the field
        // right after the parenthesized command name; a zombie has already ended.
        QTRY_VERIFY2(!QFileInfo::exists(stat) || readFile(stat).contains(") Z "), qPrintable(stat));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("долгая.xlsx"))));
}

QTEST_GUILESS_MAIN(TestXlsConverter)
#include "tst_xlsconverter.moc"
