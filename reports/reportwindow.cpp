/*
 * Builds the reports dialog, keeps its choices between runs and drives the writing of a report.
 * The constructor builds every group of controls and then restores the ticks, dates and report
 * choice from the settings section. Restored ticks fire the same handlers a click does, and these
 * refill the department and model grids through CriteriaLists. "Выбрать выделенные" copies the
 * highlighted department ids into m_chosenDepartmentIds, and the model list is filtered by them.
 * buildReport checks the choice and the dates, then makeReport takes a spreadsheet from the
 * factory and gives ReportBuilder a progress callback; setBuilding swaps the buttons for the
 * progress widgets while it runs. done and the destructor both write the settings back.
 */
#include "reportwindow.h"

#include "appcontext.h"
#include "criteriagrid.h"
#include "datefield.h"
#include "inistorage.h"
#include "officeerror.h"
#include "reportbuilder.h"
#include "spreadsheetapplication.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <tuple>

// saveSettings and restoreSettings read and write every key in this one section.
const QString ReportWindow::settingsSection = QStringLiteral("REPORTS");

namespace {

// Column indices of the department grid: the hidden id column holds the numbers that
// collectCriteria and chooseSelectedDepartments read, and the name column is the one shown.
enum DepartmentColumn { DepartmentIdColumn, DepartmentNameColumn };
// Column indices of the model grid: only the highlighted texts of the name column go into the
// criteria.
enum ModelColumn { ModelDeviceColumn, ModelNameColumn };

// Both period fields start at this date, and restoreSettings replaces it only with a stored date
// that parses as valid.
const QDate defaultDate(2013, 4, 20);
// The first row of controls in a group, below its title and frame line.
constexpr int fieldTop = 20;
// Dates are saved as text in this pattern and parsed back with the same one; a stored text that no
// longer matches parses as invalid, and the field keeps its default.
const QString dateFormat = QStringLiteral("dd.MM.yyyy");

// Builds a tick's settings key from its group and object name, for example "DevType.Mons" gives
// "DevType.Mons.<P>.Checked"; save and restore both use it, so their keys always match.
QString checkedKey(const QString &path)
{
    return path + QStringLiteral(".<P>.Checked");
}

QCheckBox *makeTick(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    auto *tick = new QCheckBox(text, parent);
    tick->setObjectName(QLatin1String(name));
    tick->setGeometry(place);
    return tick;
}

QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &title, const QRect &place)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(place);
    return group;
}

} // namespace

// Order matters: the controls must exist before restoreSettings sets them, and their signals are
// already connected, so the restored ticks query the lists; arrangeReportBoxes then sizes the
// window for the restored report.
ReportWindow::ReportWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_lists(context.session())
    , m_spreadsheetFactory([] { return std::make_unique<SpreadsheetApplication>(); })
{
    setObjectName(QStringLiteral("TReportForm"));
    buildControls();
    restoreSettings();
    arrangeReportBoxes(reportNumber());
}

// done has already saved once when the dialog closes through it; this second write stores the same
// values.
ReportWindow::~ReportWindow()
{
    saveSettings();
}

void ReportWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Отчеты"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WindowLook::setWindowBackground(this);
    setFont(WindowLook::arial(12));

    auto *reportGroup = makeGroup(this, "GroupBox2", QStringLiteral("Наименование отчета"),
                                  QRect(4, 0, groupWidth, 48));
    m_reportList = new QComboBox(reportGroup);
    m_reportList->setObjectName(QStringLiteral("reportslist"));
    m_reportList->setGeometry(8, fieldTop, innerWidth, 24);
    m_reportList->addItems(ReportDefinition::listItems());
    // The list starts with no report chosen, so reportNumber gives 0 until restoreSettings or the
    // user picks one.
    m_reportList->setCurrentIndex(-1);
    WindowLook::setFieldLook(m_reportList, WindowLook::inputColour(), WindowLook::arial(11, true));
    // The style draws a list that cannot be typed in as a button, in a
    // gradient lighter than its palette: the list is given a plain field of
    // the input colour and a frame of its own instead.
    m_reportList->setStyleSheet(
        QStringLiteral("QComboBox { background-color: %1; border: 1px solid #8f8f8f; "
                       "border-radius: 2px; padding: 1px 4px; }")
            .arg(WindowLook::inputColour().name()));
    // activated is emitted only on a user's choice, not on setCurrentIndex, which is why the
    // constructor calls arrangeReportBoxes itself after restoring; index 0 is report 1.
    connect(m_reportList, &QComboBox::activated, this,
            [this](int index) { arrangeReportBoxes(index + 1); });

    m_dateBox =
        makeGroup(this, "InstDateBox", QStringLiteral("Выбор периода установки АРМ  для отчета"),
                  QRect(4, 50, groupWidth, 48));
    // Each label as tall as its field and centred on it.
    for (const auto &[name, text, left] :
         {std::tuple{"Label1", "С даты", 10}, std::tuple{"Label2", "по дату", 240}}) {
        QLabel *label = WindowLook::makeLabel(m_dateBox, QLatin1String(name),
                                              QString::fromUtf8(text), left, fieldTop);
        label->setFixedHeight(24);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The two period fields differ only in object name and left edge; both start at the default
    // date.
    const auto makeDate = [this](const char *name, int left) {
        auto *date = new DateField(m_context.ui(), defaultDate, m_dateBox);
        date->setObjectName(QLatin1String(name));
        date->setGeometry(left, fieldTop, 120, 24);
        WindowLook::setFieldLook(date, WindowLook::inputColour(), WindowLook::arial(12));
        return date;
    };
    m_dateBegin = makeDate("InstDateBeg", 70);
    m_dateEnd = makeDate("InstDateEnd", 300);

    buildDepartmentGroup();
    buildTypeGroup();
    buildModelGroup();

    // The bottom buttons get an empty rectangle here, because their row depends on the window
    // height, which placeButtons sets once arrangeReportBoxes knows the report.
    m_buildButton = WindowLook::makeButton(this, QStringLiteral("BuildReport"),
                                           QStringLiteral("Показать отчет"), QRect());
    m_exitButton = WindowLook::makeButton(this, QStringLiteral("ExitBtn"),
                                          QStringLiteral("Закрыть окно"), QRect());
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ReportProgress"));
    m_progressBar->setRange(0, 0); // the rows to come are not counted beforehand
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("ReportProgressText"));
    m_stopButton = WindowLook::makeButton(this, QStringLiteral("StopReport"),
                                          QStringLiteral("Прервать"), QRect());
    // The progress widgets share the bottom row with the two buttons and stay hidden until
    // setBuilding(true) swaps them in.
    for (QWidget *widget :
         {static_cast<QWidget *>(m_progressBar), static_cast<QWidget *>(m_progressText),
          static_cast<QWidget *>(m_stopButton)})
        widget->hide();
    // Stopping only sets a flag; the report ends when showProgress next returns false.
    connect(m_stopButton, &QPushButton::clicked, this, &ReportWindow::stopBuilding);
    connect(m_buildButton, &QPushButton::clicked, this, &ReportWindow::buildReport);
    // Esc closes the window as this button does (QDialog's own reject).
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportWindow::buildDepartmentGroup()
{
    // The group sits at 100 under the date group, and arrangeReportBoxes moves it up to 50 when
    // the date group is hidden.
    m_departmentBox =
        makeGroup(this, "TerrOrDept", QStringLiteral("Выбор филиалов и отделов для отчета"),
                  QRect(4, 100, groupWidth, 217));
    m_branches = makeTick(m_departmentBox, "Terrs", QStringLiteral("Филиалы"),
                          QRect(10, fieldTop + 1, 80, 20));
    m_departments = makeTick(m_departmentBox, "Depts", QStringLiteral("Отделы"),
                             QRect(95, fieldTop + 1, 80, 20));
    auto *chooseSelected =
        WindowLook::makeButton(m_departmentBox, QStringLiteral("ChSel"),
                               QStringLiteral("Выбрать выделенные"), QRect(180, fieldTop, 170, 22));
    chooseSelected->setFont(WindowLook::arial(12, true));
    auto *chooseAll = WindowLook::makeButton(m_departmentBox, QStringLiteral("ChooseAllTerDepts"),
                                             QStringLiteral("Выбрать все"),
                                             QRect(groupWidth - 8 - 123, fieldTop, 123, 22));
    // The id column of this grid is hidden but kept, because the ids are read from the highlighted
    // rows.
    m_departmentGrid = new CriteriaGrid(
        QStringLiteral("DBGridTDepts"),
        {QStringLiteral("TDEPTID"), QStringLiteral("Филиалы/отделы ТАРВИС")}, m_departmentBox);
    m_departmentGrid->setGeometry(8, fieldTop + 24, innerWidth, 168);
    m_departmentGrid->setColumnHidden(DepartmentIdColumn, true);
    m_departmentGrid->setColumnWidth(DepartmentNameColumn, 400);
    m_departmentGrid->horizontalHeader()->setStretchLastSection(true);

    // Either tick requeries the whole list, passing both ticks' states.
    connect(m_branches, &QCheckBox::toggled, this, &ReportWindow::updateDepartments);
    connect(m_departments, &QCheckBox::toggled, this, &ReportWindow::updateDepartments);
    connect(chooseSelected, &QPushButton::clicked, this, &ReportWindow::chooseSelectedDepartments);
    // This only highlights rows; the model list does not change until "Выбрать выделенные" is
    // pressed.
    connect(chooseAll, &QPushButton::clicked, m_departmentGrid, &CriteriaGrid::highlightAll);
    // A click in the grid starts a new choice: the models wait for the next
    // "Выбрать выделенные".
    connect(m_departmentGrid, &QTableWidget::cellClicked, this, [this] {
        m_chosenDepartmentIds.clear();
        updateModels();
    });
}

