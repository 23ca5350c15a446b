#pragma once

#include "workbooks.h"

#include <QString>

#include <memory>

class SpreadsheetApplication;
class Worksheet;

// The register workbook as the import reads and marks it: the first worksheet
// of an .xlsx, or of the .xlsx copy the spreadsheet layer makes of an .xls.
// Closed without saving when it goes; errors are OfficeError naming the file.
class ImportWorkbook
{
public:
    explicit ImportWorkbook(const QString &filePath,
                            Workbooks::ExistingCopy existingCopy = Workbooks::ExistingCopy::Refuse);
    ~ImportWorkbook();
    ImportWorkbook(const ImportWorkbook &) = delete;
    ImportWorkbook &operator=(const ImportWorkbook &) = delete;

    // An .xls whose .xlsx copy is already there: opening it replaces the copy.
    static bool wouldReplaceCopy(const QString &filePath);
    static QString copyPath(const QString &filePath);

    // The cell's text as the general value-to-text conversion gives it.
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    // A formula the file holds no result of: its text reads as empty.
    bool isFormulaWithoutValue(int row, int column) const;
    // The last row holding anything; for the progress of a scan.
    int lastRow() const;
    // Saves in place: the file itself, or the .xlsx copy of an .xls.
    void save();
    // The file read and saved (the copy for an .xls).
    QString fileName() const;

private:
    std::unique_ptr<SpreadsheetApplication> m_application;
    Worksheet *m_sheet = nullptr;
};
