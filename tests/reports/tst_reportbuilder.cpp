/*
 * Runs each ReportBuilder report against the fixture register on every backend from testBackends,
 * then checks the saved workbook in the JSON form that readWorkbook gives: the rows and totals,
 * cell types and formats, the look of the equipment sheet, the page-height fit, and what is left
 * behind when there is no data, no report, or a stop. The Built helper owns the register, a
 * session with the fixture committed, a temporary folder set as the spreadsheet's reports folder,
 * and the last build's JSON, read error and row count. Each test makes one Built, checks its
 * register with REQUIRE_REGISTER, then calls build. The header sits on row 4
 * (ReportBuilder::headerRow), so data starts on row 5, and rows are compared as cell texts joined
 * with '|'.
 */
#include "criterialists.h"
#include "officeerror.h"
#include "pagesetup.h"
#include "reportbuilder.h"
#include "reportfixture.h"
#include "spreadsheetapplication.h"
#include "testregister.h"
#include "workbook.h"
#include "workbookreader.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns a string of type digits into the four device flags, so "3" means printers only and "1234"
// means all four. typeList is built from those same flags, so the IN list and the count columns
// agree. An empty department or model list still yields a list holding only its fixed first entry,
// and the noData cases show that this matches no row.
ReportCriteria criteriaFor(const QList<qint64> &departments, const QStringList &models,
                           const QString &types = QStringLiteral("1234"), bool writtenOff = false)
{
    ReportCriteria criteria;
    criteria.systemUnits = types.contains(QLatin1Char('1'));
    criteria.monitors = types.contains(QLatin1Char('2'));
    criteria.printers = types.contains(QLatin1Char('3'));
    criteria.upsUnits = types.contains(QLatin1Char('4'));
    criteria.terrsIn = ReportCriteria::departmentList(departments);
    criteria.modelsIn = ReportCriteria::modelList(models);
    criteria.typesIn = ReportCriteria::typeList(criteria.systemUnits, criteria.monitors,
                                                criteria.printers, criteria.upsUnits);
    // With "0" the written-off HP LJ 1020 (INV-31) drops out of every report; "1" lets it in, as
    // the written-off cases show.
    criteria.accUtiledIn = writtenOff ? QStringLiteral("1") : QStringLiteral("0");
    // The period is the same for every case. A case that needs another period changes the field
    // after the call, as "period before" does with dateEnd.
    criteria.dateBegin = QDate(2013, 1, 1);
    criteria.dateEnd = QDate(2013, 5, 31);
    return criteria;
}

// Department 4 has no workstations. Choosing it never adds a row, which shows that a department
// with nothing to count is left out, not listed with zeros.
const QList<qint64> allDepartments = {1, 2, 3, 4};

// A register with the fixture, a session on it, and a report built and read
// back from its file.
struct Built
{
    // reg is the first member, so it is built before this body runs. When reg is not valid the
    // body stops and session stays empty, so each test runs REQUIRE_REGISTER(built.reg) before it
    // touches session or calls build.
    explicit Built(const QString &backend)
        : reg(backend)
    {
        if (!reg.isValid())
            return;
        session = reg.openSession();
        session->connectToDatabase();
        // The fixture is written and committed here. Tests that add rows of their own (pagesTall,
        // dateShapedModel) write through this same session and commit again before building.
        ReportFixture::write(*session);
        // Points the spreadsheet at the temporary folder, so files() can tell whether a build left
        // anything behind.
        spreadsheet.setReportsFolder(folder.path());
    }

