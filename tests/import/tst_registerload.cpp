/*
 * Tests RegisterLoad, which replaces the whole register with the marked rows of a checked
 * workbook. run asks a yes/no question and the day's confirmation code, calls the before-wipe hook
 * for a snapshot, wipes the equipment tables, then loads row by row through loadRow, writing the
 * good and error journals and one history row. The tests cover the code formula, a full load where
 * a trigger refuses one row, refused answers, a wipe rolled back, row-level cases, undoing a load
 * by restoring its snapshot, and the refusals that stop a load before the wipe: snapshot, text
 * length, sequences and a concurrent load. A lost connection ends a load midway.
 */
#include "bulkactionlock.h"
#include "dberror.h"
#include "fixtureworkbook.h"
#include "importerror.h"
#include "importjournals.h"
#include "importrow.h"
#include "importtesthelpers.h"
#include "registerdump.h"
#include "registerfixture.h"
#include "registerhistory.h"
#include "registerload.h"
#include "registerprovisioner.h"
#include "registersnapshots.h"
#include "scripteduserinterface.h"
#include "testregister.h"
#include "torasession.h"
#include "workbookcheck.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using Journal = ImportJournals::Journal;

namespace {

// The first question the load asks, compared exactly, CRLF line breaks included.
const QString codeQuestion = QStringLiteral("Выполнение данной процедуры приведет \r\n"
                                            "к удалению всех введенных в БД данных \r\n"
                                            "инвентаризации. Вы хотите продолжить?");
// Shown when the typed code is not the day's code, including when input is cancelled.
const QString refusedCode =
    QStringLiteral("Неверный код подтверждения операции.\r\nОперация отменена!");

// A register that a load must replace whole.
void fillOldRegister(const TestRegister &reg)
{
    // One linked row in each of the five equipment tables, department 5 to workstation 900 to
    // device 900 with configuration 900, so a test can see whether a wipe happened.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
             "values (5, 'СТАРЫЙ', 1)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, ROOM) "
             "values (900, 5, 'СТАРОВ', 'ИВАН', '1')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
             "values (900, 'OFFICE-1', 1, 1, 1)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
             "values (900, 1, 'OLD-1', 900)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, UTLFLAG) "
             "values (900, 900, 0)");
}

// The largest key of a column; 0 for an empty table.
qint64 largest(TOraSession &session, const char *column, const char *table)
{
    return rowsOf(session, QStringLiteral("select max(%1) from ZEM_DEVELOPER.%2@PROD")
                               .arg(QLatin1String(column), QLatin1String(table)))
        .value(0)
        .toLongLong();
}

// Draws the next value of the sequence, which uses that value up.
qint64 nextKey(TOraSession &session, const char *sequence)
{
    return rowsOf(session,
                  QStringLiteral("select %1.NextVal@PROD N from dual").arg(QLatin1String(sequence)))
        .value(0)
        .toLongLong();
}

// The moment the loads of these tests take for now, whatever the computer's
// clock says: the code they ask for and the installation date they write.
const QDateTime loadMoment(QDate(2024, 2, 29), QTime(23, 59, 30));

// The code the load accepts at the fixed load moment.
QString loadCode()
{
    return RegisterLoad::confirmationCode(loadMoment.date());
}

// A date whose code differs from the one of day.
QDate otherDay(const QDate &day, int direction)
{
    QDate other = day.addDays(direction);
    while (RegisterLoad::confirmationCode(other) == RegisterLoad::confirmationCode(day))
        other = other.addDays(direction);
    return other;
}

} // namespace

class tst_RegisterLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void confirmationCode_data();
    void confirmationCode();
    void loadsMarkedRows_data() { addBackendRows(); }
    void loadsMarkedRows();
    void refusedAnswers_data();
    void refusedAnswers();
    void nothingToLoad();
    void failingWipeRolledBack_data() { addBackendRows(); }
    void failingWipeRolledBack();
    void severalWorkstations_data() { addBackendRows(); }
    void severalWorkstations();
    void failedRowTakesItsDepartmentAlong_data() { addBackendRows(); }
    void failedRowTakesItsDepartmentAlong();
    void restoreUndoesLoad_data() { addBackendRows(); }
    void restoreUndoesLoad();
    void unwritableSnapshotStopsLoad_data() { addBackendRows(); }
    void unwritableSnapshotStopsLoad();
    void tooLongTextsNeverReachTheWipe_data() { addBackendRows(); }
    void tooLongTextsNeverReachTheWipe();
    void brokenSequencesStopLoad();
    void secondLoadRefused_data() { addBackendRows(); }
    void secondLoadRefused();
    void lostConnectionStopsLoad();

