#pragma once

#include <QString>

class NewSheet;

// Writes a new workbook of one sheet with libxlsxwriter, row by row in the
// library's constant-memory mode.
namespace XlsxExport {

// Writes sheet to filePath; shownPath names the file in errors. Throws OfficeError.
void write(const NewSheet &sheet, const QString &filePath, const QString &shownPath);

} // namespace XlsxExport
