/*
 * Builds the landscape equipment report a report builder produces, saves it as .xlsx and reads it
 * back through the oracle helper, which returns the sheet as JSON, to check cells, styles, merges,
 * column widths, row heights and page setup. initTestCase builds the report once into the shared
 * temporary folder, and reportReadsBackIndependently and libreOfficeConvertsTheReport both rely on
 * that file and its cached JSON. Further tests build small workbooks to check how wrapped text
 * sets a row's height, which cell type each value kind is written as, and that a failed save
 * leaves no file.
 */
#include "officeconstants.h"
#include "officeerror.h"
#include "officetest.h"
#include "pagesetup.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QJsonArray>

#include <cmath>

using namespace OfficeTest;

namespace {

// headers, widths and alignments are parallel, one entry per column A to K, and are read by column
// number minus one.
const QStringList headers{"№№",
                          "Филиал/отдел ТАРВИС",
                          "Фамилия, имя, отчество",
                          "Каб",
                          "Устройство",
                          "Инвентарный номер",
                          "Модель",
                          "Статус",
                          "Частота ЦПУ, МГц",
                          "Размер ОЗУ, МБ",
                          "Размер HDD, ГБ"};
const QList<int> widths{4, 40, 40, 6, 25, 15, 35, 10, 10, 10, 10};
// One letter per column: l gives left alignment with indent 1, c centres, and any other letter
// gives right alignment with indent 1.
const QString alignments = QStringLiteral("cllclclcrrr");

// The sheet the report builder makes, in the order it makes it.
void buildReport(Worksheet &sheet, int rows)
{
    sheet.pageSetup().setOrientation(Office::Landscape);
    sheet.setName(QStringLiteral("Отчет ZI_vede"));
    // last is 11, the header count, so columns 1 to 11 map to A to K.
    const int last = int(headers.size());
    for (int i = 1; i <= last; ++i) {
        sheet.setCells(4, i, headers[i - 1]);
        sheet.cells(4, i).setInteriorColorIndex(15);
        CellRange column = sheet.columns(i);
        column.setColumnWidth(widths[i - 1]);
        switch (alignments[i - 1].unicode()) {
        case u'l':
            column.setHorizontalAlignment(Office::AlignLeft);
            column.setIndentLevel(1);
            break;
        case u'c':
            column.setHorizontalAlignment(Office::AlignCenter);
            break;
        default:
            column.setIndentLevel(1);
            column.setHorizontalAlignment(Office::AlignRight);
        }
        column.setWrapText(true);
        column.setVerticalAlignment(Office::AlignCenter);
    }
    // The header row is centred over whatever alignment its column was given in the loop.
    sheet.range(QStringLiteral("A4:K4")).setHorizontalAlignment(Office::AlignCenter);
    sheet.range(QStringLiteral("A4:K4")).setBordersLineStyle(Office::LineStyleContinuous);
    sheet.cells(2, 1).setHorizontalAlignment(Office::AlignCenter);
    // The title is merged across the full width of the table, A2 to K2.
    sheet.range(QStringLiteral("A2:K2")).setMergeCells(true);
    sheet.setCells(2, 1, QStringLiteral("Перечень средств вычислительной техники"));
    sheet.cells(2, 1).setFontBold(true);
    sheet.cells(2, 1).setFontSize(12);

    PageSetup &page = sheet.pageSetup();
    // Margins are given in points; the test reads them back in inches and multiplies by 72.
    page.setLeftMargin(60);
    page.setTopMargin(40);
    page.setRightMargin(30);
    page.setBottomMargin(45);
    page.setHeaderMargin(0);
    page.setFooterMargin(0);
    page.setCenterHorizontally(true);
    page.setZoom(false);
    page.setFitToPagesWide(1);
    // Pages tall is rows / 25 + 1: 25 rows give 2, 24 rows give 1.
    page.setFitToPagesTall(rows / 25 + 1);
    page.setPrintTitleRows(QStringLiteral("1:4"));

    int r = 5;
    // Data starts at row 5, just under the header, and r ends one past the last data row, where
    // the totals go.
    for (int k = 1; k <= rows; ++k, ++r) {
        sheet.setCells(r, 1, k);
        for (int c = 2; c <= last; ++c) {
            // Every field but the running number gets the text format "@"; column 6 holds k padded
            // to six digits (k = 1 gives 000001), the others Т<k>-<c>, e.g. Т3-2 for k = 3, column
            // 2.
            sheet.cells(r, c).setNumberFormat(QStringLiteral("@"));
            sheet.setCells(r, c,
                           c == 6 ? QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0'))
                                  : QStringLiteral("Т%1-%2").arg(k).arg(c));
        }
        // Each data row gets borders on A to K, which the oracle reads back as thin on every side.
        sheet.range(QStringLiteral("A%1:K%1").arg(r)).setBordersLineStyle(1);
    }
    // With 25 rows the totals sit in row 30: A30 holds 26, B30 the bold label and C30 the text
    // 0042.
    sheet.setCells(r, 1, rows + 1);
    for (int c = 2; c <= 3; ++c) {
        sheet.cells(r, c).setNumberFormat(QStringLiteral("@"));
        sheet.setCells(r, c, c == 2 ? QStringLiteral("ВСЕГО УСТРОЙСТВ") : QStringLiteral("0042"));
        sheet.cells(r, c).setFontBold(true);
    }
    sheet.range(QStringLiteral("A%1:K%1").arg(r)).setBordersLineStyle(1);
}

} // namespace

class TestXlsxExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportReadsBackIndependently();
    void libreOfficeConvertsTheReport();
    void wrappedTextGrowsItsRow_data();
    void wrappedTextGrowsItsRow();
    void valuesKeepTheirKind_data();
    void valuesKeepTheirKind();
    void saveFailureLeavesNothingBehind();

private:
    // m_dir lives as long as the test object, so report.xlsx made in initTestCase is still there
    // for the later tests; m_sheet caches the oracle's reading of it.
    QTemporaryDir m_dir;
    QString m_report;
    QJsonObject m_sheet;
    static constexpr int m_rows = 25;
};

void TestXlsxExport::initTestCase()
{
    // A failure here skips the whole class, as QtTest does when initTestCase fails.
    QVERIFY2(hasOracle(), missingOracle);
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add(-4167);
    application.setDisplayAlerts(false);
    buildReport(workbook.worksheets(1), m_rows);
    m_report = m_dir.filePath(QStringLiteral("report.xlsx"));
    workbook.saveAs(m_report);
    QVERIFY(workbook.isSaved());
    m_sheet = oracle(QStringLiteral("sheet"), m_report);
    QVERIFY(!m_sheet.isEmpty());
}

void TestXlsxExport::reportReadsBackIndependently()
{
    const QJsonObject cells = m_sheet[u"cells"].toObject();
    // An absent cell yields an empty object, so its fields read as empty strings, zero or false.
    auto cell = [&](const char *name) { return cells[QLatin1String(name)].toObject(); };
    const QJsonArray thin{"thin", "thin", "thin", "thin"};

    QCOMPARE(m_sheet[u"name"].toString(), QStringLiteral("Отчет ZI_vede"));
    QCOMPARE(m_sheet[u"merges"].toArray(), QJsonArray{"A2:K2"});
    QCOMPARE(cell("A2")[u"value"].toString(),
             QStringLiteral("Перечень средств вычислительной техники"));
    QVERIFY(cell("A2")[u"bold"].toBool());
    QCOMPARE(cell("A2")[u"size"].toDouble(), 12.0);
    QCOMPARE(cell("A2")[u"halign"].toString(), QStringLiteral("center"));
    // Rows 1 and 3 were never written, so no cells exist for them.
    QVERIFY(!cells.contains(QLatin1String("A1")) && !cells.contains(QLatin1String("A3")));

    for (int c = 0; c < headers.size(); ++c) {
        // QChar(u'A' + c) gives single letters, which covers the 11 columns A to K.
        const QJsonObject header = cells[QChar(u'A' + c) + QStringLiteral("4")].toObject();
        QCOMPARE(header[u"value"].toString(), headers[c]);
        // Grey 25% as RGB: an indexed 15 shows cyan in today's programs.
        QCOMPARE(header[u"fill"].toString(), QStringLiteral("FFC0C0C0"));
        QCOMPARE(header[u"borders"].toArray(), thin);
        QCOMPARE(header[u"halign"].toString(), QStringLiteral("center"));
        QCOMPARE(header[u"valign"].toString(), QStringLiteral("center"));
        QVERIFY(header[u"wrap"].toBool());
        const double width = m_sheet[u"columns"][QString(QChar(u'A' + c))][u"width"].toDouble();
        // The stored width may exceed the width set by less than one: 40 may read back anywhere
        // from 40 up to but not including 41.
        QVERIFY2(width >= widths[c] && width < widths[c] + 1, qPrintable(QString::number(width)));
    }
    // The header grows to its longest caption, "Частота ЦПУ, МГц" on three
    // lines; the merged title and the data fit as they are.
    QCOMPARE(m_sheet[u"rows"].toObject(), (QJsonObject{{"4", 45.0}}));

    // A data row: the running number a number, every field text, the
    // column's alignment kept beside the cell's own text format and borders.
    QCOMPARE(cell("A5")[u"type"].toString(), QStringLiteral("n"));
    QCOMPARE(cell("A5")[u"value"].toInt(), 1);
    QCOMPARE(cell("F5")[u"value"].toString(), QStringLiteral("000001"));
    QCOMPARE(cell("F5")[u"type"].toString(), QStringLiteral("s"));
    QCOMPARE(cell("F5")[u"format"].toString(), QStringLiteral("@"));
    QCOMPARE(cell("F5")[u"halign"].toString(), QStringLiteral("center"));
    QCOMPARE(cell("B5")[u"halign"].toString(), QStringLiteral("left"));
    QCOMPARE(cell("B5")[u"indent"].toDouble(), 1.0);
    QCOMPARE(cell("K5")[u"halign"].toString(), QStringLiteral("right"));
    QVERIFY(cell("B5")[u"wrap"].toBool());
    QCOMPARE(cell("B5")[u"valign"].toString(), QStringLiteral("center"));
    QCOMPARE(cell("K5")[u"borders"].toArray(), thin);
    QVERIFY(!cell("B5")[u"bold"].toBool());

    // The totals row is 5 + 25 = 30.
    const QString totals = QString::number(5 + m_rows);
    const QJsonObject label = cells[QStringLiteral("B") + totals].toObject();
    QCOMPARE(label[u"value"].toString(), QStringLiteral("ВСЕГО УСТРОЙСТВ"));
    QVERIFY(label[u"bold"].toBool());
    QCOMPARE(cells[QStringLiteral("C") + totals][u"value"].toString(), QStringLiteral("0042"));
    QCOMPARE(cells[QStringLiteral("A") + totals][u"value"].toInt(), m_rows + 1);
    QCOMPARE(cells[QStringLiteral("K") + totals][u"borders"].toArray(), thin);

    QCOMPARE(m_sheet[u"orientation"].toString(), QStringLiteral("landscape"));
    QCOMPARE(m_sheet[u"paper"].toVariant().toInt(), 9);
    QVERIFY(m_sheet[u"fitToPage"].toBool());
    QCOMPARE(m_sheet[u"fitToWidth"].toInt(), 1);
    QCOMPARE(m_sheet[u"fitToHeight"].toInt(), 2); // 25 rows: 2 pages tall
    QVERIFY(m_sheet[u"centerHorizontally"].toBool());
    QCOMPARE(m_sheet[u"printTitleRows"].toString(), QStringLiteral("$1:$4"));
    const QJsonArray margins = m_sheet[u"margins"].toArray();
    const double expected[] = {60, 40, 30, 45};
    // The oracle gives margins in inches: 60 points must read back as 60 / 72, about 0.8333,
    // within 0.01 point.
    for (int i = 0; i < 4; ++i)
        QVERIFY(std::fabs(margins[i].toDouble() * 72.0 - expected[i]) < 0.01);
    // Header and footer margins were set to 0 but must read back as small positive values no
    // larger than 0.02.
    QVERIFY(margins[4].toDouble() > 0 && margins[4].toDouble() <= 0.02);
    QVERIFY(margins[5].toDouble() > 0 && margins[5].toDouble() <= 0.02);
}