void ReportWindow::buildTypeGroup()
{
    m_typeBox = makeGroup(this, "DevType", QStringLiteral("Выбор типов устройств для отчета "),
                          QRect(4, 318, groupWidth, 47));
    // Each tick as wide as its text needs, a few pixels apart; the button
    // at the right edge.
    int left = 8;
    // Each tick takes its text's width plus 2 and the next starts 6 pixels further right; for
    // example, a hint of 120 gives width 122 and moves left on by 128. left is captured by
    // reference, so it carries across the calls.
    const auto placeTick = [&](const char *name, const QString &text) {
        QCheckBox *tick = makeTick(m_typeBox, name, text, QRect());
        const int width = tick->sizeHint().width() + 2;
        tick->setGeometry(left, fieldTop + 1, width, 20);
        left += width + 6;
        return tick;
    };
    m_systemUnits = placeTick("SBs", QStringLiteral("Системные блоки"));
    m_monitors = placeTick("Mons", QStringLiteral("Мониторы"));
    m_printers = placeTick("Prts", QStringLiteral("Принтеры"));
    m_upsUnits = placeTick("UPSs", QStringLiteral("Блоки UPS"));
    auto *allTypes = WindowLook::makeButton(m_typeBox, QStringLiteral("AllDevTypes"),
                                            QStringLiteral("Все устройства"), QRect());
    // The button is at least 100 pixels wide and ends 8 pixels inside the group's right edge.
    const int buttonWidth = std::max(allTypes->sizeHint().width() + 4, 100);
    allTypes->setGeometry(groupWidth - 8 - buttonWidth, fieldTop, buttonWidth, 22);
    // Any change of device type refills the model list.
    for (QCheckBox *tick : {m_systemUnits, m_monitors, m_printers, m_upsUnits})
        connect(tick, &QCheckBox::toggled, this, &ReportWindow::updateModels);
    connect(allTypes, &QPushButton::clicked, this, &ReportWindow::tickAllDeviceTypes);
}