    // Each call builds with a fresh ReportBuilder on the shared session and spreadsheet, always to
    // report.xlsx in the folder. The progress callback is installed only when one is given;
    // everyRows sets how many rows pass between its calls.
    ReportBuilder::Outcome build(int number, const ReportCriteria &criteria,
                                 const ReportBuilder::Progress &progress = {}, int everyRows = 1)
    {
        ReportBuilder builder(*session, spreadsheet);
        if (progress)
            builder.setProgress(progress, everyRows);
        const QString path = folder.filePath(QStringLiteral("report.xlsx"));
        const ReportBuilder::Outcome outcome = builder.build(number, criteria, path);
        // Taken for every outcome. The tests compare it after Built, where it counts data rows
        // without the totals row.
        rowCount = builder.rowCount();
        if (outcome == ReportBuilder::Outcome::Built) {
            // A built report must be the active workbook, saved under the path that was asked for.
            // Otherwise the JSON is not read, and readError says why; the tests print it through
            // QVERIFY2.
            if (spreadsheet.activeWorkbook().fileName() != path ||
                !spreadsheet.activeWorkbook().isSaved())
                readError = QStringLiteral("the report is not saved where it was asked to be");
            else
                workbook = readWorkbook(path, &readError);
        }
        return outcome;
    }

    // Everything in the folder, hidden files too.
    QStringList files() const
    {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared first, so it is destroyed last, after the session it opened.
    TestRegister reg;
    std::unique_ptr<TOraSession> session;
    // Removed with its contents when Built goes away; spreadsheet, declared after it, is destroyed
    // first.
    QTemporaryDir folder;
    SpreadsheetApplication spreadsheet;
    // Cells are found by address through cellAt, next to sheet-level keys such as maxRow, sheets,
    // merged, widths and the page setup.
    QJsonObject workbook;
    QString readError;
    int rowCount = 0;
};

} // namespace

// Lets ReportCriteria travel as a QTest data column in rows_data and noData_data.
Q_DECLARE_METATYPE(ReportCriteria)

class tst_ReportBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void equipmentSheet_data() { addBackendRows(); }
    void equipmentSheet();
    void printersOnly_data() { addBackendRows(); }
    void printersOnly();
    void pagesTall_data();
    void pagesTall();
    void pagesTallHasALimit_data();
    void pagesTallHasALimit();
    void noData_data();
    void noData();
    void noReport();
    void progressAndStop_data();
    void progressAndStop();
    void dateShapedModel_data() { addBackendRows(); }
    void dateShapedModel();
};

