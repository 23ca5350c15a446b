/*
 * Tests how SpreadsheetApplication shows, saves and closes workbooks and which addresses and
 * indexes it refuses. Showing a workbook saves it into the reports folder and then goes through a
 * FileLauncher, here replaced by FakeLauncher, which records what would be opened so no desktop is
 * needed. Each test builds its own application, and files go to a QTemporaryDir that is removed
 * afterwards. Refusals are all checked as OfficeError exceptions.
 */
#include "officeerror.h"
#include "officetest.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

namespace {

// The desktop as a test wants it: a handler or none, and what was opened.
class FakeLauncher : public FileLauncher
{
public:
    // opened is the caller's list and is not owned; it must outlive the launcher, which the
    // application holds through a unique_ptr.
    FakeLauncher(bool handler, QStringList *opened)
        : m_handler(handler)
        , m_opened(opened)
    {
    }
    // Gives the same answer for every path, so each data row tests one of the two outcomes.
    bool hasHandler(const QString &) override { return m_handler; }
    // Records the path and reports success; whether open is called at all is up to the
    // application, which the test checks.
    bool open(const QString &filePath) override
    {
        *m_opened << filePath;
        return true;
    }

private:
    bool m_handler;
    QStringList *m_opened;
};

} // namespace

class TestSpreadsheetApplication : public QObject
{
    Q_OBJECT

private slots:
    void visibleSavesIntoTheReportsFolderAndOpens_data();
    void visibleSavesIntoTheReportsFolderAndOpens();
    void reportsGetUniqueNames();
    void closeWithAlertsOffDiscards();
    void closeWithAlertsOnKeepsUnsavedWorkbooks();
    void onlyTheOneSheetTemplate();
    void badAddressesAndIndexesAreRefused_data();
    void badAddressesAndIndexesAreRefused();
};

void TestSpreadsheetApplication::visibleSavesIntoTheReportsFolderAndOpens_data()
{
    QTest::addColumn<bool>("handler");
    QTest::newRow("desktop has a program for .xlsx") << true;
    QTest::newRow("no program: the caller is told where the file is") << false;
}