void ReportWindow::buildModelGroup()
{
    m_modelBox = makeGroup(this, "ModelsBox",
                           QStringLiteral("Выбор наименований моделей устройств для отчета "),
                           QRect(4, 366, groupWidth, 211));
    auto *selectAll = WindowLook::makeButton(m_modelBox, QStringLiteral("ModelsSelectAll"),
                                             QStringLiteral("Выбрать все модели из списка"),
                                             QRect(8, fieldTop, 210, 22));
    // The two ticks one under the other, right of the button, inside the frame.
    const int tickLeft = 8 + 210 + 8;
    // tickLeft is 226, so with groupWidth 523 each tick is 289 wide and ends 8 pixels inside the
    // frame.
    m_withWrittenOff =
        makeTick(m_modelBox, "AccUtiled", QStringLiteral("Учитывать списанные устройства"),
                 QRect(tickLeft, fieldTop + 1, groupWidth - 8 - tickLeft, 20));
    m_withAutomatic = makeTick(m_modelBox, "AccNoname", QStringLiteral("Учитывать безымянные СБ"),
                               QRect(tickLeft, fieldTop + 23, groupWidth - 8 - tickLeft, 20));
    m_modelGrid = new CriteriaGrid(
        QStringLiteral("DBGridModels"),
        {QStringLiteral("Тип"), QStringLiteral("Наименования моделей устройств")}, m_modelBox);
    // The grid starts at 66, under the second tick, which ends at 63.
    m_modelGrid->setGeometry(8, fieldTop + 46, innerWidth, 140);
    m_modelGrid->setColumnWidth(ModelDeviceColumn, 100);
    m_modelGrid->setColumnWidth(ModelNameColumn, 270);
    m_modelGrid->horizontalHeader()->setStretchLastSection(true);

    connect(selectAll, &QPushButton::clicked, m_modelGrid, &CriteriaGrid::highlightAll);
    // The written-off tick reaches the report only through collectCriteria's accUtiledIn.
    connect(m_withWrittenOff, &QCheckBox::toggled, this, &ReportWindow::updateModels);
    connect(m_withAutomatic, &QCheckBox::toggled, this, &ReportWindow::updateModels);
}

// Everything goes in one row 26 pixels above the bottom: 580 in the full window (client 606) and
// 292 in the compact one (client 318). The stop button has exactly the exit button's place, and
// the progress bar has the build button's left edge; setBuilding shows one set or the other. The
// text fills 201 pixels between the bar and the right-hand button.
void ReportWindow::placeButtons(int clientHeight)
{
    const int top = clientHeight - 26;
    m_buildButton->setGeometry(4, top, 200, 22);
    m_exitButton->setGeometry(clientWidth - 4 - 160, top, 160, 22);
    m_progressBar->setGeometry(4, top, 150, 22);
    m_progressText->setGeometry(162, top, clientWidth - 162 - 8 - 160, 22);
    m_stopButton->setGeometry(clientWidth - 4 - 160, top, 160, 22);
}

// The list index is zero-based and the reports start at 1, so "no selection" (-1) becomes 0.
int ReportWindow::reportNumber() const
{
    return m_reportList->currentIndex() + 1;
}

// Only the ArmCount report is compact: it hides the date, type and model groups and moves the
// department group up under the report list. setFixedSize keeps the user from resizing, and the
// buttons follow the new height.
void ReportWindow::arrangeReportBoxes(int report)
{
    const bool full = report != ReportDefinition::ArmCount;
    m_dateBox->setVisible(full);
    m_typeBox->setVisible(full);
    m_modelBox->setVisible(full);
    m_departmentBox->move(m_departmentBox->x(), full ? 100 : 50);
    // Heights are outer sizes, so the caption is taken off: 638 gives 606 and 350 gives 318.
    const int clientHeight = (full ? fullHeight : compactHeight) - captionHeight;
    setFixedSize(clientWidth, clientHeight);
    placeButtons(clientHeight);
}

