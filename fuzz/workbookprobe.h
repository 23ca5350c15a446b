#pragma once

#include <QByteArray>
#include <QString>

// Runs one file through everything the import does to a workbook: open, read
// the first rows as text, mark column 12, save under another name, read that
// back. A hostile file must end in an OfficeError, never in a crash.
namespace WorkbookProbe {

// What happened, for the regression test's messages: "ok" or the error text.
QString run(const QString &filePath, const QString &scratchFolder);
// The same on bytes, written to a file in scratchFolder first; bytes that
// start with "<" are taken as the first sheet's XML and packaged.
QString runBytes(const QByteArray &bytes, const QString &scratchFolder);

} // namespace WorkbookProbe
