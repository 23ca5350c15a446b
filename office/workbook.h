#pragma once

#include <QString>

#include <memory>

class Worksheet;
class WorkbookBackend;

// A workbook: either new (made by Workbooks::add, written as .xlsx when
// saved), new and written row by row to its file (Workbooks::addStreamed),
// or opened from an .xlsx file (changed cell values are patched into the file
// when saved; everything else in it stays as it was).
class Workbook
{
public:
    explicit Workbook(std::unique_ptr<WorkbookBackend> backend);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // WorkSheets(index), 1-based by position. Throws OfficeError when there
    // is no such sheet; a new workbook has one.
    Worksheet &worksheets(int index);

    // Writes the workbook under its own name, without a question. Written to
    // a temporary file in the same folder first and renamed over the old one,
    // so a failure leaves the old file as it was; its permissions are kept.
    // A new workbook that has no name yet throws OfficeError: use saveAs().
    void save();
    // Writes the workbook to filePath (an .xlsx) and takes that as its name.
    void saveAs(const QString &filePath);

    // The file's full path; empty for a new workbook never saved. For an
    // .xls that was opened, the .xlsx copy the layer works on.
    QString fileName() const;
    // The file the caller opened (the .xls itself for a converted one).
    QString sourceFileName() const;
    bool isNew() const;
    // Written to its file row by row (Workbooks::addStreamed): rows the
    // sheet has completed (Worksheet::completeRows) are in the file and no
    // longer in memory; changing them throws OfficeError. Its file name is
    // set from the start, and it can be saved only under it.
    bool writesByRows() const;
    // No change since it was made, opened or saved.
    bool isSaved() const;

    WorkbookBackend &backend() { return *m_backend; }

private:
    std::unique_ptr<WorkbookBackend> m_backend;
};
