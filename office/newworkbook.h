#pragma once

#include "workbookbackend.h"

#include <memory>

class NewSheet;

// A workbook made by Workbooks::add: one sheet in memory, written whole by
// libxlsxwriter each time it is saved.
class NewWorkbook : public WorkbookBackend
{
public:
    NewWorkbook();
    ~NewWorkbook() override;

    int sheetCount() const override { return 1; }
    Worksheet &sheet(int index) override;
    void saveTo(const QString &filePath) override;
    bool isNew() const override { return true; }
    bool isDirty() const override;
    void markSaved() override;

private:
    NewSheet *m_sheet; // owned by m_worksheet
    std::unique_ptr<Worksheet> m_worksheet;
};