void ReportWindow::updateDepartments()
{
    // The query uses the context's scope clause and the two ticks; each row becomes an id text and
    // a name for the grid.
    runAction(m_context, this, [this] {
        const QList<ReportDepartment> rows = m_lists.departments(
            m_context.scopeClause(), m_departments->isChecked(), m_branches->isChecked());
        QList<QStringList> texts;
        for (const ReportDepartment &row : rows)
            texts.append({QString::number(row.id), row.name});
        m_departmentGrid->setRows(texts);
    });
}

DeviceTypes ReportWindow::tickedTypes() const
{
    // The four ticks in the order of DeviceTypes' fields: system units, monitors, printers, UPS.
    return {m_systemUnits->isChecked(), m_monitors->isChecked(), m_printers->isChecked(),
            m_upsUnits->isChecked()};
}

void ReportWindow::updateModels()
{
    runAction(m_context, this, [this] {
        // The models follow the departments last chosen with "Выбрать выделенные", not those
        // highlighted now.
        const QList<ReportModel> rows =
            m_lists.models(m_context.scopeClause(), m_chosenDepartmentIds, tickedTypes(),
                           m_withAutomatic->isChecked());
        QList<QStringList> texts;
        for (const ReportModel &row : rows)
            texts.append({row.device, row.model});
        m_modelGrid->setRows(texts);
    });
}

// The old choice is dropped first, so the list holds only the ids highlighted now; an id text that
// is not a number becomes 0 through toLongLong.
void ReportWindow::chooseSelectedDepartments()
{
    m_chosenDepartmentIds.clear();
    for (const QString &id : m_departmentGrid->highlightedTexts(DepartmentIdColumn))
        m_chosenDepartmentIds << id.toLongLong();
    updateModels();
}

void ReportWindow::tickAllDeviceTypes()
{
    // The list is refreshed once, with all four ticked, rather than once
    // for each box that changes on the way.
    for (QCheckBox *tick : {m_systemUnits, m_monitors, m_printers, m_upsUnits}) {
        // The blocker keeps each tick from emitting toggled, so updateModels runs once after the
        // loop instead of up to four times.
        const QSignalBlocker blocker(tick);
        tick->setChecked(true);
    }
    updateModels();
}

// Unlike the model list, the departments here are those highlighted at the moment, not
// m_chosenDepartmentIds. The device types go in twice, once as the list text typeList builds and
// once as four flags.
ReportCriteria ReportWindow::collectCriteria() const
{
    ReportCriteria criteria;
    QList<qint64> ids;
    for (const QString &id : m_departmentGrid->highlightedTexts(DepartmentIdColumn))
        ids << id.toLongLong();
    criteria.terrsIn = ReportCriteria::departmentList(ids);
    criteria.modelsIn = ReportCriteria::modelList(m_modelGrid->highlightedTexts(ModelNameColumn));
    const DeviceTypes types = tickedTypes();
    criteria.typesIn =
        ReportCriteria::typeList(types.systemUnits, types.monitors, types.printers, types.upsUnits);
    criteria.accUtiledIn =
        m_withWrittenOff->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    criteria.dateBegin = m_dateBegin->date();
    criteria.dateEnd = m_dateEnd->date();
    criteria.systemUnits = types.systemUnits;
    criteria.monitors = types.monitors;
    criteria.printers = types.printers;
    criteria.upsUnits = types.upsUnits;
    return criteria;
}

void ReportWindow::buildReport()
{
    const int number = reportNumber();
    // The range check catches 0, when no report is chosen; the window stays open for a choice.
    if (number < 1 || number > ReportDefinition::reportCount) {
        // Nothing to build: the window stays open for a choice.
        m_context.ui().showMessage(this, ReportBuilder::noReportMessage,
                                   UserInterface::Icon::Warning);
        return;
    }
    // showProgress lets events run while a report is written, so this keeps a second start from
    // beginning inside the first.
    if (m_building)
        return;
    // A period date still being typed is taken now, or refused.
    if (!m_dateBox->isHidden() && (!m_dateBegin->acceptInput() || !m_dateEnd->acceptInput()))
        return;
    bool finished = false;
    // finished is captured by reference. An OfficeError is shown as an error and leaves finished
    // false, so the window stays open.
    runAction(m_context, this, [&] {
        try {
            finished = makeReport(number, collectCriteria());
        } catch (const OfficeError &error) {
            m_context.ui().showError(this, error.message());
        }
    });
    // accept closes the dialog, and done saves the settings on the way.
    if (finished)
        accept();
}

