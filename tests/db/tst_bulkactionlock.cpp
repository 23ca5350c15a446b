/*
 * Tests that a bulk action lock on a register refuses a second bulk action and, when writers are
 * excluded, refuses other sessions' changes, on each test backend. Each test builds a TestRegister
 * for its backend and checks it with REQUIRE_REGISTER. It then holds a BulkActionLock in a nested
 * block, so leaving the block ends the action before the code after it checks that the register is
 * free again. Refusals arrive as DbError, and the tests match their server text against the
 * expected wording, including the holder's user, program, host and start date.
 */
#include "bulkactionlock.h"
#include "dberror.h"
#include "registersnapshots.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QTest>

#include <functional>

namespace {

using Attempt = std::function<void(const TestRegister &)>;

// Inserts one department with the given id and does not commit, so the caller decides whether the
// change is saved; the tests expect a refused insert to throw DbError.
void insertDepartment(TOraSession &session, int id)
{
    TOraQuery query(&session);
    query.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                                "values (:ID, 'ОТДЕЛ')"));
    query.setParamAsInteger(QStringLiteral("ID"), id);
    query.execute();
}

// Counts the department rows as seen through the session, read by the alias N and narrowed to int.
int departments(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QStringLiteral("select count(*) N from ZEM_DEVELOPER.INVENT_DEPTS@PROD"));
    query.open();
    return int(query.fieldAsInteger(QStringLiteral("N")));
}

} // namespace
// Registers the attempt function type with Qt's meta-type system so QTest can carry it in a data
// column.
Q_DECLARE_METATYPE(Attempt)

// One action that changes the register wholesale at a time, and nobody
// else's changes while one that rewrites rows runs.
class tst_BulkActionLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondActionRefused_data();
    void secondActionRefused();
    void changesRefusedWhileActionRuns_data() { addBackendRows(); }
    void changesRefusedWhileActionRuns();
    void actionWaitsForOpenChanges_data() { addBackendRows(); }
    void actionWaitsForOpenChanges();
    void holderDescriptionReadsBack();
};

// Builds one row per backend and per second action: taking a snapshot, restoring the first listed
// snapshot, and a dates lock that excludes writers. Each row names the action that the refusal
// text must mention.
void tst_BulkActionLock::secondActionRefused_data()
{
    addBackendColumn();
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<QString>("refusedAction");
    const Attempt take = [](const TestRegister &reg) {
        RegisterSnapshots(reg.settings()).take(QStringLiteral("manual"));
    };
    const Attempt restore = [](const TestRegister &reg) {
        RegisterSnapshots snapshots(reg.settings());
        snapshots.restore(snapshots.list().first().name);
    };
    const Attempt dates = [](const TestRegister &reg) {
        // The temporary lock is taken and dropped within this statement; only its construction
        // matters, since the test expects it to throw while the register is busy.
        BulkActionLock(reg.settings(), QStringLiteral("dates"), BulkActionLock::Writers::Excluded);
    };
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": snapshot take"))
            << backend << take << QStringLiteral("снимок реестра");
        QTest::newRow(qPrintable(backend + ": snapshot restore"))
            << backend << restore << QStringLiteral("восстановление реестра из снимка");
        QTest::newRow(qPrintable(backend + ": installation dates"))
            << backend << dates << QStringLiteral("проставление дат установки");
    }
}

