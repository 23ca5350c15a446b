#pragma once

#include "reportdefinition.h"

#include <QString>

class SpreadsheetApplication;
class TOraSession;
class Worksheet;

// Builds one report into a new workbook of the spreadsheet: fills the
// report's statements with the criteria, runs them on the session and writes
// the titled, bordered table with its print setup. Neither shows nor saves
// the workbook: the window shows it, the command line saves it. Database
// and spreadsheet failures are thrown (DbError, OfficeError).
class ReportBuilder
{
public:
    enum class Outcome {
        Built,    // the spreadsheet's active workbook holds the report
        NoReport, // no report of that number: nothing ran, no workbook made
        NoData,   // the query found no rows; the workbook was thrown away
        NoLayout, // the report has no columns; nothing to write
    };

    static const QString noDataMessage; // "Нет данных для вывода в отчет"
    static const QString noLayoutMessage; // "Неправильные параметры отчета в коде программы"
    static const QString noReportMessage;
    static const QString sheetName; // "Отчет ZI_vede"
    static constexpr int titleRow = 2;
    static constexpr int headerRow = 4;
    // The print layout counts this many rows to a page, when it sets the
    // number of pages tall.
    static constexpr int rowsPerPage = 25;

    ReportBuilder(TOraSession &session, SpreadsheetApplication &spreadsheet);

    Outcome build(int number, const ReportCriteria &criteria);

    // The statements of the last build, as they ran.
    const ReportStatements &statements() const { return m_statements; }
    // Data rows written by the last build.
    int rowCount() const { return m_rowCount; }

private:
    void writeHeader(Worksheet &sheet, const ReportLayout &layout);
    void writeTitle(Worksheet &sheet, const ReportLayout &layout);
    void setUpPage(Worksheet &sheet, int rows);

    TOraSession &m_session;
    SpreadsheetApplication &m_spreadsheet;
    ReportStatements m_statements;
    int m_rowCount = 0;
};
