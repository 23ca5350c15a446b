/*
 * Drives ImportDialog through its named buttons and labels, with the context's scripted user
 * interface supplying file choices, yes/no answers and typed codes, against a fresh SQLite test
 * register in every test. initTestCase writes the fixture workbooks once, and copyOf copies one
 * into the work folder before it is chosen, so marks written by a check never reach the fixtures.
 * A fixed clock pins the confirmation code the load asks for. The tests cover checking, loading,
 * journals, installation dates, snapshot messages, a failing snapshot, a second choice that
 * replaces the first, .xls copies, closing during a check, and stopping a load between rows.
 */
#include "dberror.h"
#include "findcontrol.h"
#include "fixtureworkbook.h"
#include "importdialog.h"
#include "importtesthelpers.h"
#include "registerfixture.h"
#include "registerload.h"
#include "registersnapshots.h"
#include "testappcontext.h"
#include "testregister.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "scripteduserinterface.h"

namespace {

// The moment the dialog's loads take for now, whatever the computer's clock says.
const QDateTime loadMoment(QDate(2024, 2, 29), QTime(23, 59, 30));

// Calls back when the watched window is hidden.
class HideWatcher : public QObject
{
public:
    // Keeps the callback; it runs on the thread that delivers the watched object's events.
    explicit HideWatcher(std::function<void()> hidden)
        : m_hidden(std::move(hidden))
    {
    }

protected:
    // Calls back on each Hide event and then returns the base filter's answer, so the watched
    // window still receives and handles the event itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_hidden();
        return QObject::eventFilter(watched, event);
    }

private:
    // Called once per Hide event; it may capture test locals by reference, so the watcher must not
    // outlive them.
    std::function<void()> m_hidden;
};

} // namespace

// Each slot builds its own register, session, context and dialog, so tests share only the two
// temporary folders below.
class tst_ImportDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkLoadAndJournals();
    void refusedHeaderForgetsTheCheck();
    void installationDates();
    void closingMessagesNameTheSnapshots();
    void failedSnapshotIsShown();
    void newChoiceLeavesNothingToLoad_data();
    void newChoiceLeavesNothingToLoad();
    void xlsCheckNamesItsCopy();
    void closingDuringACheckWaitsForIt();
    void loadStopsBetweenRows_data();
    void loadStopsBetweenRows();

private:
    QString copyOf(const QString &name);

    // Holds the generated workbooks for the whole run; tests only read them through copyOf.
    QTemporaryDir m_fixtures;
    // Holds the copies the dialog checks and marks; copyOf replaces a copy each time, so every
    // test starts from the fixture's content.
    QTemporaryDir m_work;
};