void TestXlsxExport::libreOfficeConvertsTheReport()
{
    QVERIFY2(!soffice().isEmpty(), missingLibreOffice);
    const QString out = m_dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(out);
    QString said;
    // said receives the converter's output, so a failed conversion shows it.
    QVERIFY2(convertWithLibreOffice({m_report},
                                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), out,
                                    &said),
             qPrintable(said));
    const QStringList lines =
        QString::fromUtf8(readFile(QDir(out).filePath(QStringLiteral("report.csv"))))
            .split(u'\n', Qt::SkipEmptyParts);
    // Rows 1 to 4, the data rows, the totals row.
    QCOMPARE(lines.size(), 4 + m_rows + 1);
    // Row 1 is blank but still yields a line of commas, which is why the title is lines[1] and the
    // header row lines[3].
    QVERIFY(lines[1].startsWith(QStringLiteral("Перечень средств вычислительной техники,")));
    QVERIFY(lines[3].startsWith(QStringLiteral("№№,Филиал/отдел ТАРВИС,")));
    QCOMPARE(lines[4].section(u',', 0, 0), QStringLiteral("1"));
    // Field 5 is column F; the padded number keeps its zeros through CSV.
    QCOMPARE(lines[4].section(u',', 5, 5), QStringLiteral("000001"));
    // With 25 rows the last line begins 26,ВСЕГО УСТРОЙСТВ,0042.
    QCOMPARE(lines.last().section(u',', 0, 2),
             QStringLiteral("%1,ВСЕГО УСТРОЙСТВ,0042").arg(m_rows + 1));
}

