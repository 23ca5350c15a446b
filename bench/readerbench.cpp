// Figures for the workbook reader under the import's check: the peak memory
// and the time of checking workbooks made to exhaust a reader (one shared
// string of hundreds of megabytes that many cells point at, one huge inline
// cell, millions of shared strings), a million short rows and a large
// register workbook. Each
// check runs in a child process of its own, so its peak is its own.
#include "importerror.h"
#include "importjournals.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "workbookcheck.h"
#include "worksheet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds workbooks that strain the import's reader and measures the import's check on each. The
// make functions either assemble a minimal package by hand with libzip or, for the register, write
// through the spreadsheet layer. measure forks, runs WorkbookCheck in the child and collects the
// child's own peak resident size and CPU time through wait4. main reads the sizes from options; a
// run lambda filters by --case, makes the file, measures it and deletes it before the next case,
// so one large file at a time is on disk. The cases run in a fixed order.
const char *const header[] = {"FAM",   "NAM",  "FAT", "TERR", "KAB", "DTYP",
                              "MODEL", "INUM", "CPU", "RAM",  "HDD"};

const QByteArray packageHead =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
    "2006/main\"><sheetData>";

// Row 1 uses inline strings, so the header needs no entries in the shared strings table; 'A' + c
// stays a single letter for the eleven columns A1 to K1.
QByteArray headerRow()
{
    QByteArray row = "<row r=\"1\">";
    for (int c = 0; c < 11; ++c)
        row += QByteArray("<c r=\"") + char('A' + c) + "1\" t=\"inlineStr\"><is><t>" + header[c] +
               "</t></is></c>";
    return row + "</row>";
}

// A package of the parts the reader needs, with the sheet's rows and the
// shared strings' items given.
bool writePackage(const QString &path, const QByteArray &rows, const QByteArray &strings)
{
    // Six parts: content types, package relationships, a workbook with one sheet, its
    // relationships to sheet1.xml and sharedStrings.xml, the sheet and the strings table. rows and
    // strings are placed inside sheetData and sst as given, so callers pass well-formed fragments.
    const QByteArray parts[][2] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
         "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
         "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
         "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
         "schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
         "schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", packageHead + headerRow() + rows + "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"http://"
                                 "schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                     strings + "</sst>"},
    };
    int error = 0;
    // ZIP_TRUNCATE replaces any existing archive at path.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &part : parts) {
        // With freep 0 libzip neither copies nor frees the buffer, so the data must stay valid
        // until zip_close; parts lives until the function returns.
        zip_source_t *source =
            zip_source_buffer(archive, part[1].constData(), zip_uint64_t(part[1].size()), 0);
        // A source not yet taken by the archive is freed by the caller, and the archive is
        // discarded without being written.
        if (!source || zip_file_add(archive, part[0].constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes the archive only in zip_close, so its result decides success.
    return zip_close(archive) == 0;
}

bool oneHugeSharedString(const QString &path, int megabytes)
{
    // All 11 cells of row 2 point at shared string 0, a single item of megabytes MiB of "x": 250
    // gives 262 144 000 bytes.
    QByteArray row = "<row r=\"2\">";
    for (int c = 0; c < 11; ++c)
        row += QByteArray("<c r=\"") + char('A' + c) + "2\" t=\"s\"><v>0</v></c>";
    return writePackage(path, row + "</row>",
                        "<si><t>" + QByteArray(qsizetype(megabytes) << 20, 'x') + "</t></si>");
}

bool oneHugeInlineCell(const QString &path, int megabytes)
{
    // A single inline-string cell A2 of megabytes MiB, with an empty shared strings table.
    return writePackage(path,
                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" +
                            QByteArray(qsizetype(megabytes) << 20, 'x') + "</t></is></c></row>",
                        {});
}

bool manySharedStrings(const QString &path, int count)
{
    // Items are the decimal numbers 0 to count - 1, about 23 bytes each; the sheet holds only the
    // header row, so the cost lies in the table alone.
    QByteArray strings;
    for (int i = 0; i < count; ++i)
        strings += "<si><t>" + QByteArray::number(i) + "</t></si>";
    return writePackage(path, {}, strings);
}

// A register of rows short rows, its texts in a small shared strings table:
// the most rows a sheet part within the reader's limits holds.
bool thinRows(const QString &path, int rows)
{
    QByteArray strings;
    for (int i = 0; i < 100; ++i)
        strings += "<si><t>T" + QByteArray::number(i) + "</t></si>";
    QByteArray sheet;
    // Reserves an estimate of 200 bytes a row up front so the buffer is not regrown row after row.
    sheet.reserve(qsizetype(rows) * 200);
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray number = QByteArray::number(r);
        sheet += "<row r=\"" + number + "\">";
        // Surname, name, site, room, type and model: a loadable row.
        for (const char column : {'A', 'B', 'D', 'E', 'F', 'G'})
            sheet += QByteArray("<c r=\"") + column + number + "\" t=\"s\"><v>" +
                     QByteArray::number((r + column) % 100) + "</v></c>";
        sheet += "</row>";
    }
    return writePackage(path, sheet, strings);
}

