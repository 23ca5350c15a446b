// Measures the import: the check of a generated register workbook, its load
// into an empty register on SQLite and on PostgreSQL (when ZIVEDE_BENCH_PG
// names a server), the installation dates over a generated register, and the
// snapshot the load and the dates take first, with its restore.
// Each figure is one function below, so more can be added beside them.

#include "benchregister.h"
#include "importjournals.h"
#include "installationdates.h"
#include "registerload.h"
#include "snapshotfigures.h"
#include "spreadsheetapplication.h"
#include "torasession.h"
#include "userinterface.h"
#include "workbook.h"
#include "workbookcheck.h"
#include "worksheet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

// --without-history: the registers lose their history before the load and
// the dates, for the figures the history is compared with.
bool withoutHistory = false;

// The load's question and code, answered yes and with today's code.
class Consent : public UserInterface
{
public:
    // Messages and errors go to stderr, so the run never waits on a dialog.
    void showMessage(QWidget *, const QString &text, Icon, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    // Every question is answered yes.
    bool confirm(QWidget *, const QString &, const QString &) override { return true; }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        // The code RegisterLoad expects for today's date, so the load's confirmation passes with
        // nobody at the keyboard.
        return RegisterLoad::confirmationCode(QDate::currentDate());
    }
    // No file is ever chosen: the name is always empty.
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
};

// rows data rows: people with four devices each at one of 50 departments,
// system units on 20 named configurations; every 50th row lacks its room.
QString writeWorkbook(const QString &folder, int rows)
{
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().add();
    // Worksheets are numbered from 1, and so are rows and columns. The header takes row 1 and the
    // data starts at row 2.
    Worksheet &sheet = workbook.worksheets(1);
    const QStringList header = {"FAM",   "NAM",  "FAT", "TERR", "KAB", "DTYP",
                                "MODEL", "INUM", "CPU", "RAM",  "HDD"};
    for (int column = 0; column < header.size(); ++column)
        sheet.setCells(1, column + 1, header.at(column));
    const QStringList types = {"SB", "MON", "PRT", "UPS"};
    // Row i is sheet row i + 2 and belongs to person i / 4, with type types[i % 4]. For example, i
    // = 5 gives row 7, person 1, MON, MODEL-5 and INV-5.
    for (int i = 0; i < rows; ++i) {
        const int row = i + 2;
        const int person = i / 4;
        const QString type = types.at(i % 4);
        sheet.setCells(row, 1, QStringLiteral("ФАМИЛИЯ%1").arg(person));
        sheet.setCells(row, 2, QStringLiteral("ИМЯ%1").arg(person % 97));
        sheet.setCells(row, 3, QStringLiteral("ОТЧЕСТВО%1").arg(person % 89));
        sheet.setCells(row, 4, QStringLiteral("ОТДЕЛ %1").arg(person % 50));
        // Row i = 49 (sheet row 51) and every 50th row after it leave the room cell empty: 2% of
        // the data.
        if (i % 50 != 49)
            sheet.setCells(row, 5, qint64(100 + person % 300));
        sheet.setCells(row, 6, type);
        sheet.setCells(row, 7,
                       type == QLatin1String("SB") ? QStringLiteral("CONF-%1").arg(person % 20)
                                                   : QStringLiteral("MODEL-%1").arg(i % 40));
        sheet.setCells(row, 8, QStringLiteral("INV-%1").arg(i));
        if (type == QLatin1String("SB")) {
            // System units get 2000 + (person % 8) * 200, so values run from 2000 to 3400; person
            // 3 gives 2600.
            sheet.setCells(row, 9, qint64(2000 + person % 8 * 200));
            sheet.setCells(row, 10, qint64(1024));
            sheet.setCells(row, 11, qint64(250));
        }
    }
    const QString path = QDir(folder).filePath(QStringLiteral("register.xlsx"));
    workbook.saveAs(path);
    return path;
}

// A new WorkbookCheck for the call; its result is written through the pointer, and only the run is
// timed.
double checkSeconds(const QString &workbook, const ImportJournals &journals, CheckResult *result)
{
    QElapsedTimer timer;
    timer.start();
    *result = WorkbookCheck(journals).run(workbook);
    return timer.nsecsElapsed() / 1e9;
}