// Disabling a direct child such as a group also disables the controls inside it, so one loop locks
// every choice. The progress widgets are skipped, so "Прервать" stays usable. The stop flag is
// cleared both on start and on end, so an earlier stop never cancels the next run.
void ReportWindow::setBuilding(bool building)
{
    m_building = building;
    m_stopRequested = false;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != m_progressBar && child != m_progressText && child != m_stopButton)
            child->setEnabled(!building);
    }
    m_buildButton->setVisible(!building);
    m_exitButton->setVisible(!building);
    m_progressBar->setVisible(building);
    m_progressText->setVisible(building);
    m_progressText->clear();
    m_stopButton->setVisible(building);
}

bool ReportWindow::showProgress(int rowsWritten)
{
    m_progressText->setText(QStringLiteral("Записано строк: %1").arg(rowsWritten));
    // The number of rows is also sent out as a signal for anything that watches the progress.
    Q_EMIT progressShown(rowsWritten);
    // The bar moves and "Прервать" can be pressed while the report is written.
    QCoreApplication::processEvents();
    // Returns false once stop is requested; this value answers the builder's progress callback.
    return !m_stopRequested;
}

void ReportWindow::reject()
{
    // Esc while a report is written stops it; the window stays.
    if (m_building) {
        stopBuilding();
        return;
    }
    QDialog::reject();
}

// Returns true when the dialog may close and false only for a stopped report. The spreadsheet
// lives only for this call; the builder is declared after it and so is destroyed first, while its
// reference is still valid.
bool ReportWindow::makeReport(int number, const ReportCriteria &criteria)
{
    const std::unique_ptr<SpreadsheetApplication> spreadsheet = m_spreadsheetFactory();
    ReportBuilder builder(m_context.session(), *spreadsheet);
    builder.setProgress([this](int rows) { return showProgress(rows); });
    // The path is fetched before the controls are locked, so a failure here leaves the window
    // usable.
    const QString filePath = spreadsheet->newReportPath(ReportBuilder::sheetName);
    setBuilding(true);
    ReportBuilder::Outcome outcome = ReportBuilder::Outcome::NoReport;
    // Any exception first unlocks the window and then goes on to buildReport, which shows
    // OfficeError; without this catch a failed build would leave every control disabled.
    try {
        outcome = builder.build(number, criteria, filePath);
    } catch (...) {
        setBuilding(false);
        throw;
    }
    setBuilding(false);
    // NoData, NoLayout and NoReport each show their message and still close the window; only
    // Stopped keeps it open. Built falls through to show the workbook.
    switch (outcome) {
    case ReportBuilder::Outcome::Built:
        break;
    case ReportBuilder::Outcome::NoData:
        m_context.ui().showMessage(this, ReportBuilder::noDataMessage);
        return true;
    case ReportBuilder::Outcome::NoLayout:
        m_context.ui().showMessage(this, ReportBuilder::noLayoutMessage);
        return true;
    case ReportBuilder::Outcome::NoReport:
        m_context.ui().showMessage(this, ReportBuilder::noReportMessage);
        return true;
    case ReportBuilder::Outcome::Stopped:
        m_context.showStatusText(QStringLiteral("Отчет прерван"));
        return false;
    }
    // The report has been saved either way; if no program handles the file type or the program
    // fails to start, the warning names the cause and the saved path.
    const ShownWorkbook shown = spreadsheet->setVisible(true);
    m_context.showStatusText(QStringLiteral("Отчет сохранен: %1").arg(shown.filePath));
    if (!shown.hasHandler || !shown.opened) {
        m_context.ui().showMessage(
            this,
            QStringLiteral("Не удалось открыть отчет: %1 для файлов .xlsx. Отчет сохранен в "
                           "файле %2")
                .arg(shown.hasHandler ? QStringLiteral("программа не запустилась")
                                      : QStringLiteral("не назначена программа"),
                     shown.filePath),
            UserInterface::Icon::Warning);
    }
    return true;
}