// As much as a workbook may make the reader keep: a sheet part near the
// package's limit for a part (256 MB) and a shared strings table near its
// budget, in a file well under 100 MB.
bool largestParts(const QString &path)
{
    // 3 500 000 items of a word and eight digits; i * 7919 is computed as qint64 because at the
    // top it reaches about 2.77e10, beyond int, and modulo 100 000 000 keeps eight digits.
    constexpr int stringCount = 3500000;
    QByteArray strings;
    strings.reserve(qsizetype(stringCount) * 40);
    for (int i = 0; i < stringCount; ++i)
        strings += "<si><t>Значение " +
                   QByteArray::number(qint64(i) * 7919 % 100000000).rightJustified(8, '0') +
                   "</t></si>";
    QByteArray sheet;
    // 250 MiB, under the 256 MB named above; the extra 4 KiB reserved lets the last row be
    // appended without regrowth.
    constexpr qsizetype sheetSize = 250ll << 20;
    sheet.reserve(sheetSize + 4096);
    // Rows are added until the part passes 250 MiB minus 1 KiB; one row of eleven cells is under 1
    // KiB, so the part stays within the reserve.
    for (int r = 2; sheet.size() < sheetSize - 1024; ++r) {
        const QByteArray number = QByteArray::number(r);
        sheet += "<row r=\"" + number + "\">";
        for (int c = 0; c < 11; ++c)
            sheet += QByteArray("<c r=\"") + char('A' + c) + number + "\" t=\"s\"><v>" +
                     QByteArray::number((qint64(r) * 11 + c) % stringCount) + "</v></c>";
        sheet += "</row>";
    }
    return writePackage(path, sheet, strings);
}

// A register of rows devices, written through the spreadsheet layer.
bool registerWorkbook(const QString &path, int rows)
{
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().add();
    Worksheet &sheet = workbook.worksheets(1);
    for (int c = 0; c < 11; ++c)
        sheet.setCells(1, c + 1, QString::fromLatin1(header[c]));
    static const char *const types[] = {"SB", "MON", "PRT", "UPS"};
    for (int r = 2; r <= rows + 1; ++r) {
        // Four consecutive rows share a person: rows 4 to 7 give person 1, rows 2 and 3 give 0.
        const int person = r / 4;
        const QStringList texts = {QStringLiteral("ФАМИЛИЯ%1").arg(person),
                                   QStringLiteral("ИМЯ%1").arg(person % 300),
                                   QStringLiteral("ОТЧЕСТВО"),
                                   QStringLiteral("ОТДЕЛ %1").arg(person % 50),
                                   QString::number(100 + person % 40),
                                   QString::fromLatin1(types[r % 4]),
                                   QStringLiteral("МОДЕЛЬ %1").arg(r % 97),
                                   QStringLiteral("INV-%1").arg(r, 7, 10, QLatin1Char('0'))};
        for (int c = 0; c < texts.size(); ++c)
            sheet.setCells(r, c + 1, texts.at(c));
    }
    workbook.saveAs(path);
    application.quit();
    // Success is judged by the file existing after save.
    return QFile::exists(path);
}

