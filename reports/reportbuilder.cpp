/*
 * Writes one report into a streamed workbook. build() checks the report number and fills the
 * statements. It then runs the totals statement fully fetched and opens the report query
 * forward-only, in batches. writeReport() puts down the header and title and writes each data row
 * with its running number and borders. At each progress point it completes the rows written so
 * far, then adds the totals row and the print setup and saves. Any outcome but Built, or any
 * thrown failure, quits the spreadsheet application. m_statements and m_rowCount are reset by each
 * build and kept afterwards for the accessors.
 */
#include "reportbuilder.h"

#include "officeconstants.h"
#include "pagesetup.h"
#include "spreadsheetapplication.h"
#include "toraquery.h"
#include "workbook.h"
#include "worksheet.h"

#include <algorithm>

const QString ReportBuilder::noDataMessage = QStringLiteral("Нет данных для вывода в отчет");
const QString ReportBuilder::noLayoutMessage =
    QStringLiteral("Неправильные параметры отчета в коде программы");
const QString ReportBuilder::noReportMessage =
    QStringLiteral("Не выбран отчет: выберите его в списке \"Наименование отчета\"");
const QString ReportBuilder::sheetName = QStringLiteral("Отчет ZI_vede");

namespace {

// The spreadsheet's number format for text.
const QString textFormat = QStringLiteral("@");

// Columns A to the report's last of one row.
CellRange rowRange(Worksheet &sheet, const ReportLayout &layout, int row)
{
    // Covers one row from column 1 to the layout's column count.
    return CellRange(&sheet, CellArea{row, 1, row, layout.columnCount()});
}

// Every field of the current row, each written as text after its cell is
// set to text, so inventory numbers keep their leading zeros. The row's
// fields are formatted at once: a range formats each of its cells.
void writeFields(Worksheet &sheet, const TOraQuery &query, int row, bool bold)
{
    const int fields = query.fieldCount();
    // With no fields the range below would run from column 2 back to column 1.
    if (fields == 0)
        return;
    // Field 0 goes to column 2, because column 1 holds the running number: three fields fill B to
    // D.
    CellRange cells(&sheet, CellArea{row, 2, row, fields + 1});
    cells.setNumberFormat(textFormat);
    if (bold)
        cells.setFontBold(true);
    for (int field = 0; field < fields; ++field)
        sheet.setText(row, field + 2, TOraQuery::displayText(query.fieldValue(field)));
}

} // namespace

ReportBuilder::ReportBuilder(TOraSession &session, SpreadsheetApplication &spreadsheet)
    : m_session(session)
    , m_spreadsheet(spreadsheet)
{
}

void ReportBuilder::setProgress(Progress progress, int everyRows)
{
    m_progress = std::move(progress);
    // The count is clamped to at least 1, so the modulo in writeReport never divides by zero; 0 or
    // a negative count reports after every row.
    m_progressRows = std::max(everyRows, 1);
}

ReportBuilder::Outcome ReportBuilder::build(int number, const ReportCriteria &criteria,
                                            const QString &filePath)
{
    // Cleared first, so a NoReport build does not leave the previous report's statements or count
    // behind.
    m_statements = {};
    m_rowCount = 0;
    const ReportDefinition definition(number);
    if (!definition.isValid())
        return Outcome::NoReport;

    const ReportLayout layout = definition.layout(criteria);
    m_statements = definition.statements(criteria);
    // The totals first: a statement run while the report's rows are being
    // read would make them be read whole, into memory.
    TOraQuery totalsQuery(&m_session); // RepSumm
    totalsQuery.setFetchAll(true);
    // A report without totals leaves this query closed, and writeReport then skips the totals row.
    if (!m_statements.totals.isEmpty()) {
        totalsQuery.setSql(m_statements.totals);
        totalsQuery.open();
    }
    TOraQuery reportQuery(&m_session); // RepQuery
    // Fetching forward-only in batches of fetchRows is what keeps only a few rows in memory.
    reportQuery.setFetchRows(fetchRows);
    reportQuery.setForwardOnly(true);
    reportQuery.setSql(m_statements.query);
    reportQuery.open();
    // No data is found before any workbook is made, so no spreadsheet cleanup is needed on this
    // path.
    if (reportQuery.eof())
        return Outcome::NoData;
    if (layout.columnCount() == 0)
        return Outcome::NoLayout;

    // Turns off the spreadsheet program's prompts while the file is written and saved.
    m_spreadsheet.setDisplayAlerts(false);
    try {
        const Outcome outcome = writeReport(layout, filePath, reportQuery, totalsQuery);
        if (outcome != Outcome::Built)
            m_spreadsheet.quit(); // the partial file goes with its workbook
        return outcome;
    } catch (...) {
        // The application is quit, and the same exception goes on to the caller.
        m_spreadsheet.quit();
        throw;
    }
}

