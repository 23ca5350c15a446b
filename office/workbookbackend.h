#pragma once

#include <QString>

class Worksheet;

// What lies behind a Workbook: a new one written from memory, or an opened
// package patched in place.
class WorkbookBackend
{
public:
    virtual ~WorkbookBackend() = default;

    virtual int sheetCount() const = 0;
    virtual Worksheet &sheet(int index) = 0; // 1-based, checked by the caller
    // Writes the whole workbook to filePath, atomically.
    virtual void saveTo(const QString &filePath) = 0;
    virtual bool isNew() const = 0;
    virtual bool isDirty() const = 0;
    virtual void markSaved() = 0;
    // Its sheet goes to the file row by row (StreamedWorkbook).
    virtual bool writesByRows() const { return false; }

    QString fileName;       // empty while a new workbook has never been saved
    QString sourceFileName; // what the caller opened
};