void TestSpreadsheetApplication::visibleSavesIntoTheReportsFolderAndOpens()
{
    QFETCH(bool, handler);
    QTemporaryDir dir;
    // Neither folder level exists yet, so the file existing afterwards shows that showing creates
    // the folder.
    const QString folder = dir.filePath(QStringLiteral("отчёты/новые"));
    QStringList opened;
    SpreadsheetApplication application;
    application.setFileLauncher(std::make_unique<FakeLauncher>(handler, &opened));
    application.setReportsFolder(folder);
    Worksheet &sheet = application.workbooks().add(-4167).worksheets(1);
    sheet.setName(QStringLiteral("Отчет ZI_vede"));
    sheet.setCells(2, 1, QStringLiteral("Заголовок"));

    // setVisible returns where the file went, whether a handler exists and whether the file was
    // opened.
    const ShownWorkbook shown = application.setVisible(true);
    QVERIFY(QFileInfo(shown.filePath).isFile());
    QCOMPARE(QFileInfo(shown.filePath).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(QFileInfo(shown.filePath).fileName().startsWith(QStringLiteral("Отчет ZI_vede ")));
    QVERIFY(shown.filePath.endsWith(QLatin1String(".xlsx")));
    QCOMPARE(shown.hasHandler, handler);
    QCOMPARE(shown.opened, handler);
    // The launcher was given exactly the saved path when a handler exists, and nothing otherwise.
    QCOMPARE(opened, handler ? QStringList{shown.filePath} : QStringList{});
    QVERIFY(application.activeWorkbook().isSaved());

    // A separate application reads the file back, proving the cell really reached the disk.
    SpreadsheetApplication reader;
    QCOMPARE(reader.workbooks().open(shown.filePath).worksheets(1).cellText(2, 1),
             QStringLiteral("Заголовок"));
}

void TestSpreadsheetApplication::reportsGetUniqueNames()
{
    QTemporaryDir dir;
    QStringList opened;
    QSet<QString> paths;
    // Three applications show into the same folder; the set and the listing must both count 3, so
    // no report overwrote another.
    for (int i = 0; i < 3; ++i) {
        SpreadsheetApplication application;
        application.setFileLauncher(std::make_unique<FakeLauncher>(false, &opened));
        application.setReportsFolder(dir.path());
        application.workbooks().add().worksheets(1).setCells(1, 1, i);
        paths.insert(application.setVisible(true).filePath);
    }
    QCOMPARE(paths.size(), 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void TestSpreadsheetApplication::closeWithAlertsOffDiscards()
{
    QTemporaryDir dir;
    SpreadsheetApplication application;
    application.setReportsFolder(dir.path());
    application.workbooks().add().worksheets(1).setCells(1, 1, QStringLiteral("x"));
    // With alerts off, close discards the changed workbook instead of refusing; the empty folder
    // after quit shows nothing was saved.
    application.setDisplayAlerts(false);
    application.workbooks().close();
    QCOMPARE(application.workbooks().count(), 0);
    QVERIFY_THROWS_EXCEPTION(OfficeError, application.activeWorkbook());
    application.quit();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

void TestSpreadsheetApplication::closeWithAlertsOnKeepsUnsavedWorkbooks()
{
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add();
    application.workbooks().close(); // nothing changed: nothing to ask
    QCOMPARE(application.workbooks().count(), 0);
    application.workbooks().add().worksheets(1).setCells(1, 1, 1);
    // With alerts left as set by default, closing a changed workbook throws and keeps it open.
    QVERIFY_THROWS_EXCEPTION(OfficeError, application.workbooks().close());
    QCOMPARE(application.workbooks().count(), 1);
    // The reference is not used again, since the workbook it names was closed above.
    Q_UNUSED(workbook)
}

void TestSpreadsheetApplication::onlyTheOneSheetTemplate()
{
    SpreadsheetApplication application;
    // Adding with -4143 throws, while the default add below succeeds with a single sheet.
    QVERIFY_THROWS_EXCEPTION(OfficeError, application.workbooks().add(-4143));
    Workbook &workbook = application.workbooks().add();
    QCOMPARE(workbook.worksheets(1).name(), QStringLiteral("Лист1"));
    QVERIFY_THROWS_EXCEPTION(OfficeError, workbook.worksheets(2));
    // A new workbook has no file name yet, so save has nowhere to write.
    QVERIFY_THROWS_EXCEPTION(OfficeError, workbook.save()); // no name yet
}

void TestSpreadsheetApplication::badAddressesAndIndexesAreRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no row") << QStringLiteral("A:K");
    QTest::newRow("row 0") << QStringLiteral("A0");
    QTest::newRow("past the last column") << QStringLiteral("XFE1");
    QTest::newRow("past the last row") << QStringLiteral("A1048577");
    // A valid range followed by trailing characters is still refused.
    QTest::newRow("junk") << QStringLiteral("A4:K4x");
}

void TestSpreadsheetApplication::badAddressesAndIndexesAreRefused()
{
    QFETCH(QString, address);
    SpreadsheetApplication application;
    Worksheet &sheet = application.workbooks().add().worksheets(1);
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.range(address));
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.cells(0, 1));
    // Column 16385 is one past the last column, 16384.
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.setCells(1, 16385, 1));
    // Lower case and $ signs are accepted and corners are ordered: "$b$2:a1" spans A1:B2, so the
    // last column is 2.
    QCOMPARE(sheet.range(QStringLiteral("$b$2:a1")).area().lastColumn, 2);
}

QTEST_GUILESS_MAIN(TestSpreadsheetApplication)
#include "tst_spreadsheetapplication.moc"