void tst_ImportDialog::initTestCase()
{
    // A header and two rows, the second with no surname: the check counts 2 records and 1 good
    // one, and the journal names it as sheet row 3 because the header is row 1.
    const FixtureRows rows = {
        fixtureHeader(),
        {"иванов", "петр", "", "склад", "1", "MON", "lg", "INV-1"},
        {"", "петр", "", "склад", "1", "MON", "lg", "INV-2"},
    };
    // The header with its eleventh cell changed to lower case; a workbook of only this header is
    // rejected as having the wrong structure.
    QStringList refused = fixtureHeader();
    refused[10] = QStringLiteral("hdd");
    // Three complete rows, each a different owner, so a check finds 3 good records; the same rows
    // are also written as an .xls workbook.
    const FixtureRows many = {
        fixtureHeader(),
        {"иванов", "петр", "", "склад", "1", "MON", "lg", "INV-1"},
        {"петров", "иван", "", "склад", "2", "MON", "lg", "INV-2"},
        {"сидоров", "олег", "", "склад", "3", "MON", "lg", "INV-3"},
    };
    // The helper returns an error text, empty when every workbook was written.
    const QString error =
        makeFixtureWorkbooks(m_fixtures.path(), {{QStringLiteral("arms.xlsx"), rows},
                                                 {QStringLiteral("refused.xlsx"), {refused}},
                                                 {QStringLiteral("many.xlsx"), many},
                                                 {QStringLiteral("old.xls"), many}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// QFile::copy does not overwrite an existing file, so any earlier copy is removed first; the copy
// is then made readable and writable by its owner so the check can write its marks into it
// whatever permissions the fixture had.
QString tst_ImportDialog::copyOf(const QString &name)
{
    const QString target = QDir(m_work.path()).filePath(name);
    QFile::remove(target);
    QFile::copy(QDir(m_fixtures.path()).filePath(name), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void tst_ImportDialog::checkLoadAndJournals()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.setClock(fixedClock(loadMoment));
    dialog.show();
    // Before any file is chosen the progress bar and the journal viewer are both hidden.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Инициализация БД"));
    auto *prbar = findControl<QProgressBar>(&dialog, "Prbar");
    auto *viewer = findControl<QPlainTextEdit>(&dialog, "LogShower");
    QVERIFY(prbar->isHidden());
    QVERIFY(viewer->isHidden());

    // Choosing the file runs the check at once: the file label shows the path with native
    // separators, and the counters read 2 records and 1 good.
    const QString file = copyOf(QStringLiteral("arms.xlsx"));
    context.scripted.fileAnswers << file;
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    QCOMPARE(findControl<QLabel>(&dialog, "FileNameIndicator")->text(),
             QDir::toNativeSeparators(file));
    QCOMPARE(findControl<QLabel>(&dialog, "AllRecs")->text(), QStringLiteral("2"));
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("1"));

    // The first click shows a journal; the next click on any button hides it.
    findControl<QPushButton>(&dialog, "CheckLogOpen")->click();
    QVERIFY(viewer->isVisible());
    // In a window of its own, wider and taller than the dialog, resizable.
    QVERIFY(viewer->isWindow());
    // Both width and height must exceed the dialog's, and differing minimum and maximum sizes show
    // the window can be resized.
    QVERIFY(viewer->width() > dialog.width() && viewer->height() > dialog.height());
    QVERIFY(viewer->maximumSize() != viewer->minimumSize());
    QVERIFY(
        viewer->toPlainText().contains(QStringLiteral("Строка №3 - Не заполнено поле фамилии")));
    // The viewer is visible at this point, so this click hides it rather than opening the
    // good-rows journal.
    findControl<QPushButton>(&dialog, "GoodLogOpen")->click();
    QVERIFY(viewer->isHidden());

    // A journal not written yet: the error is shown and the viewer stays hidden.
    findControl<QPushButton>(&dialog, "ErrLogOpen")->click();
    QVERIFY(viewer->isHidden());
    // Exactly one error reaches the scripted interface, the one about the missing journal.
    QCOMPARE(context.scripted.errors().size(), 1);

    auto *load = findControl<QPushButton>(&dialog, "LoadData");
    // The load asks a yes/no question and then for a code; the code is computed from the fixed
    // clock's date so it matches what the dialog expects.
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(loadMoment.date());
    load->click();
    // Of the two checked records only the good one becomes a workstation.
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_ARMS")), 1);
    // The load asks the context to refresh once, with an empty string as its argument.
    QCOMPARE(context.refreshes, QStringList{QString()});
    // After a finished load the load button stays disabled and the progress bar is hidden again.
    QVERIFY(!load->isEnabled());
    QVERIFY(prbar->isHidden());
}

// A file rejected for its header must also discard the previous file's check result, even though
// the counters on screen still show that result.
void tst_ImportDialog::refusedHeaderForgetsTheCheck()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());

    // Two answers are queued: the first click consumes the good workbook, the second the workbook
    // with the wrong header.
    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"))
                                 << copyOf(QStringLiteral("refused.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    QCOMPARE(context.scripted.messages(), QStringList{"Неверная структура файла. Файл отклонен."});
    // The good-record counter still reads 1 from the first check after the refusal.
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("1"));

    // The load finds no usable check result and reports that there is no correct data to import.
    findControl<QPushButton>(&dialog, "LoadData")->click();
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Нет корректных данных для импорта."));
}

// One device numbered A1 installed on one workstation, with no accounting row for that number in
// the file, so InstDatTest counts 1 number in the register and 0 found in the file.
void tst_ImportDialog::installationDates()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) values (1, "
             "2, 'A1')");
    reg.exec(
        "insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, UTLFLAG) values (1, 1, 0)");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    ImportDialog dialog(context, nullptr, m_work.path());

    findControl<QPushButton>(&dialog, "InstDatTest")->click();
    QCOMPARE(findControl<QLabel>(&dialog, "AllNums")->text(), QStringLiteral("1"));
    QCOMPARE(findControl<QLabel>(&dialog, "NumsInFile")->text(), QStringLiteral("0"));
    // The update still writes a date for the device that has no accounting row, and hides the
    // progress bar when it is done.
    findControl<QPushButton>(&dialog, "UpdInstDates")->click();
    QCOMPARE(rowsOf(*session, "select INSDATE from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD"),
             QStringList{"01.01.1993"});
    QVERIFY(findControl<QProgressBar>(&dialog, "Prbar")->isHidden());
}

