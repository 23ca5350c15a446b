// Figures for the spreadsheet layer: a report-shaped sheet of 100 000 rows
// written through the layer, directly with libxlsxwriter and with Python's
// XlsxWriter; then the import's read-and-mark pass over such a workbook.
#include "fastzip.h"
#include "officeconstants.h"
#include "pagesetup.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Writes the same report-shaped sheet of eleven columns A to K three ways: through the spreadsheet
// layer, with libxlsxwriter directly, and with a Python XlsxWriter script in a child process. Each
// write is timed by wall clock and by CPU time. The layer's file is then reopened, each data row
// is read and column 12 marked, and the file is saved. field gives both C++ writers the same cell
// texts, and the script repeats its formula, so the three files carry the same content. main runs
// these steps in a fixed order and prints the times, sizes, peak memory and two CPU-time ratios.
constexpr int columns = 11;

// Row and column are one-based. Column 6 holds the row number zero-padded to eight digits (row 42
// gives "00000042"); every other column gets a text naming its column and row.
QString field(int row, int column)
{
    if (column == 6)
        return QStringLiteral("%1").arg(row, 8, 10, QLatin1Char('0'));
    return QStringLiteral("ОТДЕЛ %1 СТРОКА %2").arg(column).arg(row);
}

// CPU seconds of this process, or of its finished children: on a shared
// machine the wall clock also counts what others run.
double cpuSeconds(int who = RUSAGE_SELF)
{
    // Adds user and system time, seconds and microseconds separately. RUSAGE_CHILDREN counts only
    // children that have ended and been waited for, so it is read after the child finished.
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the process's
// high-water mark so far and never goes down.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The layer's steps: header in row 4 with fill colour index 15 and borders, per-column width and
// alignment, a title merged across A2:K2, page fitting with rows 1 to 4 repeated, then the data
// from row 5 with every text cell set to text format before its value.
void writeThroughLayer(const QString &path, int rows)
{
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().add(Office::WorkbookWithOneSheet);
    Worksheet &sheet = workbook.worksheets(1);
    application.setDisplayAlerts(false);
    sheet.pageSetup().setOrientation(Office::Landscape);
    sheet.setName(QStringLiteral("Отчет ZI_vede"));
    for (int c = 1; c <= columns; ++c) {
        sheet.setCells(4, c, QStringLiteral("Заголовок %1").arg(c));
        sheet.cells(4, c).setInteriorColorIndex(15);
        CellRange column = sheet.columns(c);
        column.setColumnWidth(15);
        column.setHorizontalAlignment(Office::AlignLeft);
        column.setIndentLevel(1);
        column.setWrapText(true);
        column.setVerticalAlignment(Office::AlignCenter);
    }
    sheet.range(QStringLiteral("A4:K4")).setHorizontalAlignment(Office::AlignCenter);
    sheet.range(QStringLiteral("A4:K4")).setBordersLineStyle(1);
    sheet.cells(2, 1).setHorizontalAlignment(Office::AlignCenter);
    sheet.range(QStringLiteral("A2:K2")).setMergeCells(true);
    sheet.setCells(2, 1, QStringLiteral("Перечень средств вычислительной техники"));
    sheet.cells(2, 1).setFontBold(true);
    sheet.cells(2, 1).setFontSize(12);
    PageSetup &page = sheet.pageSetup();
    page.setZoom(false);
    page.setFitToPagesWide(1);
    // One page wide and rows / 25 + 1 pages tall: 100 000 rows give 4001 pages.
    page.setFitToPagesTall(rows / 25 + 1);
    page.setPrintTitleRows(QStringLiteral("1:4"));
    int r = 5;
    // r runs four ahead of k, so the first data row, k = 1, lands on sheet row 5 under the header.
    for (int k = 1; k <= rows; ++k, ++r) {
        sheet.setCells(r, 1, k);
        for (int c = 2; c <= columns; ++c) {
            // "@" makes the cell a text cell, so the zero-padded numbers of column 6 keep their
            // leading zeros.
            sheet.cells(r, c).setNumberFormat(QStringLiteral("@"));
            sheet.setCells(r, c, field(k, c));
        }
        sheet.range(QStringLiteral("A%1:K%1").arg(r)).setBordersLineStyle(1);
    }
    workbook.saveAs(path);
}

// What a minimal program would do with the library alone: the same cells and
// formats, written as it goes, in the same constant-memory mode and packing.
void writeDirectly(const QString &path, int rows)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter flushes each row to a temporary file once a later row
    // is started, so rows must be written in ascending order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Отчет ZI_vede");
    // columnFormat covers whole columns; number and text repeat its alignment and add a thin
    // border.
    lxw_format *columnFormat = workbook_add_format(workbook);
    format_set_align(columnFormat, LXW_ALIGN_LEFT);
    format_set_indent(columnFormat, 1);
    format_set_text_wrap(columnFormat);
    format_set_align(columnFormat, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *header = workbook_add_format(workbook);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(header);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0xC0C0C0);
    format_set_border(header, LXW_BORDER_THIN);
    lxw_format *title = workbook_add_format(workbook);
    format_set_bold(title);
    format_set_font_size(title, 12);
    format_set_align(title, LXW_ALIGN_CENTER);
    lxw_format *number = workbook_add_format(workbook);
    format_set_align(number, LXW_ALIGN_LEFT);
    format_set_indent(number, 1);
    format_set_text_wrap(number);
    format_set_align(number, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(number, LXW_BORDER_THIN);
    lxw_format *text = workbook_add_format(workbook);
    format_set_align(text, LXW_ALIGN_LEFT);
    format_set_indent(text, 1);
    format_set_text_wrap(text);
    format_set_align(text, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(text, LXW_BORDER_THIN);
    // Built-in number format 49 is the text format "@", the same one the layer and the script set.
    format_set_num_format_index(text, 49);
    // Zero-based: columns 0 to 10 are A to K, width 15 as through the layer.
    worksheet_set_column(sheet, 0, columns - 1, 15, columnFormat);
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);
    // The same fit as through the layer, one page wide and rows / 25 + 1 tall, cast to the
    // library's 16-bit page count.
    worksheet_fit_to_pages(sheet, 1, std::uint16_t(rows / 25 + 1));
    // Zero-based rows 0 to 3 are sheet rows 1 to 4, repeated on each printed page.
    worksheet_repeat_rows(sheet, 0, 3);
    worksheet_merge_range(sheet, 1, 0, 1, columns - 1, "Перечень средств вычислительной техники",
                          title);
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 3, lxw_col_t(c),
                               QStringLiteral("Заголовок %1").arg(c + 1).toUtf8().constData(),
                               header);
    for (int k = 1; k <= rows; ++k) {
        // Zero-based k + 3 is one-based k + 4, so k = 1 again lands on sheet row 5.
        const lxw_row_t r = lxw_row_t(k + 3);
        worksheet_write_number(sheet, r, 0, k, number);
        // c keeps the one-based column numbers so that field gives the same texts; c - 1 is the
        // library's zero-based column.
        for (int c = 2; c <= columns; ++c)
            worksheet_write_string(sheet, r, lxw_col_t(c - 1), field(k, c).toUtf8().constData(),
                                   text);
    }
    // Packed at the level the layer packs at, so that the two compare.
    const FastZipScope fastZip;
    // workbook_close assembles and zips the package, so the packing scope above is opened before
    // this call and is still alive during it.
    workbook_close(workbook);
}

