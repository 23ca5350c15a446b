/*
 * Drives the report window through its own controls, test database engine by engine, and checks
 * what it stores, shows, lists, builds and opens. Setup writes the report fixture into a session
 * and gives the window a context whose settings file lives in a temporary folder. It also points
 * the spreadsheet writer at a reports folder beside that file, with a RecordingLauncher that
 * collects the paths it is asked to open instead of launching anything. Each test opens a window,
 * sets controls by object name through control(), clicks or types as a user would, then inspects
 * the context's scripted messages and status texts, the reports folder and the opened list. When
 * the register is invalid, Setup leaves session and context null, so each test passes setup.reg to
 * REQUIRE_REGISTER before touching them.
 */
#include "criteriagrid.h"
#include "findcontrol.h"
#include "reportbuilder.h"
#include "reportfixture.h"
#include "reportwindow.h"
#include "spreadsheetapplication.h"
#include "testappcontext.h"
#include "testregister.h"
#include "windowlook.h"
#include "workbookreader.h"

#include "datefield.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop as a test sees it: a program for .xlsx that records the files
// it was asked to open.
class RecordingLauncher : public FileLauncher
{
public:
    // Keeps a reference, not a copy, so the list it fills belongs to Setup and must outlive every
    // launcher the factory hands out.
    explicit RecordingLauncher(QStringList &opened)
        : m_opened(opened)
    {
    }
    // Answers yes for any path, so the tests take the branch where a program for the file exists.
    bool hasHandler(const QString &) override { return true; }
    bool open(const QString &filePath) override
    {
        // Only records the path; success is reported without starting any program, so the tests
        // can check which file the window asked to open.
        m_opened << filePath;
        return true;
    }

private:
    QStringList &m_opened;
};

// The fixture on one engine, a context with a settings file of its own, and
// the reports going into a temporary folder.
struct Setup
{
    // scope is a text such as " >=0" or " IN (2, 3)" handed to TestAppContext; departmentScope
    // shows how it narrows the listed departments. If the register is not valid for this engine,
    // the constructor returns before opening a session, leaving session and context null.
    explicit Setup(const QString &backend, const QString &scope = QStringLiteral(" >=0"))
        : reg(backend)
    {
        if (!reg.isValid())
            return;
        session = reg.openSession();
        session->connectToDatabase();
        // The fixture is written before the context and any window exist, so the first query a
        // window makes already sees the fixture rows.
        ReportFixture::write(*session);
        context = std::make_unique<TestAppContext>(*session, 1, true, scope);
        // The settings file sits inside the temporary folder, so each Setup starts with no stored
        // choices and two windows on one Setup share what they store.
        context->settings.setIniFileName(folder.filePath(QStringLiteral("zivede.ini")));
    }

    // Each call makes a new window over the same context, which is how settingsSurvive gets a
    // second window that reads the first one's settings. The factory captures this, so tests
    // declare the window after setup and it is destroyed first.
    std::unique_ptr<ReportWindow> open()
    {
        auto window = std::make_unique<ReportWindow>(*context);
        // Every spreadsheet the window asks for writes into folder/reports and opens through a
        // RecordingLauncher on opened, which is where reportFiles and the tests look afterwards.
        window->setSpreadsheetFactory([this] {
            auto spreadsheet = std::make_unique<SpreadsheetApplication>();
            spreadsheet->setReportsFolder(folder.filePath(QStringLiteral("reports")));
            spreadsheet->setFileLauncher(std::make_unique<RecordingLauncher>(opened));
            return spreadsheet;
        });
        window->show();
        return window;
    }

    QStringList reportFiles() const
    {
        // File names only, without their path; if no report was ever written the folder is absent
        // and the list is empty.
        return QDir(folder.filePath(QStringLiteral("reports")))
            .entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    }

    TestRegister reg;
    std::unique_ptr<TOraSession> session;
    std::unique_ptr<TestAppContext> context;
    QTemporaryDir folder;
    QStringList opened;
};

