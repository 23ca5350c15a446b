#pragma once

#include <QString>

#include <functional>

class ImportJournals;
class ImportWorkbook;

// What a check found: whether the header was accepted, the data rows scanned
// and how many of them were marked as loadable, and the file the marks are in
// (for an .xls, its .xlsx copy), which the load reads.
struct CheckResult
{
    bool headerAccepted = false;
    int allCount = 0;
    int goodCount = 0;
    QString markedFile;
};

// The check of a register workbook: the header row compared exactly, then
// every data row down to the first empty one tested, its defects written to
// the check journal and "good" or an empty text written into its column 12;
// the workbook is saved in place. A refused header changes nothing anywhere.
// A formula cell whose result the file does not hold is a defect of its row:
// its value is unknown, never taken as empty.
class WorkbookCheck
{
public:
    static constexpr char16_t refusedHeaderText[] = u"Неверная структура файла. Файл отклонен.";

    explicit WorkbookCheck(const ImportJournals &journals);

    // Called with 0 to 100 as the rows go.
    void setProgress(std::function<void(int percent)> progress)
    {
        m_progress = std::move(progress);
    }

    // Opens filePath (see ImportWorkbook), checks and saves it. Throws
    // OfficeError and IoError; the journal is emptied before any mark is made.
    CheckResult run(const QString &filePath, bool replaceCopy = false);
    // The check on a workbook already open; displayName is the path the
    // journal names.
    CheckResult run(ImportWorkbook &workbook, const QString &displayName);

private:
    const ImportJournals &m_journals;
    std::function<void(int)> m_progress;
};