private:
    CheckResult checkedCopy(const ImportJournals &journals);

    QTemporaryDir m_fixtures;
    QTemporaryDir m_work;
};

void tst_RegisterLoad::initTestCase()
{
    // Every check and load in this run uses the Russian locale as its default.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A header and eight rows, sheet rows 2 to 9. The check accepts seven of them and refuses the
    // row with no surname. Rows 2 and 3 share one workstation, rows 4 and 5 share one
    // configuration, row 6 is a system unit without a model, row 7 has an unknown device word, and
    // row 9's number is the one the trigger in loadsMarkedRows refuses.
    const FixtureRows rows = {
        fixtureHeader(),
        {"иванов", "петр", "", "отдел кадров", "n:12", "MON", "lg 19", "INV-1"},
        {"иванов", "петр", "петрович", "отдел кадров", "n:12", "PRT", "hp 1020", "INV-2"},
        {"сидоров", "олег", "", "склад", "5", "SB", "OFFICE-1", "INV-3", "n:2.5", "n:512", "80"},
        {"сидоров", "олег", "", "склад", "5", "sb", "OFFICE-1", "INV-4", "n:3000", "n:1024"},
        {"петров", "иван", "", "склад", "7", "SB", "", "INV-5", "3000 MHz", "n:256", "n:40"},
        {"петров", "иван", "", "склад", "7", "PROJ", "epson", "n:1234"},
        {"", "нет", "", "склад", "7", "MON", "x"},
        {"козлов", "ян", "", "брак", "1", "MON", "m", "BAD"},
    };
    const QString error =
        makeFixtureWorkbooks(m_fixtures.path(), {{QStringLiteral("load.xlsx"), rows}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Copies the fixture fresh into the work folder, replacing any earlier copy and making it writable
// by its owner, then checks it; the result carries the path of the file that holds the marks.
CheckResult tst_RegisterLoad::checkedCopy(const ImportJournals &journals)
{
    const QString file = QDir(m_work.path()).filePath(QStringLiteral("load.xlsx"));
    QFile::remove(file);
    QFile::copy(QDir(m_fixtures.path()).filePath(QStringLiteral("load.xlsx")), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return WorkbookCheck(journals).run(file);
}

void tst_RegisterLoad::confirmationCode_data()
{
    QTest::addColumn<QDate>("date");
    // The sum's second and third digits form the code, so the first row's sum 2118 gives "11" and
    // the second row's 2335 gives "33".
    QTest::addColumn<QString>("code");
    // year + month + 10 x day, second and third digits
    QTest::newRow("2026-12-08: 2118") << QDate(2026, 12, 8) << QStringLiteral("11");
    QTest::newRow("2024-01-31: 2335") << QDate(2024, 1, 31) << QStringLiteral("33");
    QTest::newRow("2013-08-09: 2111") << QDate(2013, 8, 9) << QStringLiteral("11");
    QTest::newRow("1999-12-31: 2321") << QDate(1999, 12, 31) << QStringLiteral("32");
}

void tst_RegisterLoad::confirmationCode()
{
    QFETCH(QDate, date);
    QFETCH(QString, code);
    QCOMPARE(RegisterLoad::confirmationCode(date), code);
}

// A full load over an old register: the hook sees the old single workstation, six rows are loaded
// and the refused one is journalled as failed; departments get keys from 1000, shared
// configurations are reused, and every installation gets the fixed load moment.
void tst_RegisterLoad::loadsMarkedRows()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    // Makes the database refuse inserting the device numbered BAD, so that row fails inside the
    // load.
    addRefusingTrigger(*session, backend, QStringLiteral("refuse_bad"), QStringLiteral("INSERT"),
                       QStringLiteral("INVENT_DEVREESTR"), QStringLiteral("NEW.INVNUM = 'BAD'"));

    const ImportJournals journals(m_work.path());
    const CheckResult check = checkedCopy(journals);
    QCOMPARE(check.allCount, 8);
    QCOMPARE(check.goodCount, 7);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << loadCode();
    session->setHistoryUser(QStringLiteral("ADMIN"));
    RegisterLoad load(*session, ui, journals);
    load.setClock(fixedClock(loadMoment));
    QList<int> progress;
    // Every progress value is kept, so the first and last can be checked.
    load.setProgress([&](int percent) { progress << percent; });
    QStringList hooked;
    qint64 workstationsSeenByHook = -1;
    load.setBeforeWipe([&](TOraSession &, const QString &action) {
        hooked << action;
        // Counted inside the hook: the old register's one workstation is still there, so the hook
        // runs before the wipe.
        workstationsSeenByHook = countOf(*session, QStringLiteral("INVENT_ARMS"));
        return QStringLiteral("copy-1");
    });
    const LoadOutcome outcome = load.run(check);

    QVERIFY(outcome.ran);
    QCOMPARE(outcome.loaded, 6);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.snapshot, QStringLiteral("copy-1"));
    QCOMPARE(hooked, QStringList{"load"});
    QCOMPARE(workstationsSeenByHook, 1);
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), 100);
    // A successful run shows no message; the first thing shown is the code question.
    QVERIFY(ui.messages().isEmpty());
    QCOMPARE(ui.shown.first().text, codeQuestion);
    QVERIFY(!session->inTransaction());

    // Departments are created in order of first appearance from key 1000, and their FIL_FLAG stays
    // empty.
    QCOMPARE(rowsOf(*session, "select DEPT_ID, DEPT_NAME, FIL_FLAG from "
                              "ZEM_DEVELOPER.INVENT_DEPTS@PROD order by DEPT_ID"),
             (QStringList{"1000 | ОТДЕЛ КАДРОВ | ", "1001 | СКЛАД | "}));
    // Rows 2 and 3 end on one workstation, which carries the patronymic that row 3 gave.
    QCOMPARE(rowsOf(*session, "select TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM from "
                              "ZEM_DEVELOPER.INVENT_ARMS@PROD order by ARMID"),
             (QStringList{"1000 | ИВАНОВ | ПЕТР | ПЕТРОВИЧ | 12", "1001 | СИДОРОВ | ОЛЕГ |  | 5",
                          "1001 | ПЕТРОВ | ИВАН |  | 7"}));
    // Rows 4 and 5 share configuration OFFICE-1 with the values first written for it: CPU 0
    // because 2.5 is not a whole number, RAM 512, HDD 80. The system unit without a model gets a
    // configuration named after its own device key, and the unknown word gives device type 0.
    QCOMPARE(
        rowsOf(*session, "select d.INVNUM, d.DEVTYPE, d.MODEL, s.NAME, s.CPU, s.RAM, s.HDD, "
                         "i.UTLFLAG, a.OWNFAM from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD d "
                         "join ZEM_DEVELOPER.INVENT_ARMDEVS@PROD i on i.DEVID = d.DEVID "
                         "join ZEM_DEVELOPER.INVENT_ARMS@PROD a on a.ARMID = i.ARMID "
                         "left join ZEM_DEVELOPER.INVENT_SHIPS@PROD s on s.SHIPID = d.SHIPID "
                         "order by d.DEVID"),
        (QStringList{"INV-1 | 2 | LG 19 |  |  |  |  | 0 | ИВАНОВ",
                     "INV-2 | 3 | HP 1020 |  |  |  |  | 0 | ИВАНОВ",
                     "INV-3 | 1 |  | OFFICE-1 | 0 | 512 | 80 | 0 | СИДОРОВ",
                     "INV-4 | 1 |  | OFFICE-1 | 0 | 512 | 80 | 0 | СИДОРОВ",
                     "INV-5 | 1 |  | AUTOSB$DEVID" +
                         rowsOf(*session, "select DEVID from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD "
                                          "where INVNUM = 'INV-5'")
                             .value(0) +
                         " | 0 | 256 | 40 | 0 | ПЕТРОВ",
                     "1234 | 0 | EPSON |  |  |  |  | 0 | ПЕТРОВ"}));
    // Only two configurations exist: OFFICE-1 and the one made for the unit without a model.
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_SHIPS")), 2);
    // Every device is installed at the moment the load took for now.
    TOraQuery installed(session.get());
    installed.setSql(
        QStringLiteral("select distinct INSDATE from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD"));
    installed.open();
    // Exactly one distinct installation date exists, and it equals the fixed moment, seconds
    // included.
    QCOMPARE(installed.fieldAsDateTime(QStringLiteral("INSDATE")), loadMoment);
    installed.next();
    QVERIFY(installed.eof());

    const QString name = QDir::toNativeSeparators(check.markedFile);
    const QStringList good = journalLines(journals.path(Journal::Good));
    // Two opening lines, the snapshot line, three lines for each of the six loaded rows and two
    // closing lines: 23 lines.
    QCOMPARE(good.size(), 2 + 1 + 6 * 3 + 2);
    QCOMPARE(good.mid(0, 3), (QStringList{"Запущена загрузка файла", name,
                                          "Снимок реестра перед загрузкой: copy-1"}));
    QCOMPARE(
        good.mid(6, 3),
        (QStringList{"Строка №3 - ", "|ИВАНОВ|ПЕТР|ПЕТРОВИЧ|ОТДЕЛ КАДРОВ|12|PRT|HP 1020|INV-2||||",
                     "перенесена в БД"}));
    QCOMPARE(good.mid(21), (QStringList{"Завершена загрузка файла", name}));
    const QStringList errors = journalLines(journals.path(Journal::Error));
    // The failed row 9 appears from the third line, and the line after it carries the trigger's
    // refusal.
    QCOMPARE(errors.size(), 6);
    QCOMPARE(errors.at(2), QStringLiteral("Строка №9 - Ошибка при переносе в БД..."));
    QVERIFY2(errors.at(3).contains(QLatin1String("refused by refuse_bad")),
             qPrintable(errors.at(3)));

    // The register's history: one row for the whole load, none per row.
    HistoryFilter byLoader;
    byLoader.user = QStringLiteral("ADMIN");
    const QList<HistoryEntry> history = RegisterHistory::read(*session, byLoader);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().action, QStringLiteral("load"));
    // The single history row is keyed by the marked file's native path and records the snapshot
    // name and the loaded and failed counts.
    QCOMPARE(history.constFirst().key, name);
    QCOMPARE(history.constFirst().oldValue, QStringLiteral("copy-1"));
    QCOMPARE(history.constFirst().newValue, QStringLiteral("loaded=6 failed=1"));
}