// Each report's rows from row 5, its totals row last, as the sheet shows them.
void tst_ReportBuilder::rows_data()
{
    // The backend column comes first, so every pushed row starts with the backend, then the report
    // number.
    addBackendColumn();
    QTest::addColumn<int>("report");
    QTest::addColumn<ReportCriteria>("criteria");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("expected");
    const QStringList models = ReportFixture::allModels();
    // Departments come in name order (БУХГАЛТЕРИЯ before ОТДЕЛ КАДРОВ). A department with nothing
    // to count, like ФИЛИАЛ ЮГ, gets no row.
    for (const QString &backend : testBackends()) {
        // Workstation 400 has no devices and is not counted.
        QTest::newRow(qPrintable(backend + ": 1, workstations"))
            << backend << 1 << criteriaFor(allDepartments, {}) << 3
            << QStringList{"1|БУХГАЛТЕРИЯ|1", "2|ОТДЕЛ КАДРОВ|1", "3|ФИЛИАЛ СЕВЕР|1",
                           "4|ВСЕГО АРМОВ|3"};
        // The end date is 31.05 at 00:00: INV-40 counts, INV-21 (10:00) does
        // not; both automatic configurations count in one row.
        QTest::newRow(qPrintable(backend + ": 2, models"))
            << backend << 2 << criteriaFor(allDepartments, models) << 4
            << QStringList{"1|СИСТЕМНЫЙ БЛОК|*БЕЗ_ИМЕНИ*|2", "2|СИСТЕМНЫЙ БЛОК|OFFICE-1|1",
                           "3|МОНИТОР|SAMSUNG 740N|1",       "4|ПРИНТЕР|O'NEIL LASER|1",
                           "5|БЛОК UPS|APC 500|1",           "6||ВСЕГО УСТРОЙСТВ|6"};
        // Written-off devices are let in and printers only are chosen: INV-31 (HP LJ 1020) and
        // INV-30 (O'NEIL LASER), one row per model, total 2.
        QTest::newRow(qPrintable(backend + ": 2, written-off devices too"))
            << backend << 2 << criteriaFor(allDepartments, models, QStringLiteral("3"), true) << 4
            << QStringList{"1|ПРИНТЕР|HP LJ 1020|1", "2|ПРИНТЕР|O'NEIL LASER|1",
                           "3||ВСЕГО УСТРОЙСТВ|2"};
        // The name with a quote is one model among others; without it the
        // rest stays as it was.
        QTest::newRow(qPrintable(backend + ": 2, the quoted name left out"))
            << backend << 2
            << criteriaFor(allDepartments, {QStringLiteral("HP LJ 1020"), QStringLiteral("x'")},
                           QStringLiteral("3"), true)
            << 4 << QStringList{"1|ПРИНТЕР|HP LJ 1020|1", "2||ВСЕГО УСТРОЙСТВ|1"};
        // Counts run in the order units, monitors, printers, UPS. БУХГАЛТЕРИЯ has INV-11 and
        // INV-40 but not INV-21. ФИЛИАЛ СЕВЕР's only printer is written off and so counts 0,
        // giving totals of 3|1|1|1.
        QTest::newRow(qPrintable(backend + ": 3, types"))
            << backend << 3 << criteriaFor(allDepartments, models) << 6
            << QStringList{"1|БУХГАЛТЕРИЯ|1|0|0|1", "2|ОТДЕЛ КАДРОВ|1|1|1|0",
                           "3|ФИЛИАЛ СЕВЕР|1|0|0|0", "4|ВСЕГО УСТРОЙСТВ|3|1|1|1"};
        // The same counts for department 3 alone, with written-off devices let in: the HP LJ 1020
        // now counts as its one printer.
        QTest::newRow(qPrintable(backend + ": 3, one department"))
            << backend << 3 << criteriaFor({3}, models, QStringLiteral("1234"), true) << 6
            << QStringList{"1|ФИЛИАЛ СЕВЕР|1|0|1|0", "2|ВСЕГО УСТРОЙСТВ|1|0|1|0"};
        // Type words descending, then status; no totals.
        QTest::newRow(qPrintable(backend + ": 4, equipment"))
            << backend << 4 << criteriaFor(allDepartments, models) << 11
            << QStringList{
                   "1|БУХГАЛТЕРИЯ|ПЕТРОВА ОЛЬГА НИКОЛАЕВНА|5|СИСТЕМНЫЙ БЛОК|INV-11|*БЕЗ_ИМЕНИ*| "
                   "|1800|512|40",
                   "2|БУХГАЛТЕРИЯ|ПЕТРОВА ОЛЬГА НИКОЛАЕВНА|5|БЛОК UPS|INV-40|APC 500| |--|--|--",
                   "3|ОТДЕЛ КАДРОВ|ИВАНОВ ИВАН ИВАНОВИЧ|101|СИСТЕМНЫЙ БЛОК|000123|OFFICE-1| "
                   "|2400|1024|80",
                   "4|ОТДЕЛ КАДРОВ|ИВАНОВ ИВАН ИВАНОВИЧ|101|ПРИНТЕР|INV-30|O'NEIL LASER| "
                   "|--|--|--",
                   "5|ОТДЕЛ КАДРОВ|ИВАНОВ ИВАН ИВАНОВИЧ|101|МОНИТОР|0042|SAMSUNG 740N| |--|--|--",
                   "6|ФИЛИАЛ СЕВЕР|СИДОРОВ ПЁТР ПЕТРОВИЧ|12|СИСТЕМНЫЙ БЛОК|INV-12|*БЕЗ_ИМЕНИ*| "
                   "|3000|2048|250"};
        // A written-off device shows СПИСАН in the status column, where the others show a blank.
        // Devices other than system units show -- in the three configuration columns.
        QTest::newRow(qPrintable(backend + ": 4, written off"))
            << backend << 4
            << criteriaFor({3}, {QStringLiteral("HP LJ 1020")}, QStringLiteral("3"), true) << 11
            << QStringList{"1|ФИЛИАЛ СЕВЕР|СИДОРОВ ПЁТР ПЕТРОВИЧ|12|ПРИНТЕР|INV-31|HP LJ "
                           "1020|СПИСАН|--|--|--"};
    }
}