template<typename T>
T *control(const std::unique_ptr<ReportWindow> &window, const char *name)
{
    // findControl ends the run with qFatal when no child has that name, so a renamed control fails
    // loudly instead of giving a null pointer.
    return findControl<T>(window.get(), name);
}

QStringList column(const CriteriaGrid *grid, int column)
{
    QStringList texts;
    // Assumes every cell of the column has an item; an empty grid gives an empty list.
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << grid->item(row, column)->text();
    return texts;
}

void click(QPushButton *button)
{
    // With no position given the click lands in the button's centre and goes through the mouse
    // events, so clicked fires as it would for a user.
    QTest::mouseClick(button, Qt::LeftButton);
}

// The department grid, its rows highlighted by name with Ctrl and the mouse.
void highlight(CriteriaGrid *grid, int nameColumn, const QStringList &names)
{
    // Cleared first, because each Ctrl+click only toggles its own row; otherwise rows from an
    // earlier choice would stay highlighted.
    grid->clearSelection();
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (!names.contains(grid->item(row, nameColumn)->text()))
            continue;
        // visualRect is in viewport coordinates, which is why the click is sent to the viewport
        // and not to the grid.
        const QRect cell = grid->visualRect(grid->model()->index(row, nameColumn));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
}

} // namespace

class tst_ReportWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsSurvive();
    void arrangement();
    void departmentScope_data();
    void departmentScope();
    // QtTest runs a slot once per row its _data slot adds; the rows from addBackendRows carry the
    // backend each test fetches.
    void modelsFollowChosenDepartments_data() { addBackendRows(); }
    void modelsFollowChosenDepartments();
    void insertKeyHighlights();
    void buildsAndOpens_data() { addBackendRows(); }
    void buildsAndOpens();
    void nothingHighlighted_data() { addBackendRows(); }
    void nothingHighlighted();
    void noReportChosen();
    void typedPeriod_data();
    void typedPeriod();
    void controlsFitTheirPlaces();
    void stopRemovesThePartialFile_data() { addBackendRows(); }
    void stopRemovesThePartialFile();
};

// Every stored choice comes back in a new window; restored ticks fill the lists.
void tst_ReportWindow::settingsSurvive()
{
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    {
        auto window = setup.open();
        // The department list stays empty until "Depts" is ticked; the end of this test checks
        // that a restored tick fills it.
        QVERIFY(control<CriteriaGrid>(window, "DBGridTDepts")->rowCount() == 0);
        // Index 2 is report 3: the report number is the list index plus one, as checked below.
        control<QComboBox>(window, "reportslist")->setCurrentIndex(2);
        control<DateField>(window, "InstDateBeg")->setDate(QDate(2012, 1, 2));
        control<DateField>(window, "InstDateEnd")->setDate(QDate(2013, 12, 31));
        for (const char *name : {"Depts", "Mons", "Prts", "AccUtiled"})
            control<QCheckBox>(window, name)->setChecked(true);
        // Exit ends the window as Rejected, yet the choices must already be in the settings, which
        // the next statement reads right after the window is gone.
        click(control<QPushButton>(window, "ExitBtn"));
        QCOMPARE(window->result(), int(QDialog::Rejected));
    }
    QCOMPARE(
        setup.context->settings
            .readProperty(ReportWindow::settingsSection, QStringLiteral("DevType.Mons.<P>.Checked"))
            .toBool(),
        true);
    // A new window on the same context reads the same settings file the first one wrote.
    auto window = setup.open();
    QCOMPARE(control<QComboBox>(window, "reportslist")->currentIndex(), 2);
    QCOMPARE(window->reportNumber(), 3);
    QCOMPARE(control<DateField>(window, "InstDateBeg")->date(), QDate(2012, 1, 2));
    QCOMPARE(control<DateField>(window, "InstDateEnd")->date(), QDate(2013, 12, 31));
    QStringList ticked;
    for (const char *name :
         {"Terrs", "Depts", "SBs", "Mons", "Prts", "UPSs", "AccUtiled", "AccNoname"}) {
        if (control<QCheckBox>(window, name)->isChecked())
            ticked << QLatin1String(name);
    }
    // The four boxes never ticked must come back clear, so the comparison lists exactly the ticked
    // ones in the order of the loop.
    QCOMPARE(ticked, QStringList({"Depts", "Mons", "Prts", "AccUtiled"}));
    // The restored "Отделы" tick filled the department list, as a click would.
    QCOMPARE(column(control<CriteriaGrid>(window, "DBGridTDepts"), 1),
             QStringList({"БУХГАЛТЕРИЯ", "ОТДЕЛ КАДРОВ"}));
}