// Builds the backend column itself because this test needs extra columns; each backend gets the
// same six refusals.
void tst_RegisterLoad::refusedAnswers_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QStringList>("messages");
    const QString today = loadCode();
    for (const QString &backend : testBackends()) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QStringLiteral(": ") + QLatin1String(name)))
                   << backend;
        };
        // An empty optional stands for a cancelled input. A "no" shows nothing more, while any
        // wrong code, including the right code with a blank before or after it, shows the refusal.
        row("no at the question") << false << std::optional<QString>() << QStringList();
        row("yesterday's code") << true
                                << std::optional<QString>(RegisterLoad::confirmationCode(
                                       otherDay(loadMoment.date(), -1)))
                                << QStringList{refusedCode};
        row("tomorrow's code") << true
                               << std::optional<QString>(RegisterLoad::confirmationCode(
                                      otherDay(loadMoment.date(), 1)))
                               << QStringList{refusedCode};
        row("leading blank") << true << std::optional<QString>(QLatin1Char(' ') + today)
                             << QStringList{refusedCode};
        row("trailing blank") << true << std::optional<QString>(today + QLatin1Char(' '))
                              << QStringList{refusedCode};
        row("cancelled") << true << std::optional<QString>() << QStringList{refusedCode};
    }
}

void tst_RegisterLoad::refusedAnswers()
{
    QFETCH(QString, backend);
    QFETCH(bool, yes);
    QFETCH(std::optional<QString>, code);
    QFETCH(QStringList, messages);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << yes;
    // The code is asked for only after a "yes", so none is queued after a "no".
    if (yes)
        ui.inputAnswers << code;
    RegisterLoad load(*session, ui, journals);
    load.setClock(fixedClock(loadMoment));
    const LoadOutcome outcome = load.run(check);

    QVERIFY(!outcome.ran);
    QCOMPARE(ui.messages(), messages);
    // The old register keeps its single workstation and installation, and no good journal is
    // started.
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_ARMS")), 1);
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_ARMDEVS")), 1);
    QVERIFY(!QFile::exists(journals.path(Journal::Good)));
}