// Checks one rows_data case in order: the cell texts, then cell types and formats, then which rows
// are bold and what rowCount says.
void tst_ReportBuilder::rows()
{
    QFETCH(QString, backend);
    QFETCH(int, report);
    QFETCH(ReportCriteria, criteria);
    QFETCH(int, columns);
    QFETCH(QStringList, expected);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    QCOMPARE(built.build(report, criteria), ReportBuilder::Outcome::Built);
    QVERIFY2(built.readError.isEmpty(), qPrintable(built.readError));

    QStringList shown;
    // Runs up to maxRow as read from the file, so any row beyond the expected ones makes the
    // comparison fail.
    for (int row = ReportBuilder::headerRow + 1;
         row <= built.workbook[QStringLiteral("maxRow")].toInt(); ++row)
        shown << rowText(built.workbook, row, columns);
    QCOMPARE(shown, expected);

    // Running numbers are numbers, every field is text in a text cell.
    for (int row = 0; row < expected.size(); ++row) {
        // Expected row n lies on sheet row headerRow + 1 + n; for example, the first lies on row
        // 5.
        const int sheetRow = ReportBuilder::headerRow + 1 + row;
        // The running number in column A must come back as an integer cell, not as text.
        QCOMPARE(cellAt(built.workbook, QStringLiteral("A%1").arg(sheetRow))[QStringLiteral("type")]
                     .toString(),
                 QStringLiteral("int"));
        // Column C stands for the fields: it must carry the '@' text format and, when it has a
        // value, a string, even where report 1 shows a count there. A null value has no type to
        // check, so only its format is tested.
        const QJsonObject field = cellAt(built.workbook, QStringLiteral("C%1").arg(sheetRow));
        QCOMPARE(field[QStringLiteral("format")].toString(), QStringLiteral("@"));
        if (!field[QStringLiteral("value")].isNull())
            QCOMPARE(field[QStringLiteral("type")].toString(), QStringLiteral("str"));
    }
    // The totals row is bold; data rows are not.
    const int last = ReportBuilder::headerRow + int(expected.size());
    // Report 4 is the only one without a totals row, just as its statements().totals is empty in
    // tst_ReportDefinition.
    const bool totals = report != 4;
    QCOMPARE(
        cellAt(built.workbook, QStringLiteral("C%1").arg(last))[QStringLiteral("bold")].toBool(),
        totals);
    QVERIFY(!cellAt(built.workbook,
                    QStringLiteral("C%1").arg(ReportBuilder::headerRow + 1))[QStringLiteral("bold")]
                 .toBool());
    // rowCount leaves the totals row out, so report 1's four expected rows give 3.
    QCOMPARE(built.rowCount, int(expected.size()) - (totals ? 1 : 0));
}

