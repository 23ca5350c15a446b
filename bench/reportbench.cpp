// Report 4 end to end, as "Показать отчет" or "zivede-admin report" builds it:
// the criteria lists, the report's query, the sheet and the file, over a
// generated register. Each engine runs in a process of its own, so that
// each peak of memory is that engine's alone.
//
// Beside it, the same cells (the report's rows, read into memory first)
// written through the spreadsheet layer as the report writes them and with
// libxlsxwriter alone, each into a real file; their ratio is what the layer
// costs. Whichever writer runs second finds the heap and the page cache
// warmed by the first, so both run once unmeasured, then in turn in either
// order for several passes, and the medians are compared.

#include "benchregister.h"
#include "cellrange.h"
#include "fastzip.h"
#include "reportcommand.h"
#include "spreadsheetapplication.h"
#include "toraquery.h"
#include "torasession.h"
#include "workbook.h"
#include "worksheet.h"

#include <QStringTokenizer>

#include <xlsxwriter.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

const char resultTag[] = "result:";
const char writersTag[] = "writers:";

// Processor time of this process, user and system: on a busy machine the
// wall time says more about the neighbours than about the report.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const QChar fieldSeparator(0x1f);

// The report's rows as the report writes them, each row's texts joined.
std::vector<QString> readRows(TOraSession &session, const ReportCriteria &criteria)
{
    TOraQuery query(&session);
    query.setFetchRows(1000);
    query.setForwardOnly(true);
    query.setSql(ReportDefinition(ReportDefinition::Equipment).statements(criteria).query);
    query.open();
    std::vector<QString> rows;
    for (; !query.eof(); query.next()) {
        QString line;
        for (int field = 0; field < query.fieldCount(); ++field) {
            if (field > 0)
                line += fieldSeparator;
            line += TOraQuery::displayText(query.fieldValue(field));
        }
        rows.push_back(line);
    }
    return rows;
}

// The cells as the report writes them: a running number, the row's field
// cells set to text, each field's text in its cell, borders round the row,
// the rows completed a batch at a time.
Q_NEVER_INLINE double writeWithLayer(const std::vector<QString> &rows, const QString &path)
{
    const double before = cpuSeconds();
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().addStreamed(path);
    Worksheet &sheet = workbook.worksheets(1);
    const QString textFormat = QStringLiteral("@");
    // Every row of the query has its fields.
    const int fields = rows.empty() ? 0 : int(rows.front().count(fieldSeparator)) + 1;
    int row = 1;
    for (const QString &line : rows) {
        sheet.cells(row, 1).setValue(row);
        CellRange(&sheet, CellArea{row, 2, row, fields + 1}).setNumberFormat(textFormat);
        int column = 2;
        for (const QStringView text : QStringTokenizer(line, fieldSeparator))
            sheet.setText(row, column++, text.toString());
        CellRange(&sheet, CellArea{row, 1, row, column - 1}).setBordersLineStyle(1);
        if (row % 1000 == 0)
            sheet.completeRows(row);
        ++row;
    }
    workbook.save();
    return cpuSeconds() - before;
}

// The same cells with libxlsxwriter alone, in its constant-memory mode and
// packed at the same level.
Q_NEVER_INLINE double writeWithLibrary(const std::vector<QString> &rows, const QString &path)
{
    const double before = cpuSeconds();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.constData());
    lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *number = workbook_add_format(workbook);
    format_set_border(number, LXW_BORDER_THIN);
    lxw_format *text = workbook_add_format(workbook);
    format_set_border(text, LXW_BORDER_THIN);
    format_set_num_format_index(text, 49);
    lxw_row_t row = 0;
    for (const QString &line : rows) {
        worksheet_write_number(sheet, row, 0, double(row + 1), number);
        lxw_col_t column = 1;
        for (const QStringView field : QStringTokenizer(line, fieldSeparator)) {
            const QByteArray utf8 = field.toUtf8();
            if (utf8.isEmpty())
                worksheet_write_blank(sheet, row, column++, text);
            else
                worksheet_write_string(sheet, row, column++, utf8.constData(), text);
        }
        ++row;
    }
    const FastZipScope fastZip;
    workbook_close(workbook);
    return cpuSeconds() - before;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// In the child: prints "result: SECONDS PEAK_MB ROWS", and with compare