// A check result that counts three rows but leaves the good count at its default and names a file
// that does not exist: run stops before asking anything and says there is no correct data.
void tst_RegisterLoad::nothingToLoad()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    const ImportJournals journals(m_work.path());
    ScriptedUserInterface ui;
    CheckResult check;
    check.allCount = 3;
    check.markedFile = QStringLiteral("/nowhere.xlsx");
    const LoadOutcome outcome = RegisterLoad(*session, ui, journals).run(check);
    QVERIFY(!outcome.ran);
    QCOMPARE(ui.messages(), QStringList{"Нет корректных данных для импорта."});
}

void tst_RegisterLoad::failingWipeRolledBack()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    // The fourth of the five deletes fails, after three have run.
    addRefusingTrigger(*session, backend, QStringLiteral("keep_depts"), QStringLiteral("DELETE"),
                       QStringLiteral("INVENT_DEPTS"), QString());
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << loadCode();
    RegisterLoad load(*session, ui, journals);
    load.setClock(fixedClock(loadMoment));
    try {
        load.run(check);
        QFAIL("the load went on after its wipe failed");
    } catch (const ImportError &error) {
        QVERIFY2(error.text().contains(QLatin1String("refused by keep_depts")),
                 qPrintable(error.text()));
    }
    // The failure is reported as an ImportError carrying the trigger's text, and the load does not
    // count as wiped.
    QVERIFY(!load.wiped());
    QVERIFY(!session->inTransaction());
    // A commit by anyone afterwards must not make the earlier deletes permanent.
    session->commit();
    // A separate session sees the original single row in every table, so the three deletes that
    // did run were rolled back rather than left pending.
    const auto other = reg.openSession();
    other->connectToDatabase();
    for (const char *table :
         {"INVENT_ARMDEVS", "INVENT_DEVREESTR", "INVENT_ARMS", "INVENT_DEPTS", "INVENT_SHIPS"})
        QCOMPARE(countOf(*other, QLatin1String(table)), 1);
}

