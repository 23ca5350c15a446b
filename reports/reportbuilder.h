#pragma once

#include "reportdefinition.h"

#include <QString>

#include <functional>

class SpreadsheetApplication;
class TOraQuery;
class TOraSession;
class Worksheet;

// Builds one report into a workbook file: fills the report's statements with
// the criteria, runs them on the session and writes the titled, bordered
// table with its print setup. The rows are read in batches and go to the
// file as they come (a workbook written by rows), so a report of any length
// takes the memory of a few rows: the title and header first, the totals and
// the page set-up at the end. Does not show the workbook: the window shows
// it. Database and spreadsheet failures are thrown (DbError, OfficeError);
// the partial file is removed then, as when the report is stopped.
class ReportBuilder
{
public:
    enum class Outcome {
        Built,    // the spreadsheet's active workbook holds the report
        NoReport, // no report of that number: nothing ran, no workbook made
        NoData,   // the query found no rows; the workbook was thrown away
        NoLayout, // the report has no columns; nothing to write
        Stopped,  // the progress said stop; the partial file was removed
    };
    // Told the data rows written so far; false stops the report.
    using Progress = std::function<bool(int rowsWritten)>;

    static const QString noDataMessage; // "Нет данных для вывода в отчет"
    static const QString noLayoutMessage; // "Неправильные параметры отчета в коде программы"
    static const QString noReportMessage;
    static const QString sheetName; // "Отчет ZI_vede"
    static constexpr int titleRow = 2;
    static constexpr int headerRow = 4;
    // The print layout counts this many rows to a page, when it sets the
    // number of pages tall.
    static constexpr int rowsPerPage = 25;
    // The most pages tall a sheet's print layout can name.
    static constexpr int maxPagesTall = 32767;
    // The pages tall for that many data rows: a page per rowsPerPage, at
    // most maxPagesTall (a report of a million rows would name 40001).
    static int pagesTall(int rows);
    // Rows read from the register per round trip.
    static constexpr int fetchRows = 1000;

    ReportBuilder(TOraSession &session, SpreadsheetApplication &spreadsheet);

    // Called after every everyRows data rows written, and once after the
    // last (before the totals).
    void setProgress(Progress progress, int everyRows = fetchRows);

    // Built: filePath holds the whole report, saved, and the spreadsheet's
    // active workbook is that workbook. Otherwise no workbook stays open and
    // no file is left.
    Outcome build(int number, const ReportCriteria &criteria, const QString &filePath);

    // The statements of the last build, as they ran.
    const ReportStatements &statements() const { return m_statements; }
    // Data rows written by the last build.
    int rowCount() const { return m_rowCount; }

private:
    Outcome writeReport(const ReportLayout &layout, const QString &filePath, TOraQuery &reportQuery,
                        TOraQuery &totalsQuery);
    void writeHeader(Worksheet &sheet, const ReportLayout &layout);
    void writeTitle(Worksheet &sheet, const ReportLayout &layout);
    void setUpPage(Worksheet &sheet, int rows);

    TOraSession &m_session;
    SpreadsheetApplication &m_spreadsheet;
    ReportStatements m_statements;
    Progress m_progress;
    int m_progressRows = fetchRows;
    int m_rowCount = 0;
};