void tst_ReportWindow::arrangement()
{
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    auto *list = control<QComboBox>(window, "reportslist");
    auto *departments = control<QGroupBox>(window, "TerrOrDept");
    auto *build = control<QPushButton>(window, "BuildReport");
    QTest::keyClick(list, Qt::Key_Home); // report 1, as the user picks it
    QCOMPARE(window->reportNumber(), 1);
    // Report 1 gets the compact height less the caption, with the department group moved up to y
    // 50 and the date, type and model groups hidden.
    QCOMPARE(window->height(), ReportWindow::compactHeight - ReportWindow::captionHeight);
    QCOMPARE(departments->y(), 50);
    for (const char *hidden : {"InstDateBox", "DevType", "ModelsBox"})
        QVERIFY2(!control<QGroupBox>(window, hidden)->isVisible(), hidden);
    // The build button must lie inside the shortened window and below the department group, so
    // hiding groups also moved it.
    QVERIFY(build->geometry().bottom() < window->height());
    QVERIFY(build->y() > departments->geometry().bottom());

    // End picks the last entry, report 4, which brings back the full height, the three hidden
    // groups and the department group at y 100.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(window->reportNumber(), 4);
    QCOMPARE(window->height(), ReportWindow::fullHeight - ReportWindow::captionHeight);
    QCOMPARE(departments->y(), 100);
    for (const char *shown : {"InstDateBox", "DevType", "ModelsBox"})
        QVERIFY2(control<QGroupBox>(window, shown)->isVisible(), shown);
    // With the model group shown, the build button must sit below it rather than below the
    // departments.
    QVERIFY(build->y() > control<QGroupBox>(window, "ModelsBox")->geometry().bottom());
}

void tst_ReportWindow::departmentScope_data()
{
    // Each engine gets three rows: full access lists all four departments, " IN (2, 3)" lists two,
    // and " <0" lists none.
    addBackendColumn();
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("listed");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": full access"))
            << backend << " >=0"
            << QStringList{"БУХГАЛТЕРИЯ", "ОТДЕЛ КАДРОВ", "ФИЛИАЛ СЕВЕР", "ФИЛИАЛ ЮГ"};
        QTest::newRow(qPrintable(backend + ": two granted"))
            << backend << " IN (2, 3)" << QStringList{"БУХГАЛТЕРИЯ", "ФИЛИАЛ СЕВЕР"};
        QTest::newRow(qPrintable(backend + ": no privileges")) << backend << " <0" << QStringList{};
    }
}