// Two workstations with the same owner, department and room already exist, so loadRow cannot tell
// which one a row belongs to.
void tst_RegisterLoad::severalWorkstations()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    reg.exec(
        "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) values (7, 'СКЛАД')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, ROOM) "
             "values (31, 7, 'ИВАНОВ', 'ПЕТР', '5')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, ROOM) "
             "values (32, 7, 'ИВАНОВ', 'ПЕТР', '5')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    ScriptedUserInterface ui;
    RegisterLoad load(*session, ui, journals);
    load.setClock(fixedClock(loadMoment));

    const ImportRow row = ImportRow::fromTexts(
        {"ИВАНОВ", "ПЕТР", "", "СКЛАД", "5", "MON", "LG", "INV-9", "", "", ""});
    {
        const BulkWriteScope bulkWrite(*session); // as the load runs its rows
        // loadRow refuses the row and shows a message naming the first workstation found, ARMID
        // 31, without inserting a device or writing either journal.
        QCOMPARE(load.loadRow(4, row), RegisterLoad::RowResult::SeveralWorkstations);
    }
    QCOMPARE(ui.messages(), QStringList{"Ошибка загрузки - множественный АРМ - ARMID31"});
    QVERIFY(!session->inTransaction());
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_DEVREESTR")), 0);
    QVERIFY(!QFile::exists(journals.path(Journal::Good)));
    QVERIFY(!QFile::exists(journals.path(Journal::Error)));
}