// With the real snapshot hook, every change to the register takes a snapshot first, and the
// closing message names it together with the command that restores it.
void tst_ImportDialog::closingMessagesNameTheSnapshots()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    // A workstation already in the register, so the load has something to replace.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.setClock(fixedClock(loadMoment));
    dialog.setRegisterChangeHook(&RegisterSnapshots::takeBefore);
    // Reads the snapshots from the same register settings the hook writes them with.
    RegisterSnapshots snapshots(reg.settings());

    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(loadMoment.date());
    findControl<QPushButton>(&dialog, "LoadData")->click();
    // After the load exactly one snapshot exists, and it is the one the message must name.
    QCOMPARE(snapshots.list().size(), 1);
    const QString loadSnapshot = snapshots.list().last().name;
    // The message gives the loaded and failed counts, the snapshot name and a restore command
    // whose --db part is "sqlite:" followed by the absolute register folder.
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Загрузка завершена: перенесено строк 1, с ошибками 0.\r\n"
                            "Снимок реестра перед загрузкой: %1\r\n"
                            "Вернуть прежний реестр: zivede-admin snapshot restore %1 --db %2")
                 .arg(loadSnapshot, QLatin1String("sqlite:") +
                                        QDir(reg.settings().sqliteFolder()).absolutePath()));

    // Setting the dates takes a second snapshot, tagged with the action "dates"; one record is
    // changed, the installation that the load just wrote.
    findControl<QPushButton>(&dialog, "UpdInstDates")->click();
    QCOMPARE(snapshots.list().size(), 2);
    const QString datesSnapshot = snapshots.list().last().name;
    QCOMPARE(snapshots.list().last().action, QStringLiteral("dates"));
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Даты установки проставлены, изменено записей: 1.\r\n"
                            "Снимок реестра перед изменением дат: %1\r\n"
                            "Вернуть прежний реестр: zivede-admin snapshot restore %1 --db %2")
                 .arg(datesSnapshot, QLatin1String("sqlite:") +
                                         QDir(reg.settings().sqliteFolder()).absolutePath()));
    QVERIFY(context.scripted.errors().isEmpty());
}

// A snapshot hook that throws stops the load before anything is wiped: one error combines the
// dialog's refusal with the DbError text, and no message, refresh or register change follows.
void tst_ImportDialog::failedSnapshotIsShown()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.setClock(fixedClock(loadMoment));
    dialog.setRegisterChangeHook([](TOraSession &, const QString &) -> QString {
        throw DbError(QStringLiteral("Не удалось сделать снимок реестра (/full): No space left"));
    });

    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(loadMoment.date());
    auto *load = findControl<QPushButton>(&dialog, "LoadData");
    load->click();
    QCOMPARE(context.scripted.errors().size(), 1);
    QVERIFY2(context.scripted.errors().first().startsWith(
                 QStringLiteral("Снимок реестра не сделан, загрузка отменена, реестр не изменен.")),
             qPrintable(context.scripted.errors().first()));
    QVERIFY(context.scripted.errors().first().contains(QLatin1String("No space left")));
    // The workstation inserted before the load is still the only one.
    QCOMPARE(rowsOf(*session, "select ARMID, OWNFAM from ZEM_DEVELOPER.INVENT_ARMS@PROD"),
             QStringList{"900 | СТАРОВ"});
    QVERIFY(context.refreshes.isEmpty());
    // The load button stays enabled after the refusal, so the load can be started again.
    QVERIFY(load->isEnabled());
    QVERIFY(context.scripted.messages().isEmpty());
}

// Two second choices that give no usable check: a text file with an .xlsx name, and an .xls file
// whose existing .xlsx copy the user keeps.
void tst_ImportDialog::newChoiceLeavesNothingToLoad_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("a file that is not a workbook") << QStringLiteral("text.xlsx");
    QTest::newRow("an .xls whose copy is kept") << QStringLiteral("old.xls");
}

