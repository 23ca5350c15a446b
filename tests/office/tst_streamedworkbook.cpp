/*
 * Tests workbooks made with addStreamed, which write rows to their named file once completeRows
 * declares them done, rather than keeping them in memory. It checks what reaches the file, which
 * later changes to written rows or their columns are refused, and that a workbook closed or
 * dropped unsaved leaves no entry in its folder and no open file. The first test reads the file
 * back through the OfficeTest oracle, which needs python3-openpyxl and returns the sheet as JSON;
 * the others reopen the file with workbooks().open.
 */
#include "cellrange.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "officetest.h"
#include "pagesetup.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "workbooks.h"
#include "worksheet.h"

#include <QJsonArray>

#include <functional>

using namespace OfficeTest;

// Lets a std::function be a QTest data column, so each data row carries its own change to try.
Q_DECLARE_METATYPE(std::function<void(Worksheet &)>)

namespace {

// Every entry of the folder, hidden ones included: a partial file or the
// library's row files would show here.
QStringList entriesOf(const QString &folder)
{
    // Hidden shows dot-files and NoDotAndDotDot drops the . and .. entries, so a folder that is
    // really empty gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestStreamedWorkbook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsGoToTheFileInOrder();
    void finalRowsCannotChange_data();
    void finalRowsCannotChange();
    void unsavedLeavesNoFile();
    void savedOnlyUnderItsOwnName();
};

// Rows completed a few at a time, the page set-up and a last row after them,
// as a long report writes them: the file holds them all, as written.
void TestStreamedWorkbook::rowsGoToTheFileInOrder()
{
    // Fails rather than skips, so a missing oracle cannot pass unnoticed.
    if (!hasOracle())
        QFAIL("python3-openpyxl is not installed");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.xlsx"));
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().addStreamed(path);
    QVERIFY(workbook.writesByRows());
    QCOMPARE(workbook.fileName(), QFileInfo(path).absoluteFilePath());
    Worksheet &sheet = workbook.worksheets(1);
    sheet.setName(QStringLiteral("Отчет"));
    // Column settings and the merge are made before row 1 is completed, because once rows are
    // written such changes are refused.
    sheet.columns(2).setColumnWidth(20);
    sheet.columns(2).setNumberFormat(QStringLiteral("@"));
    sheet.setCells(1, 1, QStringLiteral("Заголовок"));
    sheet.range(QStringLiteral("A1:B1")).setMergeCells(true);
    sheet.completeRows(1);
    const int rows = 2500;
    for (int row = 2; row <= rows; ++row) {
        sheet.setCells(row, 1, row);
        sheet.setCells(row, 2, QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')));
        // Rows are completed up to 1000 and 2000; rows 2001 to 2500 stay open until save.
        if (row % 1000 == 0)
            sheet.completeRows(row);
    }
    // Before save, no file sits at the target path; after save the folder holds only that file, so
    // no partial file is left behind.
    QVERIFY(!QFileInfo::exists(path)); // nothing in place before it is saved
    sheet.pageSetup().setOrientation(Office::Landscape);
    // Row 2500 is still open, so formatting it after the page set-up is accepted.
    sheet.cells(rows, 2).setFontBold(true);
    workbook.save();
    QVERIFY(workbook.isSaved());
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("rows.xlsx")});

