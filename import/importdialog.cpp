/*
 * Builds the fixed-size import window and routes its clicks to WorkbookCheck, RegisterLoad and
 * InstallationDates, each run synchronously on the GUI thread through runStep, which turns a
 * thrown std::exception into an error box. Progress callbacks go through showProgress, which pumps
 * the event loop so that "Прервать" and closing still work during a run. setBusy brackets the
 * check, the load and the dates update, and the flags m_busy, m_loading, m_stopRequested and
 * m_closeWhenDone let reject put off closing until the action returns and closeIfAsked runs. A
 * load uses m_check, the last accepted check, which choosing a file clears first.
 */
#include "importdialog.h"

#include "appcontext.h"
#include "importerror.h"
#include "importworkbook.h"
#include "installationdates.h"
#include "registerload.h"
#include "registersnapshots.h"
#include "torasession.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace {

using Journal = ImportJournals::Journal;

// Navy and white are used in both orders: white on navy for the title and the journal viewer, navy
// on white for the path and the counters.
const QColor dialogColour(226, 243, 254);
const QColor navy(0, 0, 128);
const QColor ruleColour(255, 128, 0);

// Sets both the label roles (WindowText, Window) and the edit roles (Text, Base), so the same call
// colours a QLabel and the QPlainTextEdit; without autoFillBackground a plain label would not
// paint its Window colour.
void setColours(QWidget *widget, const QColor &text, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Where the register as it was before an action is kept, and how to get it back.
QString wayBackText(const QString &beforeWhat, const QString &snapshot,
                    const ConnectionSettings &settings)
{
    // The restore command is built from the session's connection settings, so the message names
    // the snapshot and the way to put it back; callers add the line break in front where they need
    // it.
    return QStringLiteral("Снимок реестра перед %1: %2\r\nВернуть прежний реестр: %3")
        .arg(beforeWhat, snapshot, RegisterSnapshots::restoreCommand(settings, snapshot));
}

// Only the viewer's first size: the user may resize it afterwards.
const QSize journalSize(640, 360);

} // namespace

// An empty journalFolder makes m_journals use ImportJournals::defaultFolder(); all widgets are
// made here once and never rebuilt.
ImportDialog::ImportDialog(AppContext &context, QWidget *parent, const QString &journalFolder)
    : QDialog(parent)
    , m_context(context)
    , m_journals(journalFolder)
{
    setObjectName(QStringLiteral("TARMsImport"));
    buildControls();
}

ImportDialog::~ImportDialog() = default;

