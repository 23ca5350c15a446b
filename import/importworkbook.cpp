/*
 * Owns one spreadsheet application for a single register workbook and forwards cell reads and
 * writes to that workbook's first worksheet. The sheet pointer is taken once, in the constructor.
 * save and fileName instead go through the application's active workbook, which is the one the
 * constructor opened.
 */
#include "importworkbook.h"

#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QFileInfo>

ImportWorkbook::ImportWorkbook(const QString &filePath, Workbooks::ExistingCopy existingCopy)
    : m_application(std::make_unique<SpreadsheetApplication>())
{
    // Alerts go off before the open, so no dialog stops the open or the quit in the destructor.
    m_application->setDisplayAlerts(false);
    Workbook &workbook = m_application->workbooks().open(filePath, false, existingCopy);
    m_sheet = &workbook.worksheets(1);
}

ImportWorkbook::~ImportWorkbook()
{
    // Closing with alerts off never throws for unsaved changes; anything
    // else going wrong at the close must not hide the action's own outcome.
    try {
        m_application->quit();
    } catch (...) {
    }
}

bool ImportWorkbook::wouldReplaceCopy(const QString &filePath)
{
    // The suffix test ignores case, so "XLS" counts but "xlsx" does not.
    return QFileInfo(filePath).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 &&
           QFileInfo::exists(copyPath(filePath));
}

QString ImportWorkbook::copyPath(const QString &filePath)
{
    return Workbooks::convertedCopyPath(filePath);
}

QString ImportWorkbook::cellText(int row, int column) const
{
    return m_sheet->cellText(row, column);
}

void ImportWorkbook::setCellText(int row, int column, const QString &text)
{
    // An empty text is written as an empty QVariant, not as an empty string.
    m_sheet->setCells(row, column, text.isEmpty() ? QVariant() : QVariant(text));
}

bool ImportWorkbook::isFormulaWithoutValue(int row, int column) const
{
    return m_sheet->isFormulaWithoutValue(row, column);
}

int ImportWorkbook::lastRow() const
{
    return m_sheet->lastRow();
}

void ImportWorkbook::save()
{
    m_application->activeWorkbook().save();
}

QString ImportWorkbook::fileName() const
{
    return m_application->activeWorkbook().fileName();
}
