/*
 * Runs one workbook through the spreadsheet layer twice and compares the passes: once with every
 * sheet held in memory, once with every sheet streamed from its package. probe opens the file,
 * reads the text of the first 40 rows by 14 columns, writes a mark into column 12, saves a copy,
 * reopens that copy and checks the mark. run switches OpenedSheet's process-wide held-part limit
 * between the two passes and puts the earlier value back afterwards. runBytes turns raw input into
 * the file that run reads, building a package around inputs that start with '<'.
 */
#include "workbookprobe.h"

#include "officeerror.h"
#include "openedsheet.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <cstring>
#include <limits>

namespace WorkbookProbe {

namespace {

// Reads the first cells into cells, marks two and saves a copy: "ok", or why not.
QString probe(const QString &filePath, const QString &scratchFolder, QStringList *cells)
{
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    try {
        Workbook &workbook = application.workbooks().open(filePath, false);
        Worksheet &sheet = workbook.worksheets(1);
        for (int row = 1; row <= 40; ++row) {
            for (int column = 1; column <= 14; ++column)
                cells->append(sheet.cellText(row, column));
        }
        // Row 2 gets a text mark and row 3 an empty one, so the save writes both a value and an
        // emptied cell; only the text mark is checked after reopening.
        sheet.setCells(2, 12, QStringLiteral("good"));
        sheet.setCells(3, 12, QString());
        const QString copy = QDir(scratchFolder).filePath(QStringLiteral("probe-saved.xlsx"));
        // The copy has a fixed name in the scratch folder, so each probe overwrites the one
        // before; the open workbooks are closed before the copy is opened.
        workbook.saveAs(copy);
        application.workbooks().close();
        Workbook &again = application.workbooks().open(copy, false);
        if (again.worksheets(1).cellText(2, 12) != QLatin1String("good"))
            return QStringLiteral("the mark did not survive saving");
        // The reopened copy's first cell joins the collected cells, so the two passes must agree
        // on what they saved as well as on what they read.
        cells->append(again.worksheets(1).cellText(1, 1));
        application.quit();
        return QStringLiteral("ok");
    } catch (const OfficeError &error) {
        // Quitting on the error path as well as on success leaves the application ended whichever
        // way probe returns.
        application.quit();
        return error.message();
    }
}

} // namespace

QString run(const QString &filePath, const QString &scratchFolder)
{
    // A sheet held in memory and one read from its package as it is needed
    // must read and save alike, or both be refused.
    const qint64 held = OpenedSheet::largestHeldPart();
    QStringList heldCells;
    QStringList streamedCells;
    // A limit at the qint64 maximum lets every sheet be held in memory; at -1 no part is small
    // enough to hold, so the second pass streams every sheet.
    OpenedSheet::setLargestHeldPart(std::numeric_limits<qint64>::max());
    const QString heldResult = probe(filePath, scratchFolder, &heldCells);
    OpenedSheet::setLargestHeldPart(-1);
    const QString streamedResult = probe(filePath, scratchFolder, &streamedCells);
    // The limit is shared state for the whole process, so later readers get back whatever limit
    // was in force before run.
    OpenedSheet::setLargestHeldPart(held);
    // A damaged file may be refused for another of its faults when read as it
    // streams (its XML before its checksum): both refusing is agreement.
    const bool heldOk = heldResult == QLatin1String("ok");
    const bool streamedOk = streamedResult == QLatin1String("ok");
    // Cells are compared only when both passes succeed: both "ok" with one cell differing is a
    // difference, while two different error messages count as agreement.
    if (heldOk != streamedOk || (heldOk && heldCells != streamedCells))
        return QStringLiteral("held and streamed sheets differ: \"%1\" / \"%2\"")
            .arg(heldResult, streamedResult);
    // On agreement the held pass speaks for both, so its error text is the one reported.
    return heldResult;
}

namespace {

// The parts around a sheet, for inputs that are a sheet's XML alone: mutations
// of a zip rarely get past its checksums to the XML behind them.
const char *const packageParts[][2] = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
     "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
     "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
     "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
     "</Relationships>"},
    {"xl/workbook.xml",
     "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
     "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
     "relationships\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
     "</workbook>"},
    {"xl/_rels/workbook.xml.rels",
     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
     "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
     "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
     "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
     "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
    {"xl/sharedStrings.xml",
     "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
     "main\"><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
};

// Writes the fixed parts plus the input as xl/worksheets/sheet1.xml into a new zip at path,
// replacing any file there. The buffer sources are created with freep 0, so libzip does not free
// them, and they are read only when the archive is written.
bool writeSheetPackage(const QString &path, const QByteArray &sheet)
{
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &part : packageParts) {
        zip_source_t *source = zip_source_buffer(archive, part[1], std::strlen(part[1]), 0);
        zip_file_add(archive, part[0], source, ZIP_FL_OVERWRITE);
    }
    zip_source_t *source =
        zip_source_buffer(archive, sheet.constData(), zip_uint64_t(sheet.size()), 0);
    zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE);
    // libzip writes the archive at zip_close, so its result is what tells whether the file was
    // written.
    return zip_close(archive) == 0;
}

} // namespace

QString runBytes(const QByteArray &bytes, const QString &scratchFolder)
{
    const QString path = QDir(scratchFolder).filePath(QStringLiteral("probe-input.xlsx"));
    // Only the first byte decides: input beginning with '<' is packaged as a sheet's XML, and
    // anything else is written to the file as it stands.
    if (bytes.startsWith('<')) {
        if (!writeSheetPackage(path, bytes))
            return QStringLiteral("cannot write %1").arg(path);
        return run(path, scratchFolder);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1").arg(path);
    file.write(bytes);
    file.close();
    return run(path, scratchFolder);
}

} // namespace WorkbookProbe