void ImportDialog::buildControls()
{
    setWindowTitle(QStringLiteral("Инициализация БД"));
    // Every child below has a pixel geometry inside this fixed size, so moving one means checking
    // its neighbours.
    setFixedSize(363, 349);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WindowLook::setWindowBackground(this, dialogColour);
    setFont(WindowLook::arial(13));

    auto *title = new QLabel(QStringLiteral("Файл с данными об АРМах"), this);
    title->setObjectName(QStringLiteral("Label7"));
    title->setGeometry(5, 7, 348, 18);
    title->setFont(WindowLook::arial(15, true));
    setColours(title, Qt::white, navy);

    // Lies over the right end of the title label; made after it, so it is drawn above it.
    auto *choose = WindowLook::makeButton(this, QStringLiteral("ChooseDataFile"),
                                          QStringLiteral("..."), QRect(320, 8, 33, 16));
    connect(choose, &QPushButton::clicked, this, [this] { chooseDataFileClick(); });

    // Shows the path chosen last; it is set before the check runs, so it changes even when the
    // check then fails or is refused.
    m_fileNameIndicator = new QLabel(this);
    m_fileNameIndicator->setObjectName(QStringLiteral("FileNameIndicator"));
    m_fileNameIndicator->setGeometry(5, 31, 353, 20);
    m_fileNameIndicator->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColours(m_fileNameIndicator, navy, Qt::white);

    // A two-pixel label filled with the rule colour draws the line under the path.
    auto *rule = new QLabel(this);
    rule->setObjectName(QStringLiteral("Label1"));
    rule->setGeometry(5, 52, 353, 2);
    setColours(rule, ruleColour, ruleColour);

    buildCheckGroup();

    // Stays hidden until the first showProgress; the range 0..100 matches the percents the workers
    // report.
    m_prbar = new QProgressBar(this);
    m_prbar->setObjectName(QStringLiteral("Prbar"));
    m_prbar->setGeometry(5, 160, 353, 21);
    m_prbar->setRange(0, 100);
    m_prbar->setTextVisible(false);
    m_prbar->hide();

    m_loadData = WindowLook::makeButton(this, QStringLiteral("LoadData"),
                                        QStringLiteral("Загрузить"), QRect(5, 186, 353, 20));
    connect(m_loadData, &QPushButton::clicked, this, [this] { loadDataClick(); });
    // In the place of "Загрузить" while a load runs.
    m_stopLoad = WindowLook::makeButton(this, QStringLiteral("StopLoad"),
                                        QStringLiteral("Прервать"), QRect(5, 186, 353, 20));
    m_stopLoad->hide();
    connect(m_stopLoad, &QPushButton::clicked, this, [this] { stopLoadClick(); });
    auto *goodLog =
        WindowLook::makeButton(this, QStringLiteral("GoodLogOpen"),
                               QStringLiteral("Журнал загрузки"), QRect(5, 210, 124, 20));
    connect(goodLog, &QPushButton::clicked, this, [this] { showJournal(Journal::Good); });
    auto *errLog =
        WindowLook::makeButton(this, QStringLiteral("ErrLogOpen"), QStringLiteral("Журнал ошибок"),
                               QRect(130, 210, 124, 20));
    connect(errLog, &QPushButton::clicked, this, [this] { showJournal(Journal::Error); });
    auto *close = WindowLook::makeButton(this, QStringLiteral("CloseWind"),
                                         QStringLiteral("Закрыть"), QRect(273, 210, 85, 20));
    // Goes through the reject override, so a close during a load or check is put off rather than
    // taken at once.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    buildDatesGroup();

    // A window of its own beside the dialog, large enough for a journal's
    // lines and resizable: inside the small dialog only fragments showed.
    m_logShower = new QPlainTextEdit(QStringLiteral("LogShower"), this);
    m_logShower->setObjectName(QStringLiteral("LogShower"));
    // Qt::Tool makes this child a separate tool window of its own instead of a widget drawn inside
    // the dialog.
    m_logShower->setWindowFlags(Qt::Tool);
    m_logShower->setWindowTitle(QStringLiteral("Журнал"));
    m_logShower->resize(journalSize);
    m_logShower->setReadOnly(true);
    m_logShower->setFrameShape(QFrame::NoFrame);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(12);
    courier.setBold(true);
    m_logShower->setFont(courier);
    setColours(m_logShower, Qt::white, navy);
    m_logShower->hide();
    m_logShower->raise();
}

// Right-aligned bold navy-on-white value field; name becomes the objectName.
QLabel *ImportDialog::makeValueLabel(QWidget *parent, const char *name, const QRect &place)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(WindowLook::arial(13, true));
    setColours(label, navy, Qt::white);
    return label;
}

// The totals of the last accepted check go into m_allRecs and m_goodRecs; its button toggles the
// check journal.
QGroupBox *ImportDialog::buildCheckGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Проверка корректности данных"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(5, 60, 353, 97);
    WindowLook::makeLabel(group, QStringLiteral("Label3"), QStringLiteral("Всего записей"), 5, 24);
    m_allRecs = makeValueLabel(group, "AllRecs", QRect(208, 23, 137, 18));
    WindowLook::makeLabel(group, QStringLiteral("Label4"), QStringLiteral("Корректных записей"), 5,
                          46);
    m_goodRecs = makeValueLabel(group, "GoodRecs", QRect(245, 46, 100, 18));
    auto *checkLog =
        WindowLook::makeButton(group, QStringLiteral("CheckLogOpen"),
                               QStringLiteral("Журнал проверки"), QRect(8, 72, 337, 20));
    connect(checkLog, &QPushButton::clicked, this, [this] { showJournal(Journal::Check); });
    return group;
}