void TestXlsxExport::wrappedTextGrowsItsRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("wrap"); // "column", "cell" or "none"
    QTest::addColumn<int>("merged");   // columns of the width merged into A2
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<double>("height"); // 0: none written

    // One line of the default font is 15 points, so heights of 30 and 45 stand for two and three
    // lines.
    QTest::newRow("short text") << "Каб" << 6.0 << "column" << 1 << 0.0 << 0.0;
    // Capitals are wider than digits: "ЦПУ, МГц" is more than a line of 10.
    QTest::newRow("three-line header")
        << "Частота ЦПУ, МГц" << 10.0 << "column" << 1 << 0.0 << 45.0;
    // Wide letters: "Системные" is wider than 10 digits and breaks inside.
    QTest::newRow("word broken, then the next beside it")
        << "Системные блоки" << 10.0 << "column" << 1 << 0.0 << 30.0;
    QTest::newRow("cell's own wrap") << "Инвентарный номер" << 15.0 << "cell" << 1 << 0.0 << 30.0;
    QTest::newRow("no wrap") << "Инвентарный номер" << 10.0 << "none" << 1 << 0.0 << 0.0;
    QTest::newRow("word longer than the column")
        << "000107320001073200010732" << 10.0 << "cell" << 1 << 0.0 << 45.0;
    QTest::newRow("explicit line break")
        << "Строка 1\nСтрока 2\nСтрока 3" << 40.0 << "cell" << 1 << 0.0 << 45.0;
    // At size 12 the title fits in three merged columns of 17, so no height is written; in three
    // columns of 10 it takes two lines.
    QTest::newRow("merged title row")
        << "Перечень средств вычислительной техники" << 17.0 << "column" << 3 << 12.0 << 0.0;
    QTest::newRow("merged title wider than the merge")
        << "Перечень средств вычислительной техники" << 10.0 << "column" << 3 << 0.0 << 30.0;
    // Two lines at size 14 scale the 15-point line by 14/11: 2 * 15 * 14 / 11 ≈ 38.18.
    QTest::newRow("font size 14") << "Размер ОЗУ" << 12.0 << "cell" << 1 << 14.0
                                  << 2 * 15.0 * 14.0 / 11.0;
}