// Departments outside the user's scope are never offered, and so never reported.
void tst_ReportWindow::departmentScope()
{
    QFETCH(QString, backend);
    QFETCH(QString, scope);
    QFETCH(QStringList, listed);
    Setup setup(backend, scope);
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    // Both boxes are ticked before the grid is read; with either box alone the test makes no claim
    // about the list.
    control<QCheckBox>(window, "Depts")->setChecked(true);
    control<QCheckBox>(window, "Terrs")->setChecked(true);
    auto *grid = control<CriteriaGrid>(window, "DBGridTDepts");
    QCOMPARE(column(grid, 1), listed);
    // Everything offered, with every type and model.
    click(control<QPushButton>(window, "ChooseAllTerDepts"));
    click(control<QPushButton>(window, "ChSel"));
    click(control<QPushButton>(window, "AllDevTypes"));
    click(control<QPushButton>(window, "ModelsSelectAll"));
    // The criteria are taken after every offered department was highlighted and chosen, so terrsIn
    // can hold only what the grid listed.
    const ReportCriteria criteria = window->collectCriteria();
    // The expected list is built from the ids in column 0 of the grid by an immediately called
    // lambda; with " <0" the grid is empty and terrsIn must equal departmentList of no ids.
    QCOMPARE(criteria.terrsIn, ReportCriteria::departmentList([&] {
                 QList<qint64> ids;
                 for (const QString &id : column(grid, 0))
                     ids << id.toLongLong();
                 return ids;
             }()));
    // After AllDevTypes the type list is the same text, in this order, whatever the scope.
    QCOMPARE(criteria.typesIn, QStringLiteral("1,2,3,4,0"));
}