// The look of report 4: sheet, title, header, columns, page.
void tst_ReportBuilder::equipmentSheet()
{
    QFETCH(QString, backend);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    // Report 4 with every department and model, which gives the six rows listed in rows_data.
    QCOMPARE(built.build(4, criteriaFor(allDepartments, ReportFixture::allModels())),
             ReportBuilder::Outcome::Built);
    const QJsonObject &book = built.workbook;
    QVERIFY2(built.readError.isEmpty(), qPrintable(built.readError));

    QCOMPARE(book[QStringLiteral("sheets")].toArray().size(), 1);
    QCOMPARE(book[QStringLiteral("sheets")].toArray().at(0).toString(),
             QStringLiteral("Отчет ZI_vede"));
    // Rows 1 and 3 stay empty around the title on row 2. Row 3 is joined across all eleven
    // columns, and removing the separators must leave nothing.
    QVERIFY(cellAt(book, QStringLiteral("A1")).isEmpty());
    QVERIFY(rowText(book, 3, 11).remove(QLatin1Char('|')).isEmpty());

    const QJsonObject title = cellAt(book, QStringLiteral("A2"));
    QCOMPARE(title[QStringLiteral("value")].toString(),
             QStringLiteral("Перечень средств вычислительной техники"));
    QVERIFY(title[QStringLiteral("bold")].toBool());
    QCOMPARE(title[QStringLiteral("size")].toDouble(), 12.0);
    QCOMPARE(title[QStringLiteral("halign")].toString(), QStringLiteral("center"));
    // The title is merged across all eleven columns, A to K, and is the only merged range.
    QCOMPARE(book[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("A2:K2")});

    QCOMPARE(rowText(book, 4, 11),
             QStringLiteral("№№|Филиал/отдел ТАРВИС|Фамилия, имя, отчество|Каб|Устройство|"
                            "Инвентарный номер|Модель|Статус|Частота ЦПУ, МГц|Размер ОЗУ, "
                            "МБ|Размер HDD, ГБ"));
    // The first, a middle and the last header cell stand for the whole header row.
    for (const char *address : {"A4", "F4", "K4"}) {
        const QJsonObject header = cellAt(book, QLatin1String(address));
        QVERIFY2(header[QStringLiteral("fill")].toBool(), address);
        QCOMPARE(header[QStringLiteral("border")].toString(), QStringLiteral("thin"));
        QCOMPARE(header[QStringLiteral("halign")].toString(), QStringLiteral("center"));
    }
    // Widths as defined (the file adds the cell padding), alignments by column.
    const QJsonObject widths = book[QStringLiteral("widths")].toObject();
    const QList<int> expectedWidths = {4, 40, 40, 6, 25, 15, 35, 10, 10, 10, 10};
    for (int i = 0; i < expectedWidths.size(); ++i) {
        const QString letter = ReportDefinition::columnLetter(i + 1);
        // int() truncates the stored width, which drops the added padding as long as it stays
        // under one unit.
        QCOMPARE(int(widths[letter].toDouble()), expectedWidths.at(i));
    }
    const QStringList alignments = {"center", "left",   "left",  "center", "left", "center",
                                    "left",   "center", "right", "right",  "right"};
    // Alignment and cell style are read on row 5, the first data row. Columns 9 to 11, the
    // configuration numbers, align right.
    for (int i = 0; i < alignments.size(); ++i) {
        const QJsonObject cell =
            cellAt(book, ReportDefinition::columnLetter(i + 1) + QLatin1Char('5'));
        QCOMPARE(cell[QStringLiteral("halign")].toString(), alignments.at(i));
        QCOMPARE(cell[QStringLiteral("valign")].toString(), QStringLiteral("center"));
        QVERIFY(cell[QStringLiteral("wrap")].toBool());
        QCOMPARE(cell[QStringLiteral("border")].toString(), QStringLiteral("thin"));
    }
    // The inventory number keeps its leading zeros.
    QCOMPARE(cellAt(book, QStringLiteral("F7"))[QStringLiteral("value")].toString(),
             QStringLiteral("000123"));

    // Six rows fit on one page, so the sheet is fitted one page wide and one tall. Title rows 1 to
    // 4 repeat on each page, and the '$' signs are removed so that a stored $1:$4 also matches.
    QCOMPARE(book[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));
    QVERIFY(book[QStringLiteral("fitToPage")].toBool());
    QCOMPARE(book[QStringLiteral("fitToWidth")].toInt(), 1);
    QCOMPARE(book[QStringLiteral("fitToHeight")].toInt(), 1);
    QVERIFY(book[QStringLiteral("centered")].toBool());
    QCOMPARE(book[QStringLiteral("printTitleRows")].toString().remove(QLatin1Char('$')),
             QStringLiteral("1:4"));
    // Margins in inches: 60, 40, 30 and 45 points.
    const QJsonObject margins = book[QStringLiteral("margins")].toObject();
    // qRound absorbs rounding in the stored inches: 60 points are 0.8333 inches, which times 72
    // gives 59.9976 and rounds to 60.
    QCOMPARE(qRound(margins[QStringLiteral("left")].toDouble() * 72), 60);
    QCOMPARE(qRound(margins[QStringLiteral("top")].toDouble() * 72), 40);
    QCOMPARE(qRound(margins[QStringLiteral("right")].toDouble() * 72), 30);
    QCOMPARE(qRound(margins[QStringLiteral("bottom")].toDouble() * 72), 45);
}

