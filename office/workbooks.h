#pragma once

#include <QString>

#include <memory>
#include <vector>

class SpreadsheetApplication;
class Workbook;

// The application's open workbooks. References returned by add() and open()
// stay valid until close() or the application's quit().
class Workbooks
{
public:
    // What open() does when an .xls is given and its .xlsx copy (same name,
    // extension .xlsx) already exists.
    enum class ExistingCopy {
        Refuse,  // throw OfficeError naming the copy; nothing is written
        Replace, // the caller agreed: convert again over it
    };

    explicit Workbooks(SpreadsheetApplication &application);
    ~Workbooks();
    Workbooks(const Workbooks &) = delete;
    Workbooks &operator=(const Workbooks &) = delete;

    // A new workbook with one empty sheet named "Лист1". Only
    // Office::WorkbookWithOneSheet (-4167) is accepted as template.
    Workbook &add(int templ = -4167);
    // A new workbook of one empty sheet written to filePath row by row (see
    // Workbook::writesByRows): for sheets too long to keep in memory. The
    // file appears when it is saved; closed unsaved, it leaves none. Throws
    // OfficeError naming filePath when it cannot be written there.
    Workbook &addStreamed(const QString &filePath);

    // Opens an existing .xlsx, or an .xls through its .xlsx copy made by
    // LibreOffice beside it (the .xls is never changed). Links are never
    // updated, whatever updateLinks says. Throws OfficeError naming the file
    // when it is not a readable workbook.
    Workbook &open(const QString &filePath, bool updateLinks = false,
                   ExistingCopy existingCopy = ExistingCopy::Refuse);

    // Closes every workbook. With alerts off unsaved changes are discarded;
    // with alerts on a workbook with unsaved changes makes it throw
    // OfficeError (nothing can ask the user here) and everything stays open.
    void close();

    int count() const { return int(m_workbooks.size()); }
    // 1-based, in the order they were added or opened.
    Workbook &item(int index);

    // Where open() puts the .xlsx copy of an .xls.
    static QString convertedCopyPath(const QString &xlsPath);

private:
    friend class SpreadsheetApplication;
    Workbook *last() const;

    SpreadsheetApplication &m_application;
    std::vector<std::unique_ptr<Workbook>> m_workbooks;
};
