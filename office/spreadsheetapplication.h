#pragma once

#include "filelauncher.h"
#include "workbooks.h"
#include "xlsconverter.h"

#include <QString>

#include <memory>

class Workbook;

// What setVisible(true) did with the active workbook.
struct ShownWorkbook
{
    QString filePath;        // where the workbook is; always set
    bool hasHandler = false; // the desktop knows a program for .xlsx
    bool opened = false;     // that program was started on the file
};

// The spreadsheet program as the reports and the import drive it: workbooks
// written and read as .xlsx files, never a window and never a question.
// Errors are OfficeError with a Russian text naming the file.
//
// Showing a new workbook (setVisible(true)) saves it as a uniquely named
// .xlsx in the reports folder and opens it with the desktop's program for
// .xlsx, since there is no spreadsheet window of our own to show it in.
class SpreadsheetApplication
{
public:
    SpreadsheetApplication();
    ~SpreadsheetApplication();
    SpreadsheetApplication(const SpreadsheetApplication &) = delete;
    SpreadsheetApplication &operator=(const SpreadsheetApplication &) = delete;

    Workbooks &workbooks() { return m_workbooks; }

    // With alerts off, closing discards unsaved workbooks without a question.
    void setDisplayAlerts(bool displayAlerts) { m_displayAlerts = displayAlerts; }
    bool displayAlerts() const { return m_displayAlerts; }

    // The workbook last added or opened that is still open; throws
    // OfficeError when none is.
    Workbook &activeWorkbook();

    // true: saves the active workbook (a new one into the reports folder
    // under a unique name, an opened one in place when changed) and opens it
    // with the desktop's program when there is one. false: nothing to do.
    ShownWorkbook setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // The folder new workbooks are saved into when shown; created when
    // missing. Empty means defaultReportsFolder().
    void setReportsFolder(const QString &folder) { m_reportsFolder = folder; }
    QString reportsFolder() const;
    // Where setVisible(true) would save a new workbook whose first sheet is
    // named sheetName: that name and the time, in the reports folder
    // (created when missing), with a counter when the name is taken. For a
    // workbook written by rows, which needs its file from the start.
    QString newReportPath(const QString &sheetName);
    // The user's documents folder, subfolder "zivede".
    static QString defaultReportsFolder();

    // Closes every workbook as Workbooks::close() does; the application can
    // be used again afterwards, as a new one.
    void quit();

    // Stand-ins for the desktop and LibreOffice (tests, other setups).
    void setFileLauncher(std::unique_ptr<FileLauncher> launcher);
    XlsConverter &xlsConverter() { return m_converter; }

private:
    Workbooks m_workbooks;
    std::unique_ptr<FileLauncher> m_launcher;
    XlsConverter m_converter;
    QString m_reportsFolder;
    bool m_displayAlerts = true;
    bool m_visible = false;
};
