// The workstation list as the user meets it: from a successful login to the
// first rows on screen, from a filter or sort change to the refreshed rows,
// and the memory the program holds with a long list scrolled to its middle.

#include "armgrid.h"
#include "armlistmodel.h"
#include "armliststate.h"
#include "benchregister.h"
#include "filterheader.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "userinterface.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

// Messages go to the terminal: a benchmark has nobody to answer them.
class PrintingUserInterface : public UserInterface
{
public:
    // Drives the program's main window through a scripted login and measures, for each database
    // engine, the time from the accepted password to painted rows, and the times of a name-filter
    // change and of a sort change, each the median of several runs. Login builds a MainWindow with
    // a user interface that prints instead of asking, and installs a login runner that fills and
    // submits the dialog. timeList and memoryScrolled each build a BenchRegister first and skip
    // the engine when it is not valid. main parses the options, times each chosen engine, and
    // takes the memory figure only when one engine was chosen, since the peak belongs to the whole
    // process.
    void showMessage(QWidget *, const QString &text, Icon, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    // Refusing confirmation and returning no text or file name means any question the program asks
    // gets a negative or empty answer at once, so the run is never blocked.
    bool confirm(QWidget *, const QString &, const QString &) override { return false; }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
};

// Reads the second field of /proc/self/statm, the resident page count, and converts it assuming
// 4096-byte pages: 25600 pages give 100 MB. A missing or unreadable file gives 0.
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

// Takes the list by value, so sorting leaves the caller's list untouched. It picks the element at
// size/2, which for an even count is the upper middle value: 1, 2, 3, 4 give 3. An empty list
// gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Queued events run first so that pending model changes reach the grid; the viewport is then
// repainted at once, so a timed step includes drawing the rows.
void showRows(MainWindow &form)
{
    QApplication::processEvents();
    form.grid()->viewport()->repaint();
}

// A press and a release of Return are delivered synchronously to the filter cell, as a user typing
// would send them; sendEvent returns only after handling, so the caller's timer covers it.
void pressEnter(QLineEdit *cell)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(cell, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(cell, &release);
}

// Holds one logged-in window. toFirstRowsMs stays -1 when startUp fails, which callers treat as
// failure. ui is declared before form, so it is built before the window that receives it and
// destroyed after it.
struct Login
{
    PrintingUserInterface ui;
    std::unique_ptr<MainWindow> form;
    double toFirstRowsMs = -1;

    explicit Login(const ConnectionSettings &settings)
        : form(std::make_unique<MainWindow>(settings, 1, ui))
    {
        QElapsedTimer sinceLogin;
        // The runner fills the user and password fields found by object name, clicks the logon
        // button and returns the dialog's result; the timer starts only after the click, so typing
        // into the dialog is left out.
        form->setLoginRunner([&sinceLogin](LoginDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("user"))
                ->setEditText(QStringLiteral("ADMIN"));
            dialog.findChild<QLineEdit *>(QStringLiteral("pass"))
                ->setText(QStringLiteral("ADMIN1"));
            dialog.findChild<QPushButton *>(QStringLiteral("logon"))->click();
            sinceLogin.start(); // the password was accepted here
            return dialog.result();
        });
        form->show();
        // On a failed start the constructor returns early and toFirstRowsMs keeps -1.
        if (!form->startUp())
            return;
        showRows(*form);
        // Nanoseconds divided by 1e6 give fractional milliseconds: 12 345 678 ns give 12.3 ms.
        toFirstRowsMs = sinceLogin.nsecsElapsed() / 1e6;
    }
};