// Checks path in a child process; prints its peak memory, time and outcome.
void measure(const char *what, const QString &path, const QString &journals)
{
    // Size is taken in the parent; stdout is flushed before the fork so buffered text is not
    // printed a second time by the child.
    const qint64 size = QFileInfo(path).size();
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    // The child ends with _exit, which skips exit handlers and stdio flushing, hence the explicit
    // fflush of its line.
    if (child == 0) {
        QString outcome;
        try {
            const CheckResult result = WorkbookCheck(ImportJournals(journals)).run(path);
            outcome = QStringLiteral("checked, %1 rows").arg(result.allCount);
        } catch (const std::exception &error) {
            // Any std::exception from the check becomes a "refused" outcome with its text.
            outcome = QStringLiteral("refused: ") + failureText(error);
        }
        std::printf("%s (%.1f MB file): %s\n", what, double(size) / (1 << 20), qPrintable(outcome));
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Wall time covers the fork and the whole child run.
    std::printf("  peak %.0f MB, %.2f s wall, %.2f s CPU\n", double(usage.ru_maxrss) / 1024.0,
                double(timer.elapsed()) / 1000.0,
                double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Peak memory and time of the import's check on hostile and large workbooks.");
    parser.addHelpOption();
    QCommandLineOption megabytesOption("megabytes", "Size of the huge string and cell.", "n",
                                       "250");
    QCommandLineOption stringsOption("strings", "Number of shared strings.", "n", "4000000");
    QCommandLineOption rowsOption("rows", "Data rows of the register workbook.", "n", "100000");
    parser.addOption(megabytesOption);
    parser.addOption(stringsOption);
    QCommandLineOption thinRowsOption("thin-rows", "Data rows of the workbook of short rows.", "n",
                                      "1000000");
    parser.addOption(rowsOption);
    parser.addOption(thinRowsOption);
    QCommandLineOption caseOption(
        "case", "Run only this case (string, cell, strings, largest, thin, register); repeatable.",
        "name");
    parser.addOption(caseOption);
    parser.process(app);
    // No --case means every case runs; each --case adds one name.
    const QStringList cases = parser.values(caseOption);
    const int megabytes = parser.value(megabytesOption).toInt();

    QTemporaryDir folder;
    const QString journals = folder.filePath(QStringLiteral("journals"));
    QDir().mkpath(journals);
    const auto run = [&](const char *what, const char *name, auto make) {
        // The case name is the file name before its first dot: "string.xlsx" matches --case
        // string.
        if (!cases.isEmpty() && !cases.contains(QString::fromLatin1(name).section(u'.', 0, 0)))
            return;
        const QString path = folder.filePath(QLatin1String(name));
        if (!make(path)) {
            std::printf("%s: could not be written\n", what);
            return;
        }
        measure(what, path, journals);
        // Each file is removed before the next case is made.
        QFile::remove(path);
    };
    run("one shared string, 11 cells", "string.xlsx",
        [&](const QString &path) { return oneHugeSharedString(path, megabytes); });
    run("one inline cell", "cell.xlsx",
        [&](const QString &path) { return oneHugeInlineCell(path, megabytes - 10); });
    run("many shared strings", "strings.xlsx", [&](const QString &path) {
        return manySharedStrings(path, parser.value(stringsOption).toInt());
    });
    // largestParts has fixed sizes and takes no option.
    run("largest sheet and strings parts", "largest.xlsx", largestParts);
    run("short rows", "thin.xlsx",
        [&](const QString &path) { return thinRows(path, parser.value(thinRowsOption).toInt()); });
    run("register workbook", "register.xlsx", [&](const QString &path) {
        return registerWorkbook(path, parser.value(rowsOption).toInt());
    });
    return 0;
}