// "writers: LAYER_SECONDS LIBRARY_SECONDS PASSES" (medians).
int measure(const QString &backend, int devices, int passes)
{
    const bool compare = passes > 0;
    // The generated register has four devices per workstation.
    BenchRegister reg(backend, (devices + 3) / 4);
    if (!reg.isValid()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return 1;
    }
    std::fprintf(stderr, "%s: register of %d devices filled in %.1f s\n", qPrintable(backend),
                 devices, reg.fillSeconds());
    QTemporaryDir folder;
    ReportOptions options;
    options.number = 4;
    options.outFile = folder.filePath(QStringLiteral("report4.xlsx"));
    options.withAutomatic = true;
    options.withWrittenOff = true;

    TOraSession session;
    session.setSettings(reg.settings());
    session.connectToDatabase();
    QString said;
    QTextStream out(&said);
    QTextStream err(stderr);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    const int code = ReportCommand(session, out, err).run(options);
    const double seconds = timer.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    if (code != 0)
        return code;
    std::printf("%s: %s", qPrintable(backend), qPrintable(said));
    std::printf("%s: file %.1f MB\n", qPrintable(backend),
                QFileInfo(options.outFile).size() / (1024.0 * 1024.0));
    std::printf("%s: processor time %.2f s\n", qPrintable(backend), cpu);
    const QString rowsSaid =
        said.section(QStringLiteral("строк "), 1).section(QLatin1Char(','), 0, 0);
    std::printf("%s %.2f %.0f %d\n", resultTag, seconds, peakMemoryMb(), rowsSaid.toInt());
    std::fflush(stdout);
    if (!compare)
        return 0;
    // After the figures above: the rows held here would raise the peak.
    const std::vector<QString> rows =
        readRows(session, ReportCommand(session, out, err).criteria(options));
    const QString layerFile = folder.filePath(QStringLiteral("layer.xlsx"));
    const QString libraryFile = folder.filePath(QStringLiteral("library.xlsx"));
    writeWithLayer(rows, layerFile);
    writeWithLibrary(rows, libraryFile);
    std::vector<double> layer;
    std::vector<double> library;
    for (int pass = 0; pass < passes; ++pass) {
        // Each file is written anew: the last pass's is removed first.
        QFile::remove(layerFile);
        QFile::remove(libraryFile);
        if (pass % 2 == 0) {
            layer.push_back(writeWithLayer(rows, layerFile));
            library.push_back(writeWithLibrary(rows, libraryFile));
        } else {
            library.push_back(writeWithLibrary(rows, libraryFile));
            layer.push_back(writeWithLayer(rows, layerFile));
        }
        std::fprintf(stderr, "%s: pass %d: layer %.2f s, libxlsxwriter %.2f s\n",
                     qPrintable(backend), pass + 1, layer.back(), library.back());
    }
    std::printf("%s %.2f %.2f %d\n", writersTag, median(layer), median(library), passes);
    return 0;
}

struct Figure
{
    bool done = false;
    double seconds = 0;
    double peakMb = 0;
    int rows = 0;
    double layerSeconds = 0;
    double librarySeconds = 0;
    int passes = 0;
};

Figure runChild(const QString &backend, int devices, int passes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--backend"), backend, QStringLiteral("--devices"),
                          QString::number(devices), QStringLiteral("--child")};
    if (passes > 0)
        arguments << QStringLiteral("--compare") << QString::number(passes);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    Figure figure;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String(resultTag))) {
            figure.done = child.exitCode() == 0 && parts.size() == 4;
            figure.seconds = parts.value(1).toDouble();
            figure.peakMb = parts.value(2).toDouble();
            figure.rows = parts.value(3).toInt();
            std::printf("%s: report 4 of %d rows in %.2f s, peak %.0f MB\n", qPrintable(backend),
                        figure.rows, figure.seconds, figure.peakMb);
        } else if (line.startsWith(QLatin1String(writersTag))) {
            figure.layerSeconds = parts.value(1).toDouble();
            figure.librarySeconds = parts.value(2).toDouble();
            figure.passes = parts.value(3).toInt();
            std::printf("%s: the same cells, processor time, median of %d passes after a "
                        "warm-up, in turn in either order: spreadsheet layer %.2f s, "
                        "libxlsxwriter alone %.2f s\n",
                        qPrintable(backend), figure.passes, figure.layerSeconds,
                        figure.librarySeconds);
        } else if (!line.isEmpty()) {
            std::printf("%s\n", qPrintable(line));
        }
    }
    return figure;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Report 4 end to end (lists, query, sheet, file) on a generated register. "
                       "PostgreSQL runs when ZIVEDE_BENCH_PG or ZIVEDE_TEST_PG names a server."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("devices"), QStringLiteral("Devices in the register."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.addOption({QStringLiteral("child"), QStringLiteral("Measure in this process.")});
    parser.addOption({QStringLiteral("compare"),
                      QStringLiteral("With --child: also time the layer and libxlsxwriter alone, "
                                     "n passes each after a warm-up."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("passes"),
                      QStringLiteral("Passes of each writer; the medians are compared."),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.process(app);
    const int devices = parser.value(QStringLiteral("devices")).toInt();
    const QString backend = parser.value(QStringLiteral("backend"));
    if (parser.isSet(QStringLiteral("child")))
        return measure(backend, devices, parser.value(QStringLiteral("compare")).toInt());
    const int passes = std::max(parser.value(QStringLiteral("passes")).toInt(), 1);

    QStringList backends{QStringLiteral("sqlite")};
    if (backend == QLatin1String("postgresql") ||
        (backend == QLatin1String("all") && !BenchRegister::postgresServer().isEmpty()))
        backends << QStringLiteral("postgresql");
    if (backend == QLatin1String("postgresql"))
        backends.removeFirst();

    QString figures;
    double peak = 0;
    int rows = 0;
    QString ratio = QStringLiteral("n/a");
    int ratioPasses = 0;
    for (const QString &name : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        Figure figure;
        // The writers are compared once, on the first engine measured.
        if (backends.contains(name))
            figure = runChild(name, devices, name == backends.first() ? passes : 0);
        figures += QStringLiteral(" %1=%2").arg(
            name, figure.done ? QString::number(figure.seconds, 'f', 2) + QStringLiteral(" s")
                              : QStringLiteral("n/a"));
        peak = std::max(peak, figure.peakMb);
        if (figure.done && rows == 0)
            rows = figure.rows;
        if (figure.librarySeconds > 0) {
            ratio = QString::number(figure.layerSeconds / figure.librarySeconds, 'f', 2);
            ratioPasses = figure.passes;
        }
    }
    if (ratioPasses > 0)
        std::printf("layer/libxlsxwriter: processor times, median of %d passes each after a "
                    "warm-up pass, alternating which writer goes first\n",
                    ratioPasses);
    std::printf("reports:%s peak=%.0f MB rows=%d layer/libxlsxwriter=%s\n", qPrintable(figures),
                peak, rows, qPrintable(ratio));
    return 0;
}
