#pragma once

#include "workbookbackend.h"

#include <memory>

class OpenedSheet;

// A workbook opened from an .xlsx file. Its first sheet is found through the
// package's relationships and read whole when it is opened; saving replaces
// that sheet's part in a copy of the file, leaving every other part as it
// was stored.
class OpenedWorkbook : public WorkbookBackend
{
public:
    // Throws OfficeError naming the file when it is not a readable workbook.
    explicit OpenedWorkbook(const QString &filePath);
    ~OpenedWorkbook() override;

    int sheetCount() const override { return 1; }
    Worksheet &sheet(int index) override;
    void saveTo(const QString &filePath) override;
    bool isNew() const override { return false; }
    bool isDirty() const override;
    void markSaved() override;

private:
    QString m_sheetEntry;
    OpenedSheet *m_sheet = nullptr; // owned by m_worksheet
    std::unique_ptr<Worksheet> m_worksheet;
};
