#include "reportbuilder.h"

#include "officeconstants.h"
#include "pagesetup.h"
#include "spreadsheetapplication.h"
#include "toraquery.h"
#include "workbook.h"
#include "worksheet.h"

const QString ReportBuilder::noDataMessage = QStringLiteral("Нет данных для вывода в отчет");
const QString ReportBuilder::noLayoutMessage =
    QStringLiteral("Неправильные параметры отчета в коде программы");
const QString ReportBuilder::noReportMessage =
    QStringLiteral("Не выбран отчет: выберите его в списке \"Наименование отчета\"");
const QString ReportBuilder::sheetName = QStringLiteral("Отчет ZI_vede");

namespace {

const QString textFormat = QStringLiteral("@");

QString rowRange(const ReportLayout &layout, int row)
{
    return QStringLiteral("A%1:%2%1")
        .arg(QString::number(row), ReportDefinition::columnLetter(layout.columnCount()));
}

// Every field of the current row, each written as text after its cell is
// set to text, so inventory numbers keep their leading zeros.
void writeFields(Worksheet &sheet, const TOraQuery &query, int row, bool bold)
{
    for (int field = 0; field < query.fieldCount(); ++field) {
        CellRange cell = sheet.cells(row, field + 2);
        cell.setNumberFormat(textFormat);
        cell.setValue(TOraQuery::displayText(query.fieldValue(field)));
        if (bold)
            cell.setFontBold(true);
    }
}

} // namespace

ReportBuilder::ReportBuilder(TOraSession &session, SpreadsheetApplication &spreadsheet)
    : m_session(session)
    , m_spreadsheet(spreadsheet)
{
}

ReportBuilder::Outcome ReportBuilder::build(int number, const ReportCriteria &criteria)
{
    m_statements = {};
    m_rowCount = 0;
    const ReportDefinition definition(number);
    if (!definition.isValid())
        return Outcome::NoReport;

    const ReportLayout layout = definition.layout(criteria);
    Workbook &workbook = m_spreadsheet.workbooks().add(Office::WorkbookWithOneSheet);
    Worksheet &sheet = workbook.worksheets(1);
    m_spreadsheet.setDisplayAlerts(false);
    sheet.pageSetup().setOrientation(layout.orientation);

    m_statements = definition.statements(criteria);
    TOraQuery reportQuery(&m_session); // RepQuery
    reportQuery.setFetchAll(true);
    reportQuery.setSql(m_statements.query);
    reportQuery.open();
    m_rowCount = reportQuery.recordCount();
    if (m_rowCount == 0) {
        m_spreadsheet.workbooks().close();
        m_spreadsheet.quit();
        return Outcome::NoData;
    }

    TOraQuery totalsQuery(&m_session); // RepSumm
    totalsQuery.setFetchAll(true);
    if (!m_statements.totals.isEmpty()) {
        totalsQuery.setSql(m_statements.totals);
        totalsQuery.open();
    }

    sheet.setName(sheetName);
    if (layout.columnCount() == 0)
        return Outcome::NoLayout;
    writeHeader(sheet, layout);
    writeTitle(sheet, layout);
    setUpPage(sheet, m_rowCount);

    int row = headerRow + 1;
    int runningNumber = 1;
    for (reportQuery.first(); !reportQuery.eof(); reportQuery.next(), ++row, ++runningNumber) {
        sheet.cells(row, 1).setValue(runningNumber);
        writeFields(sheet, reportQuery, row, false);
        sheet.range(rowRange(layout, row)).setBordersLineStyle(Office::LineStyleContinuous);
    }
    if (totalsQuery.isOpen()) {
        totalsQuery.first();
        if (!totalsQuery.eof()) {
            sheet.cells(row, 1).setValue(runningNumber);
            writeFields(sheet, totalsQuery, row, true);
            sheet.range(rowRange(layout, row)).setBordersLineStyle(Office::LineStyleContinuous);
        }
        totalsQuery.close();
    }
    return Outcome::Built;
}

void ReportBuilder::writeHeader(Worksheet &sheet, const ReportLayout &layout)
{
    for (int i = 0; i < layout.columnCount(); ++i) {
        const int column = i + 1;
        CellRange header = sheet.cells(headerRow, column);
        header.setValue(layout.headers.at(i));
        header.setInteriorColorIndex(Office::ColorIndexGray25);

        CellRange whole = sheet.columns(column);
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
    CellRange headers = sheet.range(rowRange(layout, headerRow));
    // Centring drops the indent of the columns' left and right alignment, as
    // the spreadsheet program does; a file would keep centre and indent apart.
    headers.setIndentLevel(0);
    headers.setHorizontalAlignment(Office::AlignCenter);
    headers.setBordersLineStyle(Office::LineStyleContinuous);
}

void ReportBuilder::writeTitle(Worksheet &sheet, const ReportLayout &layout)
{
    sheet.cells(titleRow, 1).setHorizontalAlignment(Office::AlignCenter);
    sheet.range(rowRange(layout, titleRow)).setMergeCells(true);
    CellRange title = sheet.cells(titleRow, 1);
    title.setValue(layout.title);
    title.setFontBold(true);
    title.setFontSize(12);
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
    page.setZoom(false);
    page.setFitToPagesWide(1);
    page.setFitToPagesTall(rows / rowsPerPage + 1);
    page.setPrintTitleRows(QStringLiteral("1:%1").arg(headerRow));
}