// The models are those of the departments last chosen; a click in the
// department grid empties the list until the next choice.
void tst_ReportWindow::modelsFollowChosenDepartments()
{
    QFETCH(QString, backend);
    Setup setup(backend);
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    control<QCheckBox>(window, "Depts")->setChecked(true);
    control<QCheckBox>(window, "Terrs")->setChecked(true);
    click(control<QPushButton>(window, "AllDevTypes"));
    auto *departments = control<CriteriaGrid>(window, "DBGridTDepts");
    auto *models = control<CriteriaGrid>(window, "DBGridModels");
    // Types are chosen but no department has been confirmed with ChSel, so no models are listed
    // yet.
    QCOMPARE(models->rowCount(), 0);

    highlight(departments, 1, {"ОТДЕЛ КАДРОВ", "ФИЛИАЛ СЕВЕР"});
    // highlight clicked twice, and the count is checked after the last click: highlighting alone
    // never fills the models.
    QCOMPARE(models->rowCount(), 0); // each click emptied it
    // ChSel loads the models of just the two highlighted departments, giving the four names below
    // in the grid's order.
    click(control<QPushButton>(window, "ChSel"));
    QCOMPARE(column(models, 1),
             QStringList({"OFFICE-1", "HP LJ 1020", "O'NEIL LASER", "SAMSUNG 740N"}));
    // Ticking AccNoname adds the AUTOSB$DEVID12 row at the top, and column 0 shows each model's
    // type.
    control<QCheckBox>(window, "AccNoname")->setChecked(true);
    QCOMPARE(column(models, 1), QStringList({"AUTOSB$DEVID12", "OFFICE-1", "HP LJ 1020",
                                             "O'NEIL LASER", "SAMSUNG 740N"}));
    QCOMPARE(column(models, 0), QStringList({"СБ", "СБ", "ПРИНТЕР", "ПРИНТЕР", "МОНИТОР"}));

    // Unticking SBs drops both СБ rows and keeps the other three in their order.
    control<QCheckBox>(window, "SBs")->setChecked(false);
    QCOMPARE(column(models, 0), QStringList({"ПРИНТЕР", "ПРИНТЕР", "МОНИТОР"}));

    const QRect cell = departments->visualRect(departments->model()->index(0, 1));
    // A plain click without Ctrl on the first department empties the models until the next ChSel.
    QTest::mouseClick(departments->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(models->rowCount(), 0);
}

void tst_ReportWindow::insertKeyHighlights()
{
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    control<QCheckBox>(window, "Depts")->setChecked(true);
    control<QCheckBox>(window, "Terrs")->setChecked(true);
    auto *grid = control<CriteriaGrid>(window, "DBGridTDepts");
    grid->setFocus();
    // The current cell is set on row 0 without selecting it, and the selection is cleared, so only
    // the keys below highlight rows.
    grid->setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
    grid->clearSelection();
    // Insert highlights row 0 and moves to row 1; Shift+Insert highlights row 1 and moves on,
    // giving rows {0, 1} with row 2 current.
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(grid->highlightedRows(), QList<int>({0, 1}));
    QCOMPARE(grid->currentRow(), 2);
    // Walking on with the arrow keeps the grid's own handling.
    QTest::keyClick(grid, Qt::Key_Down);
    // From row 2 the arrow moves to row 3, and the grid's normal selection replaces the earlier
    // highlights with that row alone.
    QCOMPARE(grid->highlightedRows(), QList<int>({3}));
}

// "Показать отчет": the workbook is saved, opened on the desktop, named in
// the status bar, and the window closes.
void tst_ReportWindow::buildsAndOpens()
{
    QFETCH(QString, backend);
    Setup setup(backend);
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    // Index 1 is report 2; the period runs from 1 January to 31 May 2013.
    control<QComboBox>(window, "reportslist")->setCurrentIndex(1);
    control<DateField>(window, "InstDateBeg")->setDate(QDate(2013, 1, 1));
    control<DateField>(window, "InstDateEnd")->setDate(QDate(2013, 5, 31));
    control<QCheckBox>(window, "Depts")->setChecked(true);
    control<QCheckBox>(window, "Terrs")->setChecked(true);
    control<QCheckBox>(window, "Prts")->setChecked(true);
    control<QCheckBox>(window, "AccUtiled")->setChecked(true);
    click(control<QPushButton>(window, "ChooseAllTerDepts"));
    click(control<QPushButton>(window, "ChSel"));
    // The model with a quote in its name alone.
    highlight(control<CriteriaGrid>(window, "DBGridModels"), 1, {"O'NEIL LASER"});
    click(control<QPushButton>(window, "BuildReport"));

    // An empty shown list means no message box appeared during the build.
    QCOMPARE(setup.context->scripted.shown.size(), 0);
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QCOMPARE(setup.reportFiles().size(), 1);
    QCOMPARE(setup.opened.size(), 1);
    // The opened path ends with the one file name in the reports folder, so the launcher got the
    // file that was written.
    QVERIFY(setup.opened.first().endsWith(setup.reportFiles().first()));
    QCOMPARE(setup.context->statusTexts.size(), 1);
    QVERIFY(setup.context->statusTexts.first().contains(setup.opened.first()));
    QString error;
    // readWorkbook reads the file back with openpyxl in a separate python3 process; a failure
    // leaves its stderr in error and an empty object.
    const QJsonObject book = readWorkbook(setup.opened.first(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Row 5, columns A to D: the number 1, the type, the model name with its quote kept, and the
    // count 1. rowText writes numbers as digits, so 1.0 becomes "1".
    QCOMPARE(rowText(book, 5, 4), QStringLiteral("1|ПРИНТЕР|O'NEIL LASER|1"));
    QCOMPARE(rowText(book, 6, 4), QStringLiteral("2||ВСЕГО УСТРОЙСТВ|1"));
    // maxRow 6 means nothing is written below the total row.
    QCOMPARE(book[QStringLiteral("maxRow")].toInt(), 6);
}

// Nothing highlighted: the no-data message, no workbook, nothing opened.
void tst_ReportWindow::nothingHighlighted()
{
    QFETCH(QString, backend);
    Setup setup(backend);
    REQUIRE_REGISTER(setup.reg);
    // Reports 1 and 4 each get a new window on the same Setup, so the context's messages, files
    // and status texts add up over both passes.
    for (const int report : {1, 4}) {
        auto window = setup.open();
        control<QComboBox>(window, "reportslist")->setCurrentIndex(report - 1);
        control<QCheckBox>(window, "Depts")->setChecked(true);
        click(control<QPushButton>(window, "AllDevTypes"));
        // Report 4 also confirms departments, so its models grid has rows but none highlighted;
        // report 1 stops at the types.
        if (report == 4) {
            // Departments but no model.
            click(control<QPushButton>(window, "ChooseAllTerDepts"));
            click(control<QPushButton>(window, "ChSel"));
            QVERIFY(control<CriteriaGrid>(window, "DBGridModels")->rowCount() > 0);
        }
        click(control<QPushButton>(window, "BuildReport"));
        // Exactly one message, the no-data text, is expected per pass; clearing shown afterwards
        // keeps the next pass's check to its own message.
        QCOMPARE(setup.context->scripted.messages(), QStringList{ReportBuilder::noDataMessage});
        setup.context->scripted.shown.clear();
        // The window still ends as Accepted when there is no data.
        QCOMPARE(window->result(), int(QDialog::Accepted));
    }
    // After both passes no file was written, none opened and no status text set.
    QVERIFY(setup.reportFiles().isEmpty());
    QVERIFY(setup.opened.isEmpty());
    QVERIFY(setup.context->statusTexts.isEmpty());
}

// No report chosen: the window says so and stays open; nothing is made.
void tst_ReportWindow::noReportChosen()
{
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    // A fresh window with no stored choice has report 0, shown at full height.
    QCOMPARE(window->reportNumber(), 0);
    QCOMPARE(window->height(), ReportWindow::fullHeight - ReportWindow::captionHeight);
    click(control<QPushButton>(window, "BuildReport"));
    QCOMPARE(setup.context->scripted.messages(), QStringList{ReportBuilder::noReportMessage});
    // With no report chosen the window stays visible after the message and writes and opens
    // nothing.
    QVERIFY(window->isVisible());
    QVERIFY(setup.reportFiles().isEmpty());
    QVERIFY(setup.opened.isEmpty());
}

// The period's dates are typed as in every date field: an impossible one
// is refused before anything is built.
void tst_ReportWindow::typedPeriod_data()
{
    QTest::addColumn<QString>("typed"); // over "С даты"
    QTest::addColumn<QString>("shown"); // what the refusal names; empty: taken
    // Both "01012013" and "1.1.2013" are taken as 1 January 2013; an empty shown marks a row where
    // the date is accepted.
    QTest::newRow("digits alone") << "01012013" << QString();
    QTest::newRow("with dots") << "1.1.2013" << QString();
    // An impossible date is refused and named as typed; "01.01" is named with underscores in place
    // of the year.
    QTest::newRow("30 February") << "30.02.2013"
                                 << "30.02.2013";
    QTest::newRow("no year") << "01.01"
                             << "01.01.____";
}

void tst_ReportWindow::typedPeriod()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    // Report 2 shows the date group, so the typed date is checked when building.
    control<QComboBox>(window, "reportslist")->setCurrentIndex(1);
    auto *begin = control<DateField>(window, "InstDateBeg");
    // The date before typing is kept so a refused entry can be shown to leave it unchanged.
    const QDate before = begin->date();
    begin->selectAll(); // as Tab into the field leaves it
    QTest::keyClicks(begin, typed);
    click(control<QPushButton>(window, "BuildReport"));
    // Only messages containing the ДД.ММ.ГГГГ pattern count as date refusals; other messages from
    // the build are left out of this list.
    const QStringList dateMessages =
        setup.context->scripted.messages().filter(QStringLiteral("ДД.ММ.ГГГГ"));
    // An accepted row must give 1 January 2013 and no date message; what the build itself shows
    // then is not checked.
    if (shown.isEmpty()) {
        QCOMPARE(begin->date(), QDate(2013, 1, 1));
        QVERIFY(dateMessages.isEmpty());
        return;
    }
    // Refused before anything is built; the window stays for a correction.
    QCOMPARE(begin->date(), before);
    QCOMPARE(setup.context->scripted.messages().size(), 1);
    QCOMPARE(dateMessages.size(), 1);
    QVERIFY2(dateMessages.first().contains(shown), qPrintable(dateMessages.first()));
    QVERIFY(setup.reportFiles().isEmpty());
    QVERIFY(window->isVisible());
}

namespace {

QString describe(const QWidget *widget)
{
    // Gives "name x,y wxh", for example "BuildReport 10,300 100x25", so each listed problem names
    // both controls and their places.
    return QStringLiteral("%1 %2,%3 %4x%5")
        .arg(widget->objectName())
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height());
}

// The controls placed directly in container, as shown.
QList<QWidget *> placed(QWidget *container)
{
    QList<QWidget *> widgets;
    // Direct children only, since each group box is checked as a container of its own; children
    // that are windows, such as popups, are skipped.
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo judges visibility relative to the container, so the check does not depend on
        // whether the window itself is on screen.
        if (child->isVisibleTo(container) && !child->isWindow())
            widgets << child;
    }
    return widgets;
}

} // namespace