// Report 3 with printers alone: three columns, the UPS count a blank.
void tst_ReportBuilder::printersOnly()
{
    QFETCH(QString, backend);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    // Printers only, none written off: just INV-30 of ОТДЕЛ КАДРОВ counts. So that department is
    // the only data row, and the total is 1.
    QCOMPARE(built.build(
                 3, criteriaFor(allDepartments, ReportFixture::allModels(), QStringLiteral("3"))),
             ReportBuilder::Outcome::Built);
    const QJsonObject &book = built.workbook;
    // Read four columns wide to show that the header stops at C, with the fourth cell empty.
    QCOMPARE(rowText(book, 4, 4), QStringLiteral("№№|Филиал/отдел ТАРВИС|Принтеры|"));
    const QJsonObject widths = book[QStringLiteral("widths")].toObject();
    QCOMPARE(int(widths[QStringLiteral("A")].toDouble()), 10);
    // B keeps the same 110 as with all four types. The widths are only cut short, and none is set
    // for D.
    QCOMPARE(int(widths[QStringLiteral("B")].toDouble()), 110);
    QCOMPARE(int(widths[QStringLiteral("C")].toDouble()), 10);
    QVERIFY(!widths.contains(QStringLiteral("D")));
    QCOMPARE(book[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("A2:C2")});
    QCOMPARE(rowText(book, 5, 3), QStringLiteral("1|ОТДЕЛ КАДРОВ|1"));
    QCOMPARE(rowText(book, 6, 3), QStringLiteral("2|ВСЕГО УСТРОЙСТВ|1"));
    // The blank column stands outside the borders.
    QCOMPARE(cellAt(book, QStringLiteral("C5"))[QStringLiteral("border")].toString(),
             QStringLiteral("thin"));
    QCOMPARE(cellAt(book, QStringLiteral("D5"))[QStringLiteral("border")].toString(), QString());
    QCOMPARE(book[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));
}

void tst_ReportBuilder::pagesTall_data()
{
    addBackendColumn();
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    for (const QString &backend : testBackends()) {
        // 24 rows are the most that keep fitToHeight at 1; the 25th makes it 2.
        QTest::newRow(qPrintable(backend + ": 24 rows")) << backend << 24 << 1;
        QTest::newRow(qPrintable(backend + ": 25 rows")) << backend << 25 << 2;
    }
}

// Report 4 over a department of n monitors, one per workstation.
void tst_ReportBuilder::pagesTall()
{
    QFETCH(QString, backend);
    QFETCH(int, rows);
    QFETCH(int, pages);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    // Department 5 is new, so the report sees only the rows added here.
    ReportFixture::run(*built.session,
                       QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                      "DEPT_NAME, FIL_FLAG) values (5, 'СКЛАД', 0)"));
    for (int i = 0; i < rows; ++i) {
        // Ids start at 1000, clear of the fixture's ids. Names are zero-padded (ЛИЦО00 to ЛИЦО24)
        // so that they sort in the order they were added.
        ReportFixture::addWorkstation(*built.session, 1000 + i, 5,
                                      QStringLiteral("ЛИЦО%1 А Б").arg(i, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("1"));
        // Each device is a monitor (type 2) of model LG, installed on 01.02.2013, inside the
        // period.
        ReportFixture::addDevice(*built.session, 1000 + i, 1000 + i, 2,
                                 QStringLiteral("M%1").arg(i), QStringLiteral("LG"),
                                 ReportFixture::at(2, 1));
    }
    built.session->commit();
    // Only department 5 and model LG are chosen, so none of the fixture's own devices adds a row.
    QCOMPARE(built.build(4, criteriaFor({5}, {QStringLiteral("LG")})),
             ReportBuilder::Outcome::Built);
    QCOMPARE(built.rowCount, rows);
    QCOMPARE(built.workbook[QStringLiteral("fitToHeight")].toInt(), pages);
    // maxRow ends at the last data row, with no totals row after it.
    QCOMPARE(built.workbook[QStringLiteral("maxRow")].toInt(), ReportBuilder::headerRow + rows);
}

void tst_ReportBuilder::pagesTallHasALimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 24 << 1;
    QTest::newRow("two pages") << 25 << 2;
    // The expected counts follow rows / 25 + 1 in integer division. 819149 gives 32765 + 1 =
    // 32766, and 819150 gives 32766 + 1 = 32767.
    QTest::newRow("the last that counts") << 819149 << 32766;
    QTest::newRow("at the limit") << 819150 << 32767;
    // A million rows would name 40001 pages, which no print layout takes.
    QTest::newRow("a million rows") << 1000000 << 32767;
}