// Counting the matches only fills the two counters; "Проставить даты" runs the update with a
// progress bar and a snapshot.
QGroupBox *ImportDialog::buildDatesGroup()
{
    auto *group =
        new QGroupBox(QStringLiteral("Загрузка дат установки СВТ по данным учета ОС в 1С"), this);
    group->setObjectName(QStringLiteral("GroupBox2"));
    group->setGeometry(5, 240, 353, 105);
    WindowLook::makeLabel(group, QStringLiteral("Label5"),
                          QStringLiteral("Всего инв. номеров в БД"), 5, 24);
    m_allNums = makeValueLabel(group, "AllNums", QRect(256, 23, 87, 18));
    WindowLook::makeLabel(group, QStringLiteral("Label8"),
                          QStringLiteral("Совпадений ИН с данными 1С"), 5, 46);
    m_numsInFile = makeValueLabel(group, "NumsInFile", QRect(256, 46, 87, 18));
    auto *count =
        WindowLook::makeButton(group, QStringLiteral("InstDatTest"),
                               QStringLiteral("Подсчет совпадений ИН"), QRect(8, 77, 185, 20));
    connect(count, &QPushButton::clicked, this, [this] { countMatchesClick(); });
    auto *update =
        WindowLook::makeButton(group, QStringLiteral("UpdInstDates"),
                               QStringLiteral("Проставить даты"), QRect(200, 77, 145, 20));
    update->setFont(WindowLook::arial(13, true));
    connect(update, &QPushButton::clicked, this, [this] { updateInstallationDatesClick(); });
    return group;
}

// Only std::exception and its subclasses are caught, and failureText picks the text by their
// dynamic type; false tells the caller to leave its counters and messages alone.
bool ImportDialog::runStep(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        m_context.ui().showError(this, failureText(error));
        return false;
    }
}

void ImportDialog::showProgress(int percent)
{
    m_prbar->show();
    m_prbar->setValue(percent);
    // The window repaints and answers ("Прервать", closing) between rows of
    // a long run: at each new percent, and often enough in between.
    if (percent != m_shownPercent || !m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 50) {
        m_shownPercent = percent;
        m_sinceEvents.start();
        QApplication::processEvents();
    }
}

// Only buttons enabled at that moment are recorded, so a button disabled for another reason stays
// disabled when the busy state ends; QPointer skips a button deleted in between.
void ImportDialog::setBusy(bool busy)
{
    m_busy = busy;
    if (busy) {
        m_disabledWhileBusy.clear();
        for (QPushButton *button : findChildren<QPushButton *>()) {
            if (button != m_stopLoad && button->isEnabled()) {
                button->setEnabled(false);
                m_disabledWhileBusy << button;
            }
        }
        return;
    }
    for (const QPointer<QPushButton> &button : std::as_const(m_disabledWhileBusy)) {
        if (button)
            button->setEnabled(true);
    }
    m_disabledWhileBusy.clear();
    // So the next run's first showProgress pumps events at once.
    m_shownPercent = -1;
}

// A default CheckResult, so a later load cannot use the counts or marks of a file that is no
// longer shown.
void ImportDialog::forgetCheck()
{
    m_check = CheckResult();
}