// Settings are written before QDialog::done, so they are saved however the dialog closes.
void ReportWindow::done(int result)
{
    saveSettings();
    QDialog::done(result);
}

// Each control is stored under its group and object name; the report list stores its raw index,
// which is -1 when no report is chosen.
void ReportWindow::saveSettings()
{
    IniStorage &storage = m_context.iniStorage();
    const auto tick = [&](const QString &path, const QCheckBox *box) {
        storage.writeProperty(settingsSection, checkedKey(path), box->isChecked());
    };
    tick(QStringLiteral("DevType.Mons"), m_monitors);
    tick(QStringLiteral("DevType.Prts"), m_printers);
    tick(QStringLiteral("DevType.SBs"), m_systemUnits);
    tick(QStringLiteral("DevType.UPSs"), m_upsUnits);
    storage.writeProperty(settingsSection, QStringLiteral("GroupBox2.reportslist.<P>.ItemIndex"),
                          m_reportList->currentIndex());
    storage.writeProperty(settingsSection, QStringLiteral("InstDateBox.InstDateBeg.<P>.Date"),
                          m_dateBegin->date().toString(dateFormat));
    storage.writeProperty(settingsSection, QStringLiteral("InstDateBox.InstDateEnd.<P>.Date"),
                          m_dateEnd->date().toString(dateFormat));
    tick(QStringLiteral("ModelsBox.AccNoname"), m_withAutomatic);
    tick(QStringLiteral("ModelsBox.AccUtiled"), m_withWrittenOff);
    tick(QStringLiteral("TerrOrDept.Depts"), m_departments);
    tick(QStringLiteral("TerrOrDept.Terrs"), m_branches);
}

// A missing tick key falls back to the tick's current state, so it stays unchanged.
void ReportWindow::restoreSettings()
{
    const IniStorage &storage = m_context.iniStorage();
    // A tick restored runs its handler as a click would; the list position
    // does not run its own.
    const auto tick = [&](const QString &path, QCheckBox *box) {
        box->setChecked(
            storage.readProperty(settingsSection, checkedKey(path), box->isChecked()).toBool());
    };
    const auto date = [&](const QString &path, DateField *edit) {
        const QDate stored =
            QDate::fromString(storage.readProperty(settingsSection, path).toString(), dateFormat);
        if (stored.isValid())
            edit->setDate(stored);
    };
    // Device types are restored before the department ticks, so the model and department lists are
    // refilled as each tick changes.
    tick(QStringLiteral("DevType.Mons"), m_monitors);
    tick(QStringLiteral("DevType.Prts"), m_printers);
    tick(QStringLiteral("DevType.SBs"), m_systemUnits);
    tick(QStringLiteral("DevType.UPSs"), m_upsUnits);
    bool isNumber = false;
    const int index =
        storage.readProperty(settingsSection, QStringLiteral("GroupBox2.reportslist.<P>.ItemIndex"))
            .toInt(&isNumber);
    // Only -1 through count-1 are taken; other stored values or text that is not a number leave
    // the list with no report.
    if (isNumber && index >= -1 && index < m_reportList->count())
        m_reportList->setCurrentIndex(index);
    date(QStringLiteral("InstDateBox.InstDateBeg.<P>.Date"), m_dateBegin);
    date(QStringLiteral("InstDateBox.InstDateEnd.<P>.Date"), m_dateEnd);
    tick(QStringLiteral("ModelsBox.AccNoname"), m_withAutomatic);
    tick(QStringLiteral("ModelsBox.AccUtiled"), m_withWrittenOff);
    tick(QStringLiteral("TerrOrDept.Depts"), m_departments);
    tick(QStringLiteral("TerrOrDept.Terrs"), m_branches);
}
