// The workstation list as the user meets it: from a successful login to the
// first rows on screen and on to the whole list held, from a filter or sort
// change to the refreshed rows, the memory the program holds with a long list
// read whole, and what an open list costs another program that writes.

#include "armgrid.h"
#include "armlistmodel.h"
#include "armliststate.h"
#include "benchregister.h"
#include "filterheader.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "sqliteengine.h"
#include "toraquery.h"
#include "torasession.h"
#include "userinterface.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Messages go to the terminal: a benchmark has nobody to answer them.
class PrintingUserInterface : public UserInterface
{
public:
    void showMessage(QWidget *, const QString &text, Icon, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    bool confirm(QWidget *, const QString &, const QString &) override { return false; }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
};

double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096.0 / (1024 * 1024);
}

// CPU time of the process: on a machine shared with others' builds, the
// time the program itself spent, beside the time that passed.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void showRows(MainWindow &form)
{
    QApplication::processEvents();
    form.grid()->viewport()->repaint();
}

void pressEnter(QLineEdit *cell)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(cell, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(cell, &release);
}

struct Login
{
    PrintingUserInterface ui;
    std::unique_ptr<MainWindow> form;
    double toFirstRowsMs = -1;
    double toFirstRowsCpuMs = -1;

    explicit Login(const ConnectionSettings &settings)
        : form(std::make_unique<MainWindow>(settings, 1, ui))
    {
        QElapsedTimer sinceLogin;
        double cpuAtLogin = 0;
        form->setLoginRunner([&sinceLogin, &cpuAtLogin](LoginDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("user"))
                ->setEditText(QStringLiteral("ADMIN"));
            dialog.findChild<QLineEdit *>(QStringLiteral("pass"))
                ->setText(QStringLiteral("ADMIN1"));
            dialog.findChild<QPushButton *>(QStringLiteral("logon"))->click();
            sinceLogin.start(); // the password was accepted here
            cpuAtLogin = cpuMs();
            return dialog.result();
        });
        form->show();
        if (!form->startUp())
            return;
        showRows(*form);
        toFirstRowsMs = sinceLogin.nsecsElapsed() / 1e6;
        toFirstRowsCpuMs = cpuMs() - cpuAtLogin;
    }
};

// Lets the program idle until its list has read every row.
void idleUntilListed(MainWindow &form)
{
    while (form.listModel()->isReadingAhead())
        QApplication::processEvents();
}