// A first file checks fine, then a second choice that yields no check must leave nothing to load:
// the register keeps its old row and every scripted confirmation is used up.
void tst_ImportDialog::newChoiceLeavesNothingToLoad()
{
    QFETCH(QString, second);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());

    const QString secondPath = QDir(m_work.path()).filePath(second);
    // Any leftover from an earlier data row is removed, so the second file is made fresh below.
    QFile::remove(secondPath);
    if (second.endsWith(QLatin1String(".xls"))) {
        // The .xls is copied into the work folder, and an old.xlsx already sits beside it, made
        // from the three-row workbook.
        copyOf(second);
        // Its copy is there already, and the user keeps it.
        QFile::remove(QDir(m_work.path()).filePath(QStringLiteral("old.xlsx")));
        QVERIFY(QFile::copy(copyOf(QStringLiteral("many.xlsx")),
                            QDir(m_work.path()).filePath(QStringLiteral("old.xlsx"))));
        // The dialog asks once about the existing copy; this "no" answer keeps it. The empty queue
        // checked at the end shows the question was asked and nothing else asked for a
        // confirmation.
        context.scripted.confirmAnswers << false;
    } else {
        // A plain text line saved under an .xlsx name, which the check cannot read as a workbook.
        QFile text(secondPath);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("FAM;NAM\n");
    }
    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx")) << secondPath;
    auto *choose = findControl<QPushButton>(&dialog, "ChooseDataFile");
    choose->click();
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("1"));
    choose->click();
    // The file label follows the second choice even though that choice produced no check.
    QCOMPARE(findControl<QLabel>(&dialog, "FileNameIndicator")->text(),
             QDir::toNativeSeparators(secondPath));

    findControl<QPushButton>(&dialog, "LoadData")->click();
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Нет корректных данных для импорта."));
    QCOMPARE(rowsOf(*session, "select ARMID, OWNFAM from ZEM_DEVELOPER.INVENT_ARMS@PROD"),
             QStringList{"900 | СТАРОВ"});
    QVERIFY(context.scripted.confirmAnswers.isEmpty());
}

// Checking an .xls writes the marks into an .xlsx copy beside it; both the message and the start
// of the check journal name that copy.
void tst_ImportDialog::xlsCheckNamesItsCopy()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());

    const QString xls = copyOf(QStringLiteral("old.xls"));
    const QString copy = QDir(m_work.path()).filePath(QStringLiteral("old.xlsx"));
    // With no copy present the dialog has no existing-copy question to ask, so no confirmation is
    // queued.
    QFile::remove(copy);
    context.scripted.fileAnswers << xls;
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();

    // All three rows of the workbook pass the check.
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("3"));
    QCOMPARE(context.scripted.messages(),
             QStringList{QStringLiteral("Отметки проверки записаны в копию книги в формате "
                                        "xlsx:\r\n") +
                         QDir::toNativeSeparators(copy)});
    // The journal opens with the start line and the checked file, then the line about the copy and
    // the copy's path.
    const QStringList journal = journalLines(logs.filePath(QStringLiteral("PreLoadCheck.log")));
    QCOMPARE(journal.mid(0, 4),
             (QStringList{"Запущена проверка файла", QDir::toNativeSeparators(xls),
                          "Отметки проверки записываются в копию книги",
                          QDir::toNativeSeparators(copy)}));
}

// Closing the window while a check runs must not cut the check short: the window hides only after
// the check journal has its closing lines.
void tst_ImportDialog::closingDuringACheckWaitsForIt()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.show();

    const QString file = copyOf(QStringLiteral("many.xlsx"));
    const QString journal = logs.filePath(QStringLiteral("PreLoadCheck.log"));
    // What the check's journal holds when the window goes.
    QStringList journalWhenHidden;
    // Takes the journal's lines at the moment the dialog is hidden, before the test's later reads.
    HideWatcher watcher([&] { journalWhenHidden = journalLines(journal); });
    dialog.installEventFilter(&watcher);
    context.scripted.fileAnswers << file;
    // Esc reaches the window while the check runs.
    QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();

    // The dialog is hidden by the end, yet the check finished: all three rows are counted good.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("3"));
    // The last two journal lines at hide time are the check's closing line and the file name, so
    // the hide came after the check ended.
    QCOMPARE(journalWhenHidden.mid(journalWhenHidden.size() - 2),
             (QStringList{"Завершена проверка файла", QDir::toNativeSeparators(file)}));
    QVERIFY(context.scripted.messages().isEmpty());
    QVERIFY(context.scripted.errors().isEmpty());
}

// How the load is stopped, and how many installations remain: one row for a stop or a close during
// the load, none for a stop queued before the load started.
void tst_ImportDialog::loadStopsBetweenRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("loadedRows");
    QTest::newRow("Прервать") << QStringLiteral("stop") << 1;
    QTest::newRow("closing the window") << QStringLiteral("close") << 1;
    QTest::newRow("Прервать before the wipe") << QStringLiteral("early") << 0;
}