// Needs no register: it checks pagesTall alone, and that PageSetup keeps the number it is handed,
// even at 32767.
void tst_ReportBuilder::pagesTallHasALimit()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QCOMPARE(ReportBuilder::pagesTall(rows), pages);
    PageSetup page;
    page.setFitToPagesTall(ReportBuilder::pagesTall(rows)); // taken, not refused
    QCOMPARE(page.fitToPagesTall(), pages);
}

void tst_ReportBuilder::noData_data()
{
    addBackendColumn();
    QTest::addColumn<int>("report");
    QTest::addColumn<ReportCriteria>("criteria");
    for (const QString &backend : testBackends()) {
        // An empty department list leaves only the fixed first entry, so no department matches in
        // any of the four reports.
        for (int report = 1; report <= 4; ++report) {
            QTest::newRow(qPrintable(backend + QStringLiteral(": %1, no department").arg(report)))
                << backend << report << criteriaFor({}, ReportFixture::allModels());
        }
        // Report 1 gives rows with an empty model list (its workstations case in rows_data), so
        // only reports 2 to 4 get a no-model case.
        for (int report = 2; report <= 4; ++report) {
            QTest::newRow(qPrintable(backend + QStringLiteral(": %1, no model").arg(report)))
                << backend << report << criteriaFor(allDepartments, {});
        }
        // A department without workstations, and a period before every installation.
        QTest::newRow(qPrintable(backend + ": 1, empty branch"))
            << backend << 1 << criteriaFor({4}, {});
        // 28.02 ends the period before the earliest installation, 01.03 (000123 and 0042).
        ReportCriteria early = criteriaFor(allDepartments, ReportFixture::allModels());
        early.dateEnd = QDate(2013, 2, 28);
        QTest::newRow(qPrintable(backend + ": 4, period before")) << backend << 4 << early;
    }
}

// No rows: no workbook stays open, nothing is saved.
void tst_ReportBuilder::noData()
{
    QFETCH(QString, backend);
    QFETCH(int, report);
    QFETCH(ReportCriteria, criteria);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    QCOMPARE(built.build(report, criteria), ReportBuilder::Outcome::NoData);
    // Beyond the NoData outcome, no workbook may stay open: the count is 0, and activeWorkbook
    // throws OfficeError.
    QCOMPARE(built.spreadsheet.workbooks().count(), 0);
    QVERIFY_THROWS_EXCEPTION(OfficeError, built.spreadsheet.activeWorkbook());
    // The folder must hold nothing at all, hidden entries included.
    QCOMPARE(built.files(), QStringList());
}

// No report chosen: nothing runs and no workbook is made.
void tst_ReportBuilder::noReport()
{
    TOraSession session; // never connected: a statement would throw
    SpreadsheetApplication spreadsheet;
    ReportBuilder builder(session, spreadsheet);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("none.xlsx"));
    // Numbers outside 1 to 4 give NoReport; 0 and 5 are tried here.
    QCOMPARE(builder.build(0, criteriaFor(allDepartments, {}), path),
             ReportBuilder::Outcome::NoReport);
    QCOMPARE(builder.build(5, criteriaFor(allDepartments, {}), path),
             ReportBuilder::Outcome::NoReport);
    QVERIFY(QDir(folder.path()).isEmpty());
    QCOMPARE(spreadsheet.workbooks().count(), 0);
    // statements() stays empty, showing that no query was filled, let alone run on the unconnected
    // session.
    QVERIFY(builder.statements().query.isEmpty());
}