// The load remembers the departments it has seen; one that came with a row
// that was then rolled back is not in the register and is made anew.
void tst_RegisterLoad::failedRowTakesItsDepartmentAlong()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    addRefusingTrigger(*session, backend, QStringLiteral("refuse_bad"), QStringLiteral("INSERT"),
                       QStringLiteral("INVENT_DEVREESTR"), QStringLiteral("NEW.INVNUM = 'BAD'"));
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    ScriptedUserInterface ui;
    RegisterLoad load(*session, ui, journals);
    load.setClock(fixedClock(loadMoment));
    const auto row = [](const QString &number) {
        return ImportRow::fromTexts(
            {"ИВАНОВ", "ПЕТР", "", "СКЛАД", "5", "MON", "LG", number, "", "", ""});
    };
    // One bulk-write scope covers all three rows, as in a real run.
    const BulkWriteScope bulkWrite(*session); // as the load runs its rows

    // The refused insert rolls back the row, and with it the department the row had just created.
    QCOMPARE(load.loadRow(2, row(QStringLiteral("BAD"))), RegisterLoad::RowResult::Failed);
    QCOMPARE(load.loadRow(3, row(QStringLiteral("INV-1"))), RegisterLoad::RowResult::Loaded);
    QCOMPARE(load.loadRow(4, row(QStringLiteral("INV-2"))), RegisterLoad::RowResult::Loaded);
    // Only one department exists, key 1000, created again by row 3 and reused by row 4.
    QCOMPARE(rowsOf(*session, "select DEPT_ID, DEPT_NAME from ZEM_DEVELOPER.INVENT_DEPTS@PROD"),
             QStringList{"1000 | СКЛАД"});
    QCOMPARE(rowsOf(*session, "select distinct TERDEPT from ZEM_DEVELOPER.INVENT_ARMS@PROD"),
             QStringList{"1000"});
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_DEVREESTR")), 2);
}

// Loads over the demo register with the real snapshot hook, then restores that snapshot: the
// tables must match the demo again, and each sequence must hand out a key beyond every key used so
// far.
void tst_RegisterLoad::restoreUndoesLoad()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    const TableDump demo = dumpTables(*session, equipmentTables);
    // The demo register's largest keys, taken before the load adds its own.
    const qint64 demoArm = largest(*session, "ARMID", "INVENT_ARMS");
    const qint64 demoDevice = largest(*session, "DEVID", "INVENT_DEVREESTR");
    const qint64 demoConfiguration = largest(*session, "SHIPID", "INVENT_SHIPS");
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << loadCode();
    LoadOutcome outcome;
    {
        RegisterLoad load(*session, ui, journals);
        load.setClock(fixedClock(loadMoment));
        load.setBeforeWipe(&RegisterSnapshots::takeBefore);
        outcome = load.run(check);
    }
    QVERIFY(outcome.ran);
    // With no refusing trigger, all seven good rows are loaded.
    QCOMPARE(outcome.loaded, 7);
    QVERIFY(!outcome.snapshot.isEmpty());
    // The third good-journal line names the snapshot the hook returned.
    QCOMPARE(journalLines(journals.path(Journal::Good)).at(2),
             QStringLiteral("Снимок реестра перед загрузкой: ") + outcome.snapshot);
    QVERIFY(dumpTables(*session, equipmentTables) != demo);
    // Every key handed out so far, to the demo register or by the load.
    const qint64 lastArm = std::max(demoArm, largest(*session, "ARMID", "INVENT_ARMS"));
    const qint64 lastDevice = std::max(demoDevice, largest(*session, "DEVID", "INVENT_DEVREESTR"));
    const qint64 lastConfiguration =
        std::max(demoConfiguration, largest(*session, "SHIPID", "INVENT_SHIPS"));

    RegisterSnapshots snapshots(reg.settings());
    const QList<RegisterSnapshot> listed = snapshots.list();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().name, outcome.snapshot);
    QCOMPARE(listed.first().action, QStringLiteral("load"));
    snapshots.restore(outcome.snapshot);

    QCOMPARE(dumpTables(*session, equipmentTables), demo);
    // Each draws one value from its sequence after the restore, which must lie beyond every key
    // already handed out, so new rows cannot reuse a key.
    const qint64 newArm = nextKey(*session, "INVENT_ARMS_SEQ");
    const qint64 newDevice = nextKey(*session, "INVENT_DEVS_SEQ");
    const qint64 newConfiguration = nextKey(*session, "INVENT_SHIPS_SEQ");
    QVERIFY2(newArm > lastArm, qPrintable(QString::number(newArm)));
    QVERIFY2(newDevice > lastDevice, qPrintable(QString::number(newDevice)));
    QVERIFY2(newConfiguration > lastConfiguration, qPrintable(QString::number(newConfiguration)));
}