// A running load hides the load button, shows the stop button and disables file choice; a stop
// between rows keeps the rows already loaded, and a stop before the wipe keeps the old register.
void tst_ImportDialog::loadStopsBetweenRows()
{
    QFETCH(QString, how);
    QFETCH(int, loadedRows);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    // An old workstation that the load's wipe removes unless the stop comes first.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.show();
    auto *load = findControl<QPushButton>(&dialog, "LoadData");
    auto *stop = findControl<QPushButton>(&dialog, "StopLoad");
    auto *choose = findControl<QPushButton>(&dialog, "ChooseDataFile");
    // The stop button appears only while a load runs.
    QVERIFY(stop->isHidden());

    context.scripted.fileAnswers << copyOf(QStringLiteral("many.xlsx"));
    choose->click();
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("3"));

    // While the load runs (the hook comes before the wipe) the window is
    // asked to stop; it answers between two rows.
    QStringList whileLoading;
    // Runs at the point where the snapshot would be taken, before the wipe; it records the
    // buttons' state and returns a fixed snapshot name that the closing message then repeats.
    dialog.setRegisterChangeHook([&](TOraSession &, const QString &) -> QString {
        whileLoading << QStringLiteral("load %1, stop %2, choose %3")
                            .arg(load->isVisible())
                            .arg(stop->isVisible())
                            .arg(choose->isEnabled());
        // A second load or check started now does nothing.
        dialog.loadDataClick();
        dialog.chooseDataFileClick();
        // Queued, so the stop or the close reaches the window only when the load next turns the
        // event loop, between two rows.
        if (how == QLatin1String("stop"))
            QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
        else if (how == QLatin1String("close"))
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        return QStringLiteral("SNAP-1");
    });
    context.scripted.confirmAnswers << true;
    // Closing during a load asks whether to abort it; this second "yes" answers that question.
    if (how == QLatin1String("close"))
        context.scripted.confirmAnswers << true;
    // No fixed clock is set in this test, so the code comes from today's date.
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    // Posted before the click, this stop is delivered as soon as the load turns the event loop,
    // which is still before the wipe even though the hook runs.
    if (how == QLatin1String("early"))
        QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
    load->click();

    // The hook ran exactly once, with load hidden (0), stop shown (1) and choose disabled (0).
    QCOMPARE(whileLoading, QStringList{"load 0, stop 1, choose 0"});
    QVERIFY(context.scripted.confirmAnswers.isEmpty());
    QVERIFY(context.scripted.errors().isEmpty());
    // Installations are counted: 1 when the stop is noticed after sheet row 2, 0 when it comes
    // before the wipe.
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_ARMDEVS")), loadedRows);
    const QString goodJournal = logs.filePath(QStringLiteral("ImportedGoodLog.log"));
    if (how == QLatin1String("early")) {
        // A stop before the wipe reports the register unchanged, keeps the old workstation and
        // leaves the load button enabled.
        QCOMPARE(context.scripted.messages().last(),
                 QStringLiteral("Загрузка прервана до очистки реестра, реестр не изменен."));
        QCOMPARE(rowsOf(*session, "select ARMID, OWNFAM from ZEM_DEVELOPER.INVENT_ARMS@PROD"),
                 QStringList{"900 | СТАРОВ"});
        QVERIFY(load->isEnabled());
    } else {
        // A stop between rows names the row it stopped before, row 3, keeps the one loaded row,
        // and gives the hook's snapshot name and restore command, which here has no --db part.
        QCOMPARE(context.scripted.messages().last(),
                 QStringLiteral("Загрузка прервана перед строкой №3: перенесено строк 1, с "
                                "ошибками 0. Перенесенные строки остаются в реестре.\r\n"
                                "Снимок реестра перед загрузкой: SNAP-1\r\n"
                                "Вернуть прежний реестр: zivede-admin snapshot restore SNAP-1"));
        // The good journal ends with the interruption and the snapshot name.
        QCOMPARE(journalLines(goodJournal).mid(journalLines(goodJournal).size() - 2),
                 (QStringList{"Загрузка прервана пользователем перед строкой №3: перенесено "
                              "строк 1, с ошибками 0; перенесенные строки остаются в реестре.",
                              "Снимок реестра перед загрузкой: SNAP-1"}));
    }
    // Whatever the stop, the buttons return to their idle state.
    QVERIFY(stop->isHidden());
    QVERIFY(!load->isHidden());
    QVERIFY(choose->isEnabled());
    // Only the close variant leaves the window hidden, and its last question is the one asking
    // whether to abort the running load.
    QCOMPARE(dialog.isVisible(), how != QLatin1String("close"));
    if (how == QLatin1String("close"))
        QVERIFY(context.scripted.texts(ScriptedUserInterface::Shown::Kind::Question)
                    .last()
                    .startsWith(QStringLiteral("Идет загрузка реестра. Прервать её?")));
}

QTEST_MAIN(tst_ImportDialog)
#include "tst_importdialog.moc"