void TestXlsxExport::wrappedTextGrowsItsRow()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(QString, wrap);
    QFETCH(int, merged);
    QFETCH(double, fontSize);
    QFETCH(double, height);
    QVERIFY2(hasOracle(), missingOracle);
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add();
    Worksheet &sheet = workbook.worksheets(1);
    // Every column the merge will cover gets the same width and, for column wrap, the wrap flag.
    for (int column = 1; column <= merged; ++column) {
        sheet.columns(column).setColumnWidth(width);
        if (wrap == u"column")
            sheet.columns(column).setWrapText(true);
    }
    // Rows around it keep the default.
    sheet.setCells(1, 1, QStringLiteral("Над"));
    sheet.setCells(3, 1, QStringLiteral("Под"));
    sheet.setCells(2, 1, text);
    if (wrap == u"cell")
        sheet.cells(2, 1).setWrapText(true);
    if (fontSize > 0)
        sheet.cells(2, 1).setFontSize(fontSize);
    // merged = 3 gives the range A2:C2.
    if (merged > 1)
        sheet.range(QStringLiteral("A2:%1").arg(QChar(u'A' + merged - 1)) + u'2')
            .setMergeCells(true);
    const QString path = m_dir.filePath(QStringLiteral("rows.xlsx"));
    workbook.saveAs(path);

    const QJsonObject written = oracle(QStringLiteral("sheet"), path);
    QCOMPARE(written[u"cells"][u"A2"][u"value"].toString(), text);
    const QJsonObject rows = written[u"rows"].toObject();
    if (height == 0) {
        // No row heights at all: neither row 2 nor its neighbours got one.
        QCOMPARE(rows, QJsonObject());
        return;
    }
    // Only row 2 may be listed, and its height must match within 0.01 point.
    QCOMPARE(rows.keys(), QStringList{QStringLiteral("2")});
    const double got = rows[u"2"].toDouble();
    QVERIFY2(std::fabs(got - height) < 0.01, qPrintable(QString::number(got)));
}

void TestXlsxExport::valuesKeepTheirKind_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("written");

    QTest::newRow("integer") << QVariant(7) << "n"
                             << "7";
    QTest::newRow("double") << QVariant(2.5) << "n"
                            << "2.5";
    QTest::newRow("bool") << QVariant(true) << "b"
                          << "true";
    QTest::newRow("text that looks like a number") << QVariant(QStringLiteral("00123")) << "s"
                                                   << "00123";
    // A date is written as a date-typed cell holding an ISO date-time at midnight.
    QTest::newRow("date") << QVariant(QDate(2013, 8, 9)) << "d"
                          << "2013-08-09T00:00:00";
}

void TestXlsxExport::valuesKeepTheirKind()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QString, written);
    QVERIFY2(hasOracle(), missingOracle);
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add();
    workbook.worksheets(1).setCells(1, 1, value);
    const QString path = m_dir.filePath(QStringLiteral("kinds.xlsx"));
    workbook.saveAs(path);
    const QJsonObject cell = oracle(QStringLiteral("sheet"), path)[u"cells"][u"A1"].toObject();
    QCOMPARE(cell[u"type"].toString(), type);
    // The value is compared as text via QVariant, so true reads as "true" and 7 as "7".
    QCOMPARE(cell[u"value"].toVariant().toString(), written);
}

void TestXlsxExport::saveFailureLeavesNothingBehind()
{
    QTemporaryDir dir;
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add();
    // A 40000-character text; the test relies on saveAs refusing to write it.
    workbook.worksheets(1).setCells(1, 1, QString(40000, u'x'));
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QVERIFY_THROWS_EXCEPTION(OfficeError, workbook.saveAs(path));
    // Hidden files count too, so no temporary file may remain after the failed save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The workbook does not take on the path it failed to save to.
    QVERIFY(workbook.fileName().isEmpty());
}

QTEST_GUILESS_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