void ImportDialog::reject()
{
    // A confirmed close only asks for the stop; the load returns between rows, and loadDataClick
    // then closes through closeIfAsked. A second close while the stop is pending is ignored
    // without asking again.
    if (m_loading) {
        if (!m_stopRequested &&
            m_context.ui().confirm(this, QString(),
                                   QStringLiteral("Идет загрузка реестра. Прервать её?\r\n"
                                                  "Строки, уже перенесенные в реестр, останутся "
                                                  "в нем."))) {
            stopLoadClick();
            m_closeWhenDone = true;
        }
        return;
    }
    if (m_busy) {
        // A check or the dates: the window closes when they are done.
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}

void ImportDialog::chooseDataFileClick()
{
    // Buttons are disabled while busy, but processEvents in showProgress still delivers other
    // calls, so this guard returns rather than starting a second action.
    if (m_busy)
        return;
    UserInterface &ui = m_context.ui();
    const QString path =
        ui.openFileName(this, QString(), QStringLiteral("Excel 97-2000-XP (*.xls *.xlsx)"));
    // A cancelled file dialog changes nothing: the earlier path and check stay.
    if (path.isEmpty())
        return;
    // From here on the file shown is the one a load would read: nothing of
    // an earlier check may be loaded, whatever happens to this one.
    m_fileNameIndicator->setText(QDir::toNativeSeparators(path));
    forgetCheck();

    bool replaceCopy = false;
    if (ImportWorkbook::wouldReplaceCopy(path)) {
        const QString question =
            QStringLiteral("Отметки проверки записываются в копию файла в формате xlsx:\r\n%1\r\n"
                           "Такой файл уже есть. Заменить его новой копией?")
                .arg(QDir::toNativeSeparators(ImportWorkbook::copyPath(path)));
        // Declining stops after forgetCheck, so the new path is shown with no check kept until a
        // file is checked again.
        if (!ui.confirm(this, QString(), question))
            return;
        replaceCopy = true;
    }

    CheckResult result;
    bool checked = false;
    {
        setBusy(true);
        // Ends the busy state when this block closes, whichever way it leaves, before any message
        // box below opens.
        const auto idle = qScopeGuard([this] {
            m_prbar->hide();
            setBusy(false);
        });
        WorkbookCheck check(m_journals);
        check.setProgress([this](int percent) { showProgress(percent); });
        showProgress(0);
        checked = runStep([&] { result = check.run(path, replaceCopy); });
    }
    if (checked && !result.headerAccepted) {
        // The counters keep showing the last good check, but nothing of the
        // refused file may be loaded.
        ui.showMessage(this, QString::fromUtf16(WorkbookCheck::refusedHeaderText));
    } else if (checked) {
        m_check = result;
        m_allRecs->setText(QString::number(m_check.allCount));
        m_goodRecs->setText(QString::number(m_check.goodCount));
        // Comparing QFileInfo tells whether the marks went into the chosen file or into a copy;
        // only a copy is reported.
        if (QFileInfo(result.markedFile) != QFileInfo(path))
            ui.showMessage(this, QStringLiteral("Отметки проверки записаны в копию книги в "
                                                "формате xlsx:\r\n%1")
                                     .arg(QDir::toNativeSeparators(result.markedFile)));
    }
    // Runs after any message, so a close asked for during the check waits until the user has read
    // it.
    closeIfAsked();
}

void ImportDialog::stopLoadClick()
{
    // Only sets the flag RegisterLoad polls through setStopRequested; the stop takes effect at the
    // load's next poll.
    m_stopRequested = true;
    m_stopLoad->setEnabled(false);
}

void ImportDialog::loadDataClick()
{
    if (m_busy)
        return;
    setBusy(true);
    // Makes reject ask about stopping instead of quietly putting the close off.
    m_loading = true;
    m_stopRequested = false;
    m_loadData->hide();
    m_stopLoad->setEnabled(true);
    m_stopLoad->show();

    RegisterLoad load(m_context.session(), m_context.ui(), m_journals, this);
    load.setProgress([this](int percent) { showProgress(percent); });
    load.setStopRequested([this] { return m_stopRequested; });
    load.setBeforeWipe(m_hook);
    load.setClock(m_clock);
    LoadOutcome outcome;
    // When run throws, the error box has already been shown and outcome keeps LoadOutcome's
    // defaults, which choose the branch below.
    runStep([&] { outcome = load.run(m_check); });

    // The controls are restored before any message box, so the window is usable again while the
    // summary is up.
    m_loading = false;
    m_stopLoad->hide();
    m_loadData->show();
    m_prbar->hide();
    setBusy(false);
    // After a wipe the workstation list is refreshed whatever the outcome, and "Загрузить" stays
    // disabled for this window's life: setBusy re-enables only the buttons it disabled itself.
    if (load.wiped()) {
        runStep([this] { m_context.refreshArmList(QString()); });
        m_loadData->setEnabled(false);
    }
    // With no snapshot no restore hint is added to the messages below.
    const QString wayBack =
        outcome.snapshot.isEmpty()
            ? QString()
            : QStringLiteral("\r\n") + wayBackText(QStringLiteral("загрузкой"), outcome.snapshot,
                                                   m_context.session().settings());
    // Tried in order: an interruption error comes before a stop; a stop after the load ran reports
    // counts; a stop before it says the register is unchanged; a finished run is reported only
    // when a snapshot exists.
    if (outcome.interrupted) {
        m_context.ui().showError(this, outcome.interruption);
    } else if (outcome.stopped && outcome.ran) {
        m_context.ui().showMessage(
            this, QStringLiteral("Загрузка прервана перед строкой №%1: перенесено строк %2, с "
                                 "ошибками %3. Перенесенные строки остаются в реестре.%4")
                      .arg(outcome.stoppedBeforeRow)
                      .arg(outcome.loaded)
                      .arg(outcome.failed)
                      .arg(wayBack));
    } else if (outcome.stopped) {
        m_context.ui().showMessage(
            this, QStringLiteral("Загрузка прервана до очистки реестра, реестр не изменен."));
    } else if (outcome.ran && !outcome.snapshot.isEmpty()) {
        m_context.ui().showMessage(
            this, QStringLiteral("Загрузка завершена: перенесено строк %1, с ошибками %2.%3")
                      .arg(outcome.loaded)
                      .arg(outcome.failed)
                      .arg(wayBack));
    }
    closeIfAsked();
}

// Clears the flag and calls QDialog::reject directly, past the override's busy checks.
void ImportDialog::closeIfAsked()
{
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

// A toggle: when hidden it reads the file again and places the viewer at the dialog's top-right
// corner; when shown it hides it. A failed read leaves it hidden.
void ImportDialog::showJournal(Journal journal)
{
    if (m_logShower->isHidden()) {
        QString text;
        if (!runStep([&] { text = m_journals.read(journal); }))
            return;
        m_logShower->setPlainText(text);
        m_logShower->move(frameGeometry().topRight() + QPoint(4, 0));
    }
    m_logShower->setVisible(m_logShower->isHidden());
}

// Runs without setBusy or progress; an empty result shows nothing and leaves the counters as they
// were.
void ImportDialog::countMatchesClick()
{
    InstallationDates dates(m_context.session());
    std::optional<InstallationDates::Matches> matches;
    if (!runStep([&] { matches = dates.count(); }) || !matches)
        return;
    m_allNums->setText(QString::number(matches->devices));
    m_numsInFile->setText(QString::number(matches->matches));
}

void ImportDialog::updateInstallationDatesClick()
{
    if (m_busy)
        return;
    InstallationDates dates(m_context.session());
    dates.setProgress([this](int percent) { showProgress(percent); });
    dates.setBeforeChange(m_hook);
    int changed = 0;
    setBusy(true);
    const bool done = runStep([&] { changed = dates.apply(); });
    m_prbar->hide();
    setBusy(false);
    // The summary with the restore hint appears only when a snapshot was taken.
    if (done && !dates.snapshot().isEmpty()) {
        m_context.ui().showMessage(
            this, QStringLiteral("Даты установки проставлены, изменено записей: %1.\r\n%2")
                      .arg(changed)
                      .arg(wayBackText(QStringLiteral("изменением дат"), dates.snapshot(),
                                       m_context.session().settings())));
    }
    closeIfAsked();
}