void tst_RegisterLoad::unwritableSnapshotStopsLoad()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);
    // Register settings whose snapshot location cannot be written; the load runs through a session
    // that uses them.
    const UnwritableSnapshots unwritable(reg);
    QVERIFY(unwritable.isValid());
    TOraSession actor;
    actor.setSettings(unwritable.settings());
    actor.connectToDatabase();
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << loadCode();
    RegisterLoad load(actor, ui, journals);
    load.setClock(fixedClock(loadMoment));
    load.setBeforeWipe(&RegisterSnapshots::takeBefore);
    const QString refusal =
        QStringLiteral("Снимок реестра не сделан, загрузка отменена, реестр не изменен.");
    try {
        load.run(check);
        QFAIL("the load went on without a snapshot");
    } catch (const ImportError &error) {
        // The refusal states the register is unchanged and names the location that could not be
        // written.
        QVERIFY2(error.text().startsWith(refusal), qPrintable(error.text()));
        QVERIFY2(error.text().contains(unwritable.where()), qPrintable(error.text()));
    }
    QVERIFY(!load.wiped());
    QVERIFY(!actor.inTransaction());
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    // The journals show a load that stopped before its first row.
    const QString name = QDir::toNativeSeparators(check.markedFile);
    // The good journal holds only the two opening lines, and the error journal holds the refusal.
    QCOMPARE(journalLines(journals.path(Journal::Good)),
             (QStringList{"Запущена загрузка файла", name}));
    QVERIFY(journalLines(journals.path(Journal::Error)).contains(refusal));
}

// Texts longer than their columns would fail every row after the wipe: the
// check leaves such rows unmarked, naming the column and its width, and a
// load of rows marked all the same stops before the wipe.
void tst_RegisterLoad::tooLongTextsNeverReachTheWipe()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);
    const QString longName = QString(101, QChar(u'ж'));
    const QString longModel = QString(101, QLatin1Char('m'));
    QTemporaryDir folder;
    const QString error = makeFixtureWorkbooks(
        folder.path(),
        {{QStringLiteral("long.xlsx"),
          {fixtureHeader(),
           {longName, "петр", "", "склад", "5", "MON", "lg", "INV-1", "", "", "", "good"},
           {"иванов", "петр", "", "склад", "5", "SB", longModel, "INV-2", "", "", "", "good"},
           {"иванов", "петр", "", "склад", "5", "MON", longModel, "INV-3", "", "", "", "good"}}}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString file = QDir(folder.path()).filePath(QStringLiteral("long.xlsx"));
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());

    // The marks of the file as it was: every row claims to be good.
    CheckResult marked;
    marked.headerAccepted = true;
    marked.allCount = 3;
    marked.goodCount = 3;
    marked.markedFile = file;
    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    // No fixed clock is set here, so the code is today's.
    ui.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    RegisterLoad load(*session, ui, journals);
    try {
        load.run(marked);
        QFAIL("rows too long for the register reached the wipe");
    } catch (const ImportError &refusal) {
        const QString text = refusal.text();
        QVERIFY2(text.startsWith(QStringLiteral("Загрузка отменена, реестр не изменен.")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Строка №2 - Слишком длинный текст в столбце FAM: "
                                              "101 знаков, а поле OWNFAM таблицы INVENT_ARMS "
                                              "вмещает не более 100")),
                 qPrintable(text));
        // A system unit's model names its configuration.
        QVERIFY2(text.contains(QStringLiteral("Строка №3 - Слишком длинный текст в столбце "
                                              "MODEL: 101 знаков, а поле NAME таблицы "
                                              "INVENT_SHIPS вмещает не более 100")),
                 qPrintable(text));
        // Row 4 gives the same 101-character model to a monitor and is not named, since the width
        // limits named above belong to the surname column and to a system unit's configuration
        // name.
        QVERIFY2(!text.contains(QStringLiteral("Строка №4")), qPrintable(text));
    }
    QVERIFY(!load.wiped());
    QCOMPARE(dumpTables(*session, equipmentTables), before);

    // A real check of the same file keeps only row 4 as good and journals the reason for row 2.
    const CheckResult check = WorkbookCheck(journals).run(file);
    QCOMPARE(check.allCount, 3);
    QCOMPARE(check.goodCount, 1);
    const QStringList lines = journalLines(journals.path(Journal::Check));
    QVERIFY2(lines.contains(QStringLiteral("Строка №2 - Слишком длинный текст в столбце FAM: 101 "
                                           "знаков, а поле OWNFAM таблицы INVENT_ARMS вмещает "
                                           "не более 100")),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

void tst_RegisterLoad::brokenSequencesStopLoad()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    // Truncates the register's sequences file to zero bytes, so no new keys can be drawn.
    QFile sequences(QDir(reg.settings().sqliteFolder()).filePath(QStringLiteral("sequences.db")));
    QVERIFY(sequences.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sequences.close();
    const auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    RegisterLoad load(*session, ui, journals);
    try {
        load.run(check);
        QFAIL("the register was wiped without sequences to load it with");
    } catch (const ImportError &refusal) {
        // The refusal comes before the wipe and names the sequences file.
        QVERIFY2(refusal.text().startsWith(
                     QStringLiteral("Загрузка отменена, реестр не изменен.\r\nНовые номера из "
                                    "последовательностей реестра не выдаются")),
                 qPrintable(refusal.text()));
        QVERIFY2(refusal.text().contains(QStringLiteral("sequences.db")),
                 qPrintable(refusal.text()));
    }
    QVERIFY(!load.wiped());
    QCOMPARE(dumpTables(*session, equipmentTables), before);
}

void tst_RegisterLoad::secondLoadRefused()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);
    // Holds the lock a running load holds, excluding other writers, until the test ends.
    const BulkActionLock running(reg.settings(), QStringLiteral("load"),
                                 BulkActionLock::Writers::Excluded);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    RegisterLoad load(*session, ui, journals);
    load.setBeforeWipe(&RegisterSnapshots::takeBefore);
    try {
        load.run(check);
        QFAIL("two loads ran at once");
    } catch (const DbError &refusal) {
        // The second load fails on the lock with a DbError saying a load from a workbook is
        // already running, before any snapshot or journal is written.
        QVERIFY2(refusal.serverText().startsWith(
                     QStringLiteral("Реестр занят: уже идёт загрузка реестра из книги")),
                 qPrintable(refusal.serverText()));
    }
    QVERIFY(!load.wiped());
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    QVERIFY(RegisterSnapshots(reg.settings()).list().isEmpty());
    QVERIFY(!QFile::exists(journals.path(Journal::Good)));
}