    const QJsonObject book = oracle(QStringLiteral("sheet"), path);
    QCOMPARE(book[u"name"].toString(), QStringLiteral("Отчет"));
    QCOMPARE(book[u"dimension"].toString(), QStringLiteral("A1:B%1").arg(rows));
    QCOMPARE(book[u"orientation"].toString(), QStringLiteral("landscape"));
    QCOMPARE(book[u"merges"].toArray(), QJsonArray{QStringLiteral("A1:B1")});
    const QJsonObject cells = book[u"cells"].toObject();
    QCOMPARE(cells[u"A1"].toObject()[u"value"].toString(), QStringLiteral("Заголовок"));
    // The rows sit on both sides of each completeRows boundary, plus the first and the last.
    for (const int row : {2, 999, 1000, 1001, 2000, 2001, rows}) {
        QCOMPARE(cells[QStringLiteral("A%1").arg(row)].toObject()[u"value"].toInt(), row);
        const QJsonObject text = cells[QStringLiteral("B%1").arg(row)].toObject();
        // The padding makes six digits, so 42 becomes "000042"; the "@" format keeps it as text
        // with its zeros.
        QCOMPARE(text[u"value"].toString(), QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')));
        QCOMPARE(text[u"format"].toString(), QStringLiteral("@"));
        QCOMPARE(text[u"bold"].toBool(), row == rows);
    }
    int values = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        values += it.value().toObject()[u"value"].isNull() ? 0 : 1;
    // A1 plus two values for each of rows 2 to 2500: 1 + 2 * 2499 = 4999; B1 lies in the merge and
    // holds no value.
    QCOMPARE(values, 1 + 2 * (rows - 1));
}

void TestStreamedWorkbook::finalRowsCannotChange_data()
{
    QTest::addColumn<std::function<void(Worksheet &)>>("change");
    using Change = std::function<void(Worksheet &)>;
    // Row 3 is already written when the change is tried.
    QTest::newRow("value") << Change([](Worksheet &s) { s.setCells(3, 1, 1); });
    // B2 never held a value, yet formatting it is refused because its row is written.
    QTest::newRow("format") << Change([](Worksheet &s) { s.cells(2, 2).setFontBold(true); });
    // The range reaches from open row 4 into written row 3, and the whole change is refused.
    QTest::newRow("range reaching up")
        << Change([](Worksheet &s) { s.range(QStringLiteral("A3:B4")).setBordersLineStyle(1); });
    QTest::newRow("merge") << Change(
        [](Worksheet &s) { s.range(QStringLiteral("A1:B1")).setMergeCells(true); });
    // A column width would alter rows already written, so it is refused too.
    QTest::newRow("column width") << Change([](Worksheet &s) { s.columns(1).setColumnWidth(30); });
    QTest::newRow("column format")
        << Change([](Worksheet &s) { s.columns(2).setHorizontalAlignment(Office::AlignCenter); });
    // Renaming the sheet after rows are written is refused as well.
    QTest::newRow("sheet name") << Change(
        [](Worksheet &s) { s.setName(QStringLiteral("Другой")); });
}

// Once rows are written, a change to them (or to what they were written
// with) is refused, not lost; the rows below stay open, and the file is
// written as if the refused change had never been tried.
void TestStreamedWorkbook::finalRowsCannotChange()
{
    QFETCH(std::function<void(Worksheet &)>, change);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("refused.xlsx"));
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().addStreamed(path);
    Worksheet &sheet = workbook.worksheets(1);
    for (int row = 1; row <= 3; ++row)
        sheet.setCells(row, 1, row);
    sheet.completeRows(3);
    // A completed row is dropped from memory, so reading it back gives an invalid value.
    QVERIFY(!sheet.cellValue(3, 1).isValid()); // gone from memory
    QVERIFY_THROWS_EXCEPTION(OfficeError, change(sheet));
    // Row 4 is still open, so values and formats there are accepted after the refusal.
    sheet.setCells(4, 1, 4);
    sheet.cells(4, 2).setFontBold(true);
    QCOMPARE(sheet.cellValue(4, 1).toInt(), 4);
    workbook.save();
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.setCells(5, 1, 5)); // saved: closed

    // Rows 1 to 4 read back as first written, showing the refused change left no trace.
    Workbook &back = application.workbooks().open(path);
    for (int row = 1; row <= 4; ++row)
        QCOMPARE(back.worksheets(1).cellValue(row, 1).toInt(), row);
}

// A workbook closed unsaved (a report stopped) leaves nothing in its folder,
// and no file open.
void TestStreamedWorkbook::unsavedLeavesNoFile()
{
    QTemporaryDir folder;
    const auto openFiles = [] {
        // Counts this process's open descriptors through Linux's /proc/self/fd; the listing's own
        // descriptor is counted the same way both times.
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    const qsizetype filesBefore = openFiles();
    {
        SpreadsheetApplication application;
        application.setDisplayAlerts(false);
        Worksheet &sheet = application.workbooks()
                               .addStreamed(folder.filePath(QStringLiteral("a.xlsx")))
                               .worksheets(1);
        // Rows are completed every 500, so rows have been written before the close.
        for (int row = 1; row <= 3000; ++row) {
            sheet.setCells(row, 1, QStringLiteral("строка %1").arg(row));
            if (row % 500 == 0)
                sheet.completeRows(row);
        }
        // Alerts are off, so close discards the unsaved workbook instead of refusing.
        application.workbooks().close();
        QCOMPARE(entriesOf(folder.path()), QStringList());
        // Dropped with the application, too.
        application.workbooks()
            .addStreamed(folder.filePath(QStringLiteral("b.xlsx")))
            .worksheets(1)
            .setCells(1, 1, 1);
    }
    QCOMPARE(entriesOf(folder.path()), QStringList());
    // The descriptor count matches the one before, so no written rows kept a file open.
    QCOMPARE(openFiles(), filesBefore);
}

void TestStreamedWorkbook::savedOnlyUnderItsOwnName()
{
    QTemporaryDir folder;
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook =
        application.workbooks().addStreamed(folder.filePath(QStringLiteral("a.xlsx")));
    workbook.worksheets(1).setCells(1, 1, 1);
    // saveAs to another name is refused, and no file appears there.
    QVERIFY_THROWS_EXCEPTION(OfficeError,
                             workbook.saveAs(folder.filePath(QStringLiteral("b.xlsx"))));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("b.xlsx"))));
    // saveAs under the workbook's own name is accepted and writes the file.
    workbook.saveAs(folder.filePath(QStringLiteral("a.xlsx")));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("a.xlsx"))));
    // A folder that cannot take it is named before any row is written.
    QVERIFY_THROWS_EXCEPTION(OfficeError, application.workbooks().addStreamed(
                                              folder.filePath(QStringLiteral("missing/c.xlsx"))));
}

QTEST_GUILESS_MAIN(TestStreamedWorkbook)
#include "tst_streamedworkbook.moc"