void tst_BulkActionLock::secondActionRefused()
{
    QFETCH(QString, backend);
    QFETCH(Attempt, attempt);
    QFETCH(QString, refusedAction);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // A snapshot is taken first so the restore attempt has one to pick, and so the count can show
    // that a refused take added nothing.
    RegisterSnapshots(reg.settings()).take(QStringLiteral("manual"));
    const int snapshots = int(RegisterSnapshots(reg.settings()).list().size());
    auto loader = reg.openSession();
    loader->connectToDatabase();
    // Describes the current process as the load's holder, so the refusal text can be checked
    // against its user, program, host and date.
    const BulkActionHolder me = BulkActionHolder::current(QStringLiteral("load"));
    {
        // Passing the loader session makes it the lock's own session, which the test expects to
        // keep writing while others are refused.
        const BulkActionLock load(reg.settings(), QStringLiteral("load"),
                                  BulkActionLock::Writers::Excluded, loader.get());
        try {
            attempt(reg);
            QFAIL("a second action ran beside the load");
        } catch (const DbError &error) {
            const QString text = error.serverText();
            for (const QString &part :
                 {QStringLiteral("Реестр занят: уже идёт загрузка реестра из книги"),
                  QStringLiteral("\"%1\" не начато").arg(refusedAction),
                  QStringLiteral("начал(а) %1").arg(me.user),
                  QStringLiteral("программа %1").arg(me.program),
                  QStringLiteral("компьютер %1").arg(me.host),
                  QStringLiteral("с %1").arg(me.since.toString(QStringLiteral("dd.MM.yyyy")))})
                QVERIFY2(text.contains(part), qPrintable(part + QLatin1String(" not in: ") + text));
        }
        // A refused attempt must leave the snapshot list as it was.
        QCOMPARE(RegisterSnapshots(reg.settings()).list().size(), snapshots);
        // The load's own session writes on.
        insertDepartment(*loader, 1);
        loader->commit();
    }
    // Free again once the load is over.
    attempt(reg);
}

void tst_BulkActionLock::changesRefusedWhileActionRuns()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto user = reg.openSession();
    user->connectToDatabase();
    {
        const BulkActionLock load(reg.settings(), QStringLiteral("load"),
                                  BulkActionLock::Writers::Excluded);
        try {
            // Another session's insert is expected to throw while a lock excluding writers is
            // held.
            insertDepartment(*user, 7);
            QFAIL("a change went in while the load ran");
        } catch (const DbError &error) {
            QVERIFY2(error.serverText().startsWith(
                         QStringLiteral("Изменение не сохранено: сейчас идёт загрузка реестра")),
                     qPrintable(error.serverText()));
        }
        // After the refusal the session must hold no open transaction and no new row, so nothing
        // is left waiting to be committed.
        QVERIFY(!user->inTransaction());
        QCOMPARE(departments(*user), 0);
    }
    {
        // A snapshot lets users go on changing the register.
        const BulkActionLock snapshot(reg.settings(), QStringLiteral("manual"),
                                      BulkActionLock::Writers::Allowed);
        insertDepartment(*user, 7);
        user->commit();
    }
    // Only the row written under the snapshot's lock, which allows writers, counts.
    QCOMPARE(departments(*user), 1);
}

void tst_BulkActionLock::actionWaitsForOpenChanges()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto editor = reg.openSession();
    insertDepartment(*editor, 3); // left uncommitted, as an editor open for a while
    // A lock excluding writers is refused while another session has unsaved changes, with exactly
    // the text writersBusyText gives for this action.
    try {
        const BulkActionLock load(reg.settings(), QStringLiteral("load"),
                                  BulkActionLock::Writers::Excluded);
        QFAIL("the load started beside unsaved changes");
    } catch (const DbError &error) {
        QCOMPARE(error.serverText(), BulkActionLock::writersBusyText(QStringLiteral("load")));
    }
    // The refused load holds nothing: the editor saves, then a load starts.
    editor->commit();
    // After the commit the same lock can be taken, and the committed row is visible.
    const BulkActionLock load(reg.settings(), QStringLiteral("load"),
                              BulkActionLock::Writers::Excluded);
    QCOMPARE(departments(*editor), 1);
}

// Checks that a holder written by toText and parsed by fromText keeps its host, pid and start
// time, and that a newline in the user comes back as a space. It also checks that empty text
// yields the fallback description.
void tst_BulkActionLock::holderDescriptionReadsBack()
{
    BulkActionHolder holder = BulkActionHolder::current(QStringLiteral("restore"));
    holder.user = QStringLiteral("иванов\nвторая строка");
    const BulkActionHolder read = BulkActionHolder::fromText(holder.toText());
    QCOMPARE(read.user, QStringLiteral("иванов вторая строка"));
    QCOMPARE(read.host, holder.host);
    QCOMPARE(read.pid, holder.pid);
    QCOMPARE(read.since.toString(), holder.since.toString());
    QVERIFY(read.description().startsWith(QStringLiteral("восстановление реестра из снимка (")));
    QCOMPARE(BulkActionHolder::fromText(QByteArray()).description(),
             QStringLiteral("другое действие с реестром (кто его начал, неизвестно)"));
}

QTEST_GUILESS_MAIN(tst_BulkActionLock)
#include "tst_bulkactionlock.moc"