void tst_ReportBuilder::progressAndStop_data()
{
    addBackendColumn();
    QTest::addColumn<int>("everyRows");
    QTest::addColumn<int>("stopAt"); // 0: never
    QTest::addColumn<QList<int>>("told");
    for (const QString &backend : testBackends()) {
        // Helper so that each case name starts with the backend, as in the other data functions.
        const auto row = [&backend](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(text)));
        };
        // Report 4 of the fixture has six rows.
        row("every 2 rows") << backend << 2 << 0 << QList<int>{2, 4, 6};
        // A last call comes after row 6 even though 6 is not a multiple of 4, so the final count
        // is still told.
        row("every 4 rows, and after the last") << backend << 4 << 0 << QList<int>{4, 6};
        row("more than there are") << backend << 1000 << 0 << QList<int>{6};
        // Returning false at 4 stops the build there, and no call for row 6 follows.
        row("stopped midway") << backend << 2 << 4 << QList<int>{2, 4};
        // Stopping on the last row still counts as a stop. The outcome is Stopped, and nothing is
        // kept, although every row was written.
        row("stopped after the last row") << backend << 4 << 6 << QList<int>{4, 6};
    }
}

// The rows written are told as they go; told to stop, the report leaves no
// file and no workbook behind.
void tst_ReportBuilder::progressAndStop()
{
    QFETCH(QString, backend);
    QFETCH(int, everyRows);
    QFETCH(int, stopAt);
    QFETCH(QList<int>, told);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    QList<int> calls;
    const ReportBuilder::Outcome outcome = built.build(
        4, criteriaFor(allDepartments, ReportFixture::allModels()),
        [&](int rows) {
            calls << rows;
            return rows != stopAt;
        },
        everyRows);
    QCOMPARE(calls, told);
    // A full run leaves exactly one file, report.xlsx, with six data rows under the header.
    if (stopAt == 0) {
        QCOMPARE(outcome, ReportBuilder::Outcome::Built);
        QVERIFY2(built.readError.isEmpty(), qPrintable(built.readError));
        QCOMPARE(built.workbook[QStringLiteral("maxRow")].toInt(), ReportBuilder::headerRow + 6);
        QCOMPARE(built.files(), QStringList{QStringLiteral("report.xlsx")});
    } else {
        QCOMPARE(outcome, ReportBuilder::Outcome::Stopped);
        QCOMPARE(built.spreadsheet.workbooks().count(), 0);
        QCOMPARE(built.files(), QStringList());
    }
}

// A model named like a date stays that text: listed, chosen and reported as
// stored.
void tst_ReportBuilder::dateShapedModel()
{
    QFETCH(QString, backend);
    Built built(backend);
    REQUIRE_REGISTER(built.reg);
    // Stored as the model of a new monitor, INV-22, at workstation 100, installed on 02.03, inside
    // the period.
    const QString model = QStringLiteral("2013-01-01 12:00:00");
    ReportFixture::addDevice(*built.session, 22, 100, 2, QStringLiteral("INV-22"), model,
                             ReportFixture::at(3, 2));
    built.session->commit();
    // CriteriaLists must offer the text as stored among the models it lists. On failure the whole
    // list is printed, so a reformatted value can be seen.
    const QList<ReportModel> listed = CriteriaLists(*built.session)
                                          .models(QStringLiteral(" >=0"), allDepartments,
                                                  DeviceTypes{false, true, false, false}, false);
    QStringList names;
    for (const ReportModel &row : listed)
        names << row.model;
    QVERIFY2(names.contains(model), qPrintable(names.join(u'|')));

    // Only this model and only monitors are chosen, so the fixture's SAMSUNG 740N stays out, and
    // the one row counts INV-22.
    QCOMPARE(built.build(2, criteriaFor(allDepartments, {model}, QStringLiteral("2"))),
             ReportBuilder::Outcome::Built);
    QVERIFY2(built.readError.isEmpty(), qPrintable(built.readError));
    // The model cell must read back as the same text, not as a date or a number.
    QCOMPARE(rowText(built.workbook, 5, 4), QStringLiteral("1|МОНИТОР|%1|1").arg(model));
    QCOMPARE(rowText(built.workbook, 6, 4), QStringLiteral("2||ВСЕГО УСТРОЙСТВ|1"));
}

// QTEST_GUILESS_MAIN provides a QCoreApplication for the spreadsheet, unlike the appless main of
// tst_ReportDefinition.
QTEST_GUILESS_MAIN(tst_ReportBuilder)
#include "tst_reportbuilder.moc"