// Report 4's full window: every control inside its group's frame, none
// touching another, every text within its control, and each label centred on
// its field.
void tst_ReportWindow::controlsFitTheirPlaces()
{
    Setup setup(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    control<QComboBox>(window, "reportslist")->setCurrentIndex(3);
    // The layout for report 4 is asked for directly as well as through the list, so the full
    // arrangement is checked.
    window->arrangeReportBoxes(4);
    // The window and every group box at any depth, since findChildren searches the whole tree by
    // default.
    QList<QWidget *> containers{window.get()};
    for (QGroupBox *group : window->findChildren<QGroupBox *>())
        containers << group;
    QStringList problems;
    for (QWidget *container : containers) {
        const auto *group = qobject_cast<QGroupBox *>(container);
        // Inside a group's frame, clear of its lines and of its title.
        QRect inside = container->rect();
        QRect title;
        if (group) {
            // The style option is filled as for painting the group box, so the frame and title
            // rects match what is drawn.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.textAlignment = group->alignment();
            // The frame rect is shrunk by 2 pixels on each side, so a control must stay clear of
            // the frame's lines, not merely inside its outer edge.
            inside =
                group->style()
                    ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group)
                    .adjusted(2, 2, -2, -2);
            title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                   QStyle::SC_GroupBoxLabel, group);
        }
        const QList<QWidget *> widgets = placed(container);
        for (QWidget *widget : widgets) {
            if (!inside.contains(widget->geometry()) || widget->geometry().intersects(title))
                problems << describe(widget) + QStringLiteral(" outside ") + describe(container);
            for (QWidget *other : widgets) {
                // Controls at least two pixels apart; groups may stand closer.
                const int margin = qobject_cast<QGroupBox *>(widget) ? 0 : 1;
                if (other != widget &&
                    widget->geometry()
                        .adjusted(-margin, -margin, margin, margin)
                        .intersects(other->geometry().adjusted(-margin, -margin, margin, margin)))
                    problems << describe(widget) + QStringLiteral(" touches ") + describe(other);
            }
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            // A button with text must be as wide as its size hint; its height may be up to 2
            // pixels short.
            if (button && !button->text().isEmpty() &&
                (button->sizeHint().width() > button->width() ||
                 button->sizeHint().height() > button->height() + 2)) {
                problems << describe(button) + QStringLiteral(" needs %1x%2")
                                                   .arg(button->sizeHint().width())
                                                   .arg(button->sizeHint().height());
            }
        }
    }
    for (const auto &[label, field] :
         {std::pair{"Label1", "InstDateBeg"}, {"Label2", "InstDateEnd"}}) {
        const QLabel *text = control<QLabel>(window, label);
        const QWidget *edit = control<DateField>(window, field);
        // Each date label must be centred within a pixel of its field's vertical centre and end
        // before the field begins.
        if (qAbs(text->geometry().center().y() - edit->geometry().center().y()) > 1 ||
            text->geometry().right() >= edit->x())
            problems << describe(text) + QStringLiteral(" beside ") + describe(edit);
    }
    // All problems are gathered first and shown in one failure, so one run lists every misplaced
    // control.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    // The report list in the input colour, as the other fields.
    const QImage shot = control<QComboBox>(window, "reportslist")->grab().toImage();
    // Right of the text, left of the arrow.
    const QColor middle = shot.pixelColor(shot.width() * 3 / 4, shot.height() / 2);
    const QColor input = WindowLook::inputColour();
    // The sum of the three channel differences may be at most 6, which allows for slight shading
    // by the style.
    QVERIFY2(qAbs(middle.red() - input.red()) + qAbs(middle.green() - input.green()) +
                     qAbs(middle.blue() - input.blue()) <=
                 6,
             qPrintable(middle.name() + QStringLiteral(" instead of ") + input.name()));
}