ReportBuilder::Outcome ReportBuilder::writeReport(const ReportLayout &layout,
                                                  const QString &filePath, TOraQuery &reportQuery,
                                                  TOraQuery &totalsQuery)
{
    Workbook &workbook = m_spreadsheet.workbooks().addStreamed(filePath);
    Worksheet &sheet = workbook.worksheets(1);
    sheet.setName(sheetName);
    sheet.pageSetup().setOrientation(layout.orientation);
    writeHeader(sheet, layout);
    writeTitle(sheet, layout);
    // Rows up to the header are marked complete before the first data row, as the streamed
    // workbook is written by rows.
    sheet.completeRows(headerRow);

    // Data starts on row 5, below the header on row 4. The title sits on row 2, and rows 1 and 3
    // stay empty.
    int row = headerRow + 1;
    for (; !reportQuery.eof(); reportQuery.next(), ++row) {
        ++m_rowCount;
        sheet.cells(row, 1).setValue(m_rowCount);
        writeFields(sheet, reportQuery, row, false);
        rowRange(sheet, layout, row).setBordersLineStyle(Office::LineStyleContinuous);
        // With 1000 rows a step, rows 1000, 2000 and so on are completed and reported. A false
        // answer returns Stopped, and build then quits the application.
        if (m_rowCount % m_progressRows == 0) {
            sheet.completeRows(row);
            if (m_progress && !m_progress(m_rowCount))
                return Outcome::Stopped;
        }
    }
    reportQuery.close();
    // Reports the last count only if the loop has not just done so: 2500 rows are reported at
    // 1000, 2000 and then 2500 here, while 2000 rows get no extra call.
    if (m_progress && m_rowCount % m_progressRows != 0 && !m_progress(m_rowCount))
        return Outcome::Stopped;
    // row is now one past the last data row, so the totals sit right below it, numbered one past
    // the data. first() rewinds the fully fetched totals.
    if (totalsQuery.isOpen()) {
        totalsQuery.first();
        if (!totalsQuery.eof()) {
            sheet.cells(row, 1).setValue(m_rowCount + 1);
            writeFields(sheet, totalsQuery, row, true);
            rowRange(sheet, layout, row).setBordersLineStyle(Office::LineStyleContinuous);
        }
        totalsQuery.close();
    }
    // Only data rows count for the page height; the totals row is left out.
    setUpPage(sheet, m_rowCount);
    workbook.save();
    return Outcome::Built;
}

void ReportBuilder::writeHeader(Worksheet &sheet, const ReportLayout &layout)
{
    for (int i = 0; i < layout.columnCount(); ++i) {
        // Layout index 0 is column A, the running number.
        const int column = i + 1;
        CellRange header = sheet.cells(headerRow, column);
        header.setValue(layout.headers.at(i));
        header.setInteriorColorIndex(Office::ColorIndexGray25);

        CellRange whole = sheet.columns(column);
        // The width and alignment are set on the whole column, so the data rows below take them.
        // 'l' and 'r' also indent by 1, and any other character keeps the default alignment.
        whole.setColumnWidth(layout.widths.at(i));
        switch (layout.alignments.at(i).unicode()) {
        case 'l':
            whole.setHorizontalAlignment(Office::AlignLeft);
            whole.setIndentLevel(1);
            break;
        case 'c':
            whole.setHorizontalAlignment(Office::AlignCenter);
            break;
        case 'r':
            whole.setIndentLevel(1);
            whole.setHorizontalAlignment(Office::AlignRight);
            break;
        default:
            break;
        }
        whole.setWrapText(true);
        whole.setVerticalAlignment(Office::AlignCenter);
    }
    CellRange headers = rowRange(sheet, layout, headerRow);
    // Centring drops the indent of the columns' left and right alignment, as
    // the spreadsheet program does; a file would keep centre and indent apart.
    headers.setIndentLevel(0);
    headers.setHorizontalAlignment(Office::AlignCenter);
    headers.setBordersLineStyle(Office::LineStyleContinuous);
}

void ReportBuilder::writeTitle(Worksheet &sheet, const ReportLayout &layout)
{
    // The alignment is set on A before the title row is merged across every report column, so the
    // merged cell keeps it.
    sheet.cells(titleRow, 1).setHorizontalAlignment(Office::AlignCenter);
    rowRange(sheet, layout, titleRow).setMergeCells(true);
    CellRange title = sheet.cells(titleRow, 1);
    title.setValue(layout.title);
    title.setFontBold(true);
    title.setFontSize(12);
}

int ReportBuilder::pagesTall(int rows)
{
    // 60 rows give 60 / 25 + 1 = 3 pages, and 24 rows give 1.
    return std::min(rows / rowsPerPage + 1, maxPagesTall);
}

void ReportBuilder::setUpPage(Worksheet &sheet, int rows)
{
    PageSetup &page = sheet.pageSetup();
    page.setLeftMargin(60);
    page.setTopMargin(40);
    page.setRightMargin(30);
    page.setBottomMargin(45);
    page.setHeaderMargin(0);
    page.setFooterMargin(0);
    page.setCenterHorizontally(true);
    // Zoom is turned off so that the fit-to-pages settings below take effect.
    page.setZoom(false);
    page.setFitToPagesWide(1);
    page.setFitToPagesTall(pagesTall(rows));
    // "1:4" repeats rows 1 to the header on every printed page.
    page.setPrintTitleRows(QStringLiteral("1:%1").arg(headerRow));
}