// Rows loaded per second, or nothing when the engine is not at hand.
std::optional<double> loadRate(const QString &backend, const CheckResult &check,
                               const ImportJournals &journals)
{
    // The register is generated with 1000 workstations. Only the load, from run to outcome, is
    // timed.
    BenchRegister reg(backend, 1000);
    if (!reg.isValid()) {
        std::printf("load %s: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return std::nullopt;
    }
    // Set in main before any register is built.
    if (withoutHistory)
        reg.dropHistory();
    TOraSession session;
    session.setSettings(reg.settings());
    session.connectToDatabase();
    Consent consent;
    RegisterLoad load(session, consent, journals);
    QElapsedTimer timer;
    timer.start();
    const LoadOutcome outcome = load.run(check);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("load %s: %d rows loaded, %d failed in %.2f s\n", qPrintable(backend),
                outcome.loaded, outcome.failed, seconds);
    // 10000 rows loaded in 2.5 s give 4000 rows/s; failed rows do not count.
    return outcome.loaded / seconds;
}

std::optional<double> datesSeconds(int devices)
{
    // The register is sized at devices / 4 workstations, so 100000 gives 25000. The device count
    // printed below is the option's value, not counted from the register.
    BenchRegister reg(QStringLiteral("sqlite"), devices / 4);
    if (!reg.isValid()) {
        std::printf("dates: %s\n", qPrintable(reg.error()));
        return std::nullopt;
    }
    if (withoutHistory)
        reg.dropHistory();
    TOraSession session;
    session.setSettings(reg.settings());
    session.connectToDatabase();
    InstallationDates dates(session);
    QElapsedTimer timer;
    timer.start();
    const int updated = dates.apply();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("dates sqlite: %d installation records of %d devices in %.2f s\n", updated, devices,
                seconds);
    return seconds;
}

QString figure(const std::optional<double> &value, int decimals)
{
    // Nothing gives "n/a"; 4000.4 with 0 decimals gives "4000".
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("n/a");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times the import's check, load and installation dates, and the snapshot of the register "
        "with its restore. PostgreSQL figures need "
        "ZIVEDE_BENCH_PG (or ZIVEDE_TEST_PG) naming a server where databases may be created.");
    parser.addHelpOption();
    QCommandLineOption rowsOption("rows", "Data rows of the generated workbook.", "n", "10000");
    QCommandLineOption devicesOption("devices", "Devices for the date action.", "n", "100000");
    QCommandLineOption snapshotOption("snapshot-workstations",
                                      "Workstations of the register for the snapshot and restore "
                                      "(0: none).",
                                      "n", "100000");
    QCommandLineOption runsOption("snapshot-runs", "Runs per snapshot figure (median).", "n", "1");
    parser.addOption(rowsOption);
    parser.addOption(devicesOption);
    parser.addOption(snapshotOption);
    parser.addOption(runsOption);
    QCommandLineOption historyOption("without-history",
                                     "Load and set the dates on registers without a history.");
    parser.addOption(historyOption);
    parser.process(app);
    // Read before any register is built, since loadRate and datesSeconds consult it.
    withoutHistory = parser.isSet(historyOption);
    const int rows = parser.value(rowsOption).toInt();
    const int devices = parser.value(devicesOption).toInt();
    const int snapshotWorkstations = parser.value(snapshotOption).toInt();
    // At least one run per snapshot figure.
    const int snapshotRuns = qMax(1, parser.value(runsOption).toInt());

    // The folder holds the workbook and the import journals and is removed when main returns.
    QTemporaryDir folder;
    const ImportJournals journals(folder.path());
    const QString workbook = writeWorkbook(folder.path(), rows);
    CheckResult check;
    // The workbook is checked once; the same CheckResult feeds the load on each engine.
    const double check1 = checkSeconds(workbook, journals, &check);
    std::printf("check: %d rows, %d good in %.3f s\n", check.allCount, check.goodCount, check1);

    const auto sqlite = loadRate(QStringLiteral("sqlite"), check, journals);
    // Without a server the PostgreSQL load is not tried at all, and its figure prints as "n/a".
    const auto postgres = BenchRegister::postgresServer().isEmpty()
                              ? std::nullopt
                              : loadRate(QStringLiteral("postgresql"), check, journals);
    const auto dates = datesSeconds(devices);

    // 0 workstations skips the snapshot figures on both engines.
    if (snapshotWorkstations > 0) {
        printSnapshotFigures(QStringLiteral("sqlite"), snapshotWorkstations, snapshotRuns);
        if (!BenchRegister::postgresServer().isEmpty())
            printSnapshotFigures(QStringLiteral("postgresql"), snapshotWorkstations, snapshotRuns);
    }

    // Every figure appears again on one closing line, the missing ones as "n/a".
    std::printf("import: check=%.3f s load-sqlite=%s rows/s load-postgresql=%s rows/s dates=%s s\n",
                check1, qPrintable(figure(sqlite, 0)), qPrintable(figure(postgres, 0)),
                qPrintable(figure(dates, 3)));
    return 0;
}
