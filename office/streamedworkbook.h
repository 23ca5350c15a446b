#pragma once

#include "workbookbackend.h"

#include <memory>

class NewSheet;
class QTemporaryFile;
class XlsxWriter;

// A workbook made by Workbooks::addStreamed: one sheet written to its file
// row by row, so that a sheet of any length takes the memory of a few rows.
// Its rows go to a temporary file beside the target as the sheet completes
// them (Worksheet::completeRows); saving writes the rest and the page set-up
// and puts the file in place. Dropped unsaved, it leaves no file behind.
class StreamedWorkbook : public WorkbookBackend
{
public:
    // Throws OfficeError naming filePath when it cannot be written.
    explicit StreamedWorkbook(const QString &filePath);
    ~StreamedWorkbook() override;

    int sheetCount() const override { return 1; }
    Worksheet &sheet(int index) override;
    // Only to the file given when it was made: the rows already written
    // cannot go anywhere else.
    void saveTo(const QString &filePath) override;
    bool isNew() const override { return true; }
    bool isDirty() const override { return !m_finished; }
    void markSaved() override {}
    bool writesByRows() const override { return true; }

private:
    NewSheet *m_sheet; // owned by m_worksheet
    std::unique_ptr<Worksheet> m_worksheet;
    std::unique_ptr<QTemporaryFile> m_temporary;
    std::unique_ptr<XlsxWriter> m_writer;
    bool m_finished = false;
};