// "Прервать" while the report is written: it stops, the partial file goes,
// nothing opens and the window stays for another try.
void tst_ReportWindow::stopRemovesThePartialFile()
{
    QFETCH(QString, backend);
    Setup setup(backend);
    REQUIRE_REGISTER(setup.reg);
    auto window = setup.open();
    // Report 4 with every department and model chosen, so the build writes rows and reports
    // progress.
    control<QComboBox>(window, "reportslist")->setCurrentIndex(3);
    control<DateField>(window, "InstDateBeg")->setDate(QDate(2013, 1, 1));
    control<DateField>(window, "InstDateEnd")->setDate(QDate(2013, 5, 31));
    control<QCheckBox>(window, "Depts")->setChecked(true);
    click(control<QPushButton>(window, "AllDevTypes"));
    click(control<QPushButton>(window, "ChooseAllTerDepts"));
    click(control<QPushButton>(window, "ChSel"));
    click(control<QPushButton>(window, "ModelsSelectAll"));
    auto *stop = control<QPushButton>(window, "StopReport");
    auto *build = control<QPushButton>(window, "BuildReport");
    // Stop is hidden until a build starts.
    QVERIFY(!stop->isVisible());
    QList<int> told;
    bool shownWhileWriting = false;
    // The handler runs while the report is being written: it records the row count, checks the
    // controls' state and presses Stop from inside, so the stop arrives during writing.
    connect(window.get(), &ReportWindow::progressShown, window.get(), [&](int rows) {
        told << rows;
        shownWhileWriting =
            stop->isVisible() && !build->isVisible() &&
            control<QProgressBar>(window, "ReportProgress")->isVisible() &&
            control<QLabel>(window, "ReportProgressText")->text().contains(QString::number(rows)) &&
            !control<QGroupBox>(window, "ModelsBox")->isEnabled();
        click(stop);
    });
    // click returns only after the build has ended, whether it was stopped or not.
    click(build);
    // A few rows: told once, after the last.
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first() > 0);
    // While writing, Stop replaced the build button, the progress bar and a text with the row
    // count were shown, and the model group was disabled.
    QVERIFY(shownWhileWriting);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isBuilding());
    QVERIFY(build->isVisible() && !stop->isVisible());
    QVERIFY(control<QGroupBox>(window, "ModelsBox")->isEnabled());
    QCOMPARE(setup.context->scripted.shown.size(), 0);
    QVERIFY(setup.opened.isEmpty());
    // No entry at all, hidden ones included, may be left in the reports folder, so the partial
    // workbook and anything written beside it are gone.
    QCOMPARE(QDir(setup.folder.filePath(QStringLiteral("reports")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(setup.context->statusTexts, QStringList{QStringLiteral("Отчет прерван")});

    // Built again without stopping: the report comes as usual.
    disconnect(window.get(), &ReportWindow::progressShown, nullptr, nullptr);
    click(build);
    // The second build goes through as in buildsAndOpens: accepted, one file written and that file
    // opened.
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QCOMPARE(setup.reportFiles().size(), 1);
    QCOMPARE(setup.opened.size(), 1);
}

QTEST_MAIN(tst_ReportWindow)
#include "tst_reportwindow.moc"