// Repeats writeDirectly cell for cell with zero-based indices and the same field formula; it takes
// the output path and the row count as its two arguments.
const char *pythonScript = R"(
import sys, xlsxwriter
path, rows = sys.argv[1], int(sys.argv[2])
book = xlsxwriter.Workbook(path, {"constant_memory": True})
sheet = book.add_worksheet("Отчет ZI_vede")
col = book.add_format({"align": "left", "indent": 1, "text_wrap": True, "valign": "vcenter"})
header = book.add_format({"align": "center", "valign": "vcenter", "text_wrap": True,
                          "pattern": 1, "bg_color": "#C0C0C0", "border": 1})
title = book.add_format({"bold": True, "font_size": 12, "align": "center"})
number = book.add_format({"align": "left", "indent": 1, "text_wrap": True, "valign": "vcenter",
                          "border": 1})
text = book.add_format({"align": "left", "indent": 1, "text_wrap": True, "valign": "vcenter",
                        "border": 1, "num_format": "@"})
sheet.set_column(0, 10, 15, col)
sheet.set_landscape(); sheet.set_paper(9); sheet.fit_to_pages(1, rows // 25 + 1)
sheet.repeat_rows(0, 3)
sheet.merge_range(1, 0, 1, 10, "Перечень средств вычислительной техники", title)
for c in range(11):
    sheet.write_string(3, c, "Заголовок %d" % (c + 1), header)
for k in range(1, rows + 1):
    r = k + 3
    sheet.write_number(r, 0, k, number)
    for c in range(2, 12):
        value = "%08d" % k if c == 6 else "ОТДЕЛ %d СТРОКА %d" % (c, k)
        sheet.write_string(r, c - 1, value, text)
book.close()
)";

