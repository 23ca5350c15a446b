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
};

void TestXlsConverter::xlsIsConvertedBesideAndRead()
{
    QVERIFY2(!soffice().isEmpty(), missingLibreOffice);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("реестр.xls"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("libreoffice.xls")), xls));
    const QByteArray original = readFile(xls);

    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().open(xls, false);
    const QString copy = dir.filePath(QStringLiteral("реестр.xlsx"));
    QCOMPARE(workbook.fileName(), copy);
    QCOMPARE(workbook.sourceFileName(), xls);
    Worksheet &sheet = workbook.worksheets(1);
    QCOMPARE(sheet.cellText(1, 2), QStringLiteral("Иванов"));
    QCOMPARE(sheet.cellText(1, 3), QStringLiteral("00123"));
    QCOMPARE(sheet.cellText(2, 2), QStringLiteral("3,25"));
    QCOMPARE(sheet.cellText(3, 1), QStringLiteral("09.08.2013"));
    QCOMPARE(sheet.cellText(4, 1), QStringLiteral("84")); // a formula's value
    sheet.setCells(2, 12, QStringLiteral("good"));
    workbook.save();
    application.workbooks().close();
    QCOMPARE(readFile(xls), original);

    // The copy exists now: converting again needs the caller's consent.
    try {
        application.workbooks().open(xls, false);
        QFAIL("an existing copy was overwritten");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(copy)),
                 qPrintable(error.message()));
    }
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
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("старая.xls")});
}

QTEST_GUILESS_MAIN(TestXlsConverter)
#include "tst_xlsconverter.moc"