void timeList(const QString &backend, int workstations, int runs)
{
    BenchRegister reg(backend, workstations);
    if (!reg.isValid()) {
        std::printf("%-10s skipped: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return;
    }
    QList<double> firstRows, firstRowsCpu, whole, filter, sort;
    for (int run = 0; run < runs; ++run) {
        Login login(reg.settings());
        if (login.toFirstRowsMs < 0) {
            std::printf("%-10s the program did not start\n", qPrintable(backend));
            return;
        }
        firstRows << login.toFirstRowsMs;
        firstRowsCpu << login.toFirstRowsCpuMs;
        MainWindow &form = *login.form;
        QElapsedTimer reading;
        reading.start();
        idleUntilListed(form);
        whole << reading.nsecsElapsed() / 1e6;
        FilterHeader *header = form.grid()->filterHeader();
        QLineEdit *cell = header->filterCell(ArmListState::NameColumn);

        QElapsedTimer timer;
        cell->setText(run % 2 ? QStringLiteral("ИВА") : QStringLiteral("ПЕТ"));
        timer.start();
        pressEnter(cell);
        showRows(form);
        filter << timer.nsecsElapsed() / 1e6;

        idleUntilListed(form);
        timer.restart();
        header->sectionClicked(ArmListState::DeptColumn);
        showRows(form);
        sort << timer.nsecsElapsed() / 1e6;
    }
    std::printf("%-10s %d workstations: login to first rows %7.1f ms (%.1f ms CPU), then the "
                "whole list held after %7.1f ms; filter change %7.1f ms, sort change %7.1f ms "
                "(medians of %d)\n",
                qPrintable(backend), workstations, median(firstRows), median(firstRowsCpu),
                median(whole), median(filter), median(sort), runs);
}

// Another program updates every workstation, one transaction at a time,
// while the list is open and the program idle: the register's write-ahead
// log can only be folded back while no connection reads an older snapshot.
void walWithListOpen(int workstations, int updates)
{
    BenchRegister reg(QStringLiteral("sqlite"), workstations);
    if (!reg.isValid()) {
        std::printf("sqlite     skipped: %s\n", qPrintable(reg.error()));
        return;
    }
    Login login(reg.settings());
    if (login.toFirstRowsMs < 0)
        return;
    QApplication::processEvents();
    TOraSession other;
    other.setSettings(reg.settings());
    TOraQuery update(&other);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < updates; ++i) {
        // A new value each time: SQLite writes nothing for a row left as it was.
        update.setSql(QStringLiteral("UPDATE ZEM_DEVELOPER.INVENT_ARMS@PROD SET ROOM = :ROOM"));
        update.setParamAsString(QStringLiteral("ROOM"), QString::number(100 + i));
        update.execute();
        other.commit();
        QApplication::processEvents(); // the program idles between them
    }
    const QString wal =
        QDir(reg.settings().sqliteFolder())
            .filePath(QLatin1String(SqliteEngine::registerFileName) + QLatin1String("-wal"));
    const double walMb = QFileInfo(wal).size() / (1024.0 * 1024.0);
    // The writer's own checkpoints fold the log back after each commit
    // unless a reader holds an older snapshot; then it only grows.
    std::printf("sqlite     %d updates of %d workstations by another program with the list open: "
                "write-ahead log %.1f MB%s, %.1f s\n",
                updates, workstations, walMb, QFileInfo::exists(wal) ? "" : " (no log file)",
                timer.elapsed() / 1000.0);
}

void memoryWhole(const QString &backend, int workstations)
{
    BenchRegister reg(backend, workstations);
    if (!reg.isValid()) {
        std::printf("%-10s skipped: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return;
    }
    const double before = residentMb();
    Login login(reg.settings());
    if (login.toFirstRowsMs < 0)
        return;
    MainWindow &form = *login.form;
    QElapsedTimer timer;
    timer.start();
    idleUntilListed(form);
    const double readSeconds = timer.elapsed() / 1000.0;
    ArmListModel *model = form.listModel();
    form.grid()->scrollToBottom();
    showRows(form);
    std::printf("%-10s %d workstations read whole (%d rows) %.1f s after the first rows "
                "(%.0f ms): resident %.1f MB (%.1f MB before the program started), peak %.1f MB\n",
                qPrintable(backend), workstations, model->rowCount(), readSeconds,
                login.toFirstRowsMs, residentMb(), before, peakMemoryMb());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Workstation list figures"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("workstations"), QStringLiteral("Register size for times."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("memory-workstations"),
                      QStringLiteral("Register size for the memory figure (0: none)."),
                      QStringLiteral("n"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("updates"),
                      QStringLiteral("Updates of the whole register by another program while the "
                                     "list is open, for the write-ahead log's size (0: none)."),
                      QStringLiteral("n"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per figure (median)."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.process(app);
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    if (parser.value(QStringLiteral("backend")) != QLatin1String("all"))
        backends = {parser.value(QStringLiteral("backend"))};
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    const int workstations = parser.value(QStringLiteral("workstations")).toInt();
    for (const QString &backend : backends)
        timeList(backend, workstations, runs);
    const int updates = parser.value(QStringLiteral("updates")).toInt();
    if (updates > 0 && backends.contains(QLatin1String("sqlite")))
        walWithListOpen(workstations, updates);
    // Memory last and one engine per run of the program: the peak is the process's.
    const int memoryRows = parser.value(QStringLiteral("memory-workstations")).toInt();
    if (memoryRows > 0) {
        if (backends.size() > 1)
            std::printf("memory: run once per engine with --backend, peaks are per process\n");
        else
            memoryWhole(backends.front(), memoryRows);
    }
    return 0;
}