// The import's pass: read columns 1 to 11 of each row until an empty one,
// mark column 12, save in place.
int readAndMark(const QString &path, QTextStream &out)
{
    // One clock runs over open, the row pass and save; each figure is taken as a difference of its
    // readings.
    QElapsedTimer timer;
    timer.start();
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().open(path, false);
    const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
    Worksheet &sheet = workbook.worksheets(1);
    // Data starts at row 5. The pass stops at the first row whose column 1 is empty, so it needs
    // no row count.
    int row = 5;
    int marked = 0;
    for (; !sheet.cellText(row, 1).isEmpty(); ++row) {
        QString all;
        for (int c = 1; c <= columns; ++c)
            all += sheet.cellText(row, c);
        // Column 1 is not empty inside the loop, so all is never empty and every row scanned is
        // marked "good"; marked counts them.
        const bool good = !all.isEmpty();
        sheet.setCells(row, 12, good ? QStringLiteral("good") : QString());
        marked += good;
    }
    // The marking time is the clock reading minus the opening time; the save time printed below is
    // what remains after both.
    const double markSeconds = double(timer.nsecsElapsed()) / 1e9 - openSeconds;
    application.activeWorkbook().save();
    out << "  open " << openSeconds << " s, read and mark " << markSeconds << " s, save "
        << double(timer.nsecsElapsed()) / 1e9 - openSeconds - markSeconds << " s\n";
    // Workbooks are closed and the application quit before the count is returned.
    application.workbooks().close();
    application.quit();
    return marked;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 100 000 rows unless --rows N is given.
    int rows = 100000;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::puts("zivede-bench-office [--rows N]: writes a report-shaped sheet of N rows "
                  "(100000) through the layer, with libxlsxwriter and with Python's XlsxWriter, "
                  "then reads and marks it as the import does.");
        return 0;
    }
    const qsizetype at = args.indexOf(QStringLiteral("--rows"));
    // at > 0 because index 0 is the program name; the value must follow the flag. A missing value
    // keeps the default, and a non-number gives 0 rows.
    if (at > 0 && at + 1 < args.size())
        rows = args[at + 1].toInt();

    // All three workbooks and the script go into this directory, which QTemporaryDir removes when
    // main returns.
    QTemporaryDir dir;
    QTextStream out(stdout);
    QElapsedTimer timer;

    const QString direct = dir.filePath(QStringLiteral("direct.xlsx"));
    timer.start();
    double cpu = cpuSeconds();
    writeDirectly(direct, rows);
    const double directSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double directCpu = cpuSeconds() - cpu;

    const QString layer = dir.filePath(QStringLiteral("layer.xlsx"));
    timer.restart();
    cpu = cpuSeconds();
    writeThroughLayer(layer, rows);
    const double layerSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double layerCpu = cpuSeconds() - cpu;
    const qint64 layerSize = QFileInfo(layer).size();
    // Taken before the Python child and the read pass, so it covers only the two C++ writes in
    // this process.
    const double writePeak = peakMegabytes();

    const QString script = dir.filePath(QStringLiteral("write.py"));
    {
        // The enclosing braces destroy the QFile, which closes it, so the script is on disk in
        // full before Python starts.
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(pythonScript);
    }
    QProcess python;
    timer.restart();
    // Children's CPU is read before and after, so only this child's time is counted.
    cpu = cpuSeconds(RUSAGE_CHILDREN);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {script, dir.filePath(QStringLiteral("python.xlsx")), QString::number(rows)});
    // Waits without a timeout. A failed start, a crash or a non-zero exit count as not run; the
    // error output is printed and the ratio becomes 0.
    const bool pythonRan = python.waitForFinished(-1) && python.exitCode() == 0;
    const double pythonSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double pythonCpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    if (!pythonRan)
        out << "python3-xlsxwriter failed: " << python.readAllStandardError() << "\n";

    timer.restart();
    cpu = cpuSeconds();
    // Fixed notation with two decimals applies to the timing line readAndMark prints.
    out << Qt::fixed << qSetRealNumberPrecision(2);
    const int marked = readAndMark(layer, out);
    const double patchSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double patchCpu = cpuSeconds() - cpu;

    // The ratios and the last line use CPU time: on a shared machine the wall
    // clock also counts what others run (on an idle one the two agree).
    const double r1 = layerCpu / directCpu;
    // r1 above way above 1 means the layer spends more CPU than the library alone; r2 above 1
    // means the Python script spends more than the layer.
    const double r2 = pythonRan ? pythonCpu / layerCpu : 0.0;
    out << Qt::fixed << qSetRealNumberPrecision(2);
    out << "rows: " << rows << " x " << columns << " columns\n";
    out << "write, libxlsxwriter directly: " << directCpu << " s CPU, " << directSeconds
        << " s wall (" << QFileInfo(direct).size() / 1024 << " KiB)\n";
    out << "write, through the layer:      " << layerCpu << " s CPU, " << layerSeconds
        << " s wall (" << layerSize / 1024 << " KiB)\n";
    out << "write, Python XlsxWriter:      " << pythonCpu << " s CPU, " << pythonSeconds
        << " s wall\n";
    out << "peak memory after writing: " << qRound(writePeak) << " MB\n";
    out << "read 11 columns and mark column 12 of " << marked << " rows, save: " << patchCpu
        << " s CPU, " << patchSeconds << " s wall\n";
    out << "office: layer/libxlsxwriter=" << r1 << " xlsxwriter-python/layer=" << r2
        << " peak=" << qRound(peakMegabytes()) << " MB patch=" << patchCpu << " s\n";
    return 0;
}