// The server ends the load's connection after its first rows: the load
// stops there and says how far it got and how to get the old register back.
void tst_RegisterLoad::lostConnectionStopsLoad()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    fillOldRegister(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    // The backend process of the load's own connection, which the admin session ends below.
    const qint64 pid = rowsOf(*session, "select pg_backend_pid() from dual").value(0).toLongLong();
    const auto admin = reg.openSession();
    admin->connectToDatabase();
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    const CheckResult check = checkedCopy(journals);

    ScriptedUserInterface ui;
    ui.confirmAnswers << true;
    ui.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    RegisterLoad load(*session, ui, journals);
    load.setBeforeWipe(&RegisterSnapshots::takeBefore);
    bool ended = false;
    // Sheet rows 2 and 3 are marked: the connection ends after them.
    int rowsSeen = 0;
    // The third progress call comes after the second loaded row; the terminate runs once and its
    // ten-second timeout makes it wait for the backend to go.
    load.setProgress([&](int) {
        if (++rowsSeen != 3 || ended)
            return;
        // Waits until the backend is gone.
        admin->executeNative(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
        ended = true;
    });
    const LoadOutcome outcome = load.run(check);
    QVERIFY(ended);
    QVERIFY(outcome.ran);
    QVERIFY(outcome.interrupted);
    // Two rows were loaded and the stop came at sheet row 4, the first row after the connection
    // ended.
    QCOMPARE(outcome.loaded, 2);
    QCOMPARE(outcome.stoppedAt, 4);
    QVERIFY(!outcome.snapshot.isEmpty());
    // The restore command for this register names a PostgreSQL database, and both the interruption
    // text and the error journal repeat the row number.
    const QString command = RegisterSnapshots::restoreCommand(reg.settings(), outcome.snapshot);
    QVERIFY2(command.contains(QStringLiteral(" --db postgresql://")), qPrintable(command));
    QVERIFY2(outcome.interruption.contains(QStringLiteral("загрузка прервана на строке №4")),
             qPrintable(outcome.interruption));
    QVERIFY2(outcome.interruption.contains(command), qPrintable(outcome.interruption));
    QVERIFY(journalLines(journals.path(Journal::Error))
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("загрузка прервана на строке №4")));
    // What was loaded before the loss stays, and nothing after it.
    QCOMPARE(countOf(*admin, QStringLiteral("INVENT_DEVREESTR")), 2);
}

QTEST_GUILESS_MAIN(tst_RegisterLoad)
#include "tst_registerload.moc"