// Every run constructs a fresh Login, so each run pays for a full start-up. A failed start ends
// this engine without printing any medians.
void timeList(const QString &backend, int workstations, int runs)
{
    BenchRegister reg(backend, workstations);
    if (!reg.isValid()) {
        std::printf("%-10s skipped: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return;
    }
    QList<double> firstRows, filter, sort;
    for (int run = 0; run < runs; ++run) {
        Login login(reg.settings());
        if (login.toFirstRowsMs < 0) {
            std::printf("%-10s the program did not start\n", qPrintable(backend));
            return;
        }
        firstRows << login.toFirstRowsMs;
        MainWindow &form = *login.form;
        FilterHeader *header = form.grid()->filterHeader();
        QLineEdit *cell = header->filterCell(ArmListState::NameColumn);

        QElapsedTimer timer;
        // The text is set before the timer starts, so only the handling of Enter and the repaint
        // are timed; odd runs filter on one prefix, even runs on the other.
        cell->setText(run % 2 ? QStringLiteral("ИВА") : QStringLiteral("ПЕТ"));
        timer.start();
        pressEnter(cell);
        showRows(form);
        filter << timer.nsecsElapsed() / 1e6;

        timer.restart();
        // Calls the header's sectionClicked for the department column, standing in for a click on
        // that section; the timer covers the resort and the repaint.
        header->sectionClicked(ArmListState::DeptColumn);
        showRows(form);
        sort << timer.nsecsElapsed() / 1e6;
    }
    std::printf("%-10s %d workstations: login to first rows %7.1f ms, filter change %7.1f ms, "
                "sort change %7.1f ms (medians of %d)\n",
                qPrintable(backend), workstations, median(firstRows), median(filter), median(sort),
                runs);
}

// One pass per engine: resident size before login, then after loading and scrolling to half the
// register.
void memoryScrolled(const QString &backend, int workstations)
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
    ArmListModel *model = form.listModel();
    // For 1 000 000 workstations the target is 500 000 loaded rows; the scroll then shows
    // zero-based row middle - 1, the last of them.
    const int middle = workstations / 2;
    QElapsedTimer timer;
    timer.start();
    // As the user drags to the end of what is shown, the grid asks for more.
    while (model->rowCount() < middle && model->canFetchMore({})) {
        // Scrolling to the bottom and letting events run lets the view ask the model for more
        // rows; the loop also stops once canFetchMore is false, so a register shorter than
        // expected cannot keep it spinning.
        form.grid()->scrollToBottom();
        QApplication::processEvents();
    }
    form.grid()->scrollTo(model->index(middle - 1, 0));
    showRows(form);
    // Prints the loaded row count rather than middle, so the figure shows how many rows were
    // really fetched.
    std::printf("%-10s %d workstations scrolled to row %d in %.1f s: resident %.1f MB "
                "(%.1f MB before the program started), peak %.1f MB\n",
                qPrintable(backend), workstations, model->rowCount(), timer.elapsed() / 1000.0,
                residentMb(), before, peakMemoryMb());
}

} // namespace

// Defaults are 100 000 workstations for the times, 1 000 000 for memory, 5 runs and both engines.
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
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per figure (median)."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.process(app);
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    // Any value other than "all" becomes the only engine, as given; BenchRegister's validity check
    // then decides whether it is run or skipped.
    if (parser.value(QStringLiteral("backend")) != QLatin1String("all"))
        backends = {parser.value(QStringLiteral("backend"))};
    // qMax keeps at least one run: "0", or a value that is not a number and so parses as 0, still
    // gives 1.
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    for (const QString &backend : backends)
        timeList(backend, parser.value(QStringLiteral("workstations")).toInt(), runs);
    // Memory last and one engine per run of the program: the peak is the process's.
    const int memoryRows = parser.value(QStringLiteral("memory-workstations")).toInt();
    // Zero or a negative count skips the memory figure.
    if (memoryRows > 0) {
        // With both engines chosen, only a hint is printed, since one process's peak cannot be
        // split between engines.
        if (backends.size() > 1)
            std::printf("memory: run once per engine with --backend, peaks are per process\n");
        else
            memoryScrolled(backends.front(), memoryRows);
    }
    return 0;
}
