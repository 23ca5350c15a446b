#pragma once

#include <QString>

#include <memory>

class NewSheet;

// Writes a new workbook of one sheet with libxlsxwriter, row by row in the
// library's constant-memory mode: rows go to the file in order, the page
// set-up when it is finished. Nothing is written to filePath before
// finish(); shownPath names the file in errors. Throws OfficeError.
class XlsxWriter
{
public:
    XlsxWriter(const NewSheet &sheet, const QString &filePath, const QString &shownPath);
    // Unfinished, it writes nothing and lets go of what the library holds.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // The sheet's rows firstRow to lastRow, each after the rows already
    // written; the columns go before the first.
    void writeRows(int firstRow, int lastRow);
    // The page set-up, then the package to filePath.
    void finish();

private:
    class Writer;
    std::unique_ptr<Writer> m_writer;
};

namespace XlsxExport {

// Writes the whole sheet to filePath.
void write(const NewSheet &sheet, const QString &filePath, const QString &shownPath);

} // namespace XlsxExport
