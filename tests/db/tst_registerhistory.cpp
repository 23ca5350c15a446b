/*
 * Tests the register's change history on each test backend. It checks which user each change is
 * recorded under, that rolled-back changes leave no history, and how RegisterHistory::read filters
 * by device, workstation, user, table, department scope and dates. It also checks that a bulk
 * scope records one summary row instead of per-field rows, and that an upgrade adds the history
 * back to a register that lacks it. Each test writes a fixed workstation through writeWorkstation
 * without history, changes it through a TOraSession, and reads the rows back with
 * RegisterHistory::read or a raw count of INVENT_HISTORY.
 */
#include "dberror.h"
#include "registerhistory.h"
#include "registerprovisioner.h"
#include "registerrows.h"
#include "sqliteengine.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Runs one statement on the session; a valid date is bound to the parameter DAY, while the default
// invalid date binds nothing, for statements without :DAY.
void execute(TOraSession &session, const QString &sql, const QDate &date = {})
{
    TOraQuery query(&session);
    query.setSql(sql);
    if (date.isValid())
        query.setParamAsDate(QStringLiteral("DAY"), date);
    query.execute();
}

// Counts every history row through the session, including those of its own open transaction, which
// rollbackLeavesNoHistory relies on.
qint64 historyRows(TOraSession &session)
{
    return scalar(session,
                  QStringLiteral("select count(*) N from ZEM_DEVELOPER.INVENT_HISTORY@PROD"))
        .toLongLong();
}

// A workstation 7 in department 1001, room 101, with a monitor 70 in
// service, written and committed without history.
void writeWorkstation(TOraSession &session)
{
    // Changes made while this scope lives are expected to leave no history, so each test starts
    // from an empty history table.
    const HistoryBulkScope quiet(session);
    execute(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                    "DEPT_NAME, FIL_FLAG) values (1001, 'ОТДЕЛ', 0)"));
    execute(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, "
                                    "OWNFAM, OWNNAM, ROOM) values (7, 1001, 'ИВАНОВ', 'ИВАН', "
                                    "'101')"));
    execute(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, "
                                    "DEVTYPE, INVNUM, MODEL) values (70, 2, 'M-70', 'LG')"));
    // The installation date 2020-02-01 bound here is what installationsAndFilters later expects as
    // the old INSDATE value.
    execute(session,
            QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                           "INSDATE, UTLFLAG) values (7, 70, :DAY, 0)"),
            QDate(2020, 2, 1));
    // Commits before the scope ends, so the rows are saved before history recording resumes.
    session.commit();
}

// An update by whoever is outside the program: on SQLite a connection of
// its own to the register file, as the sqlite3 shell would be; on
// PostgreSQL a session that names no user.
QString updateOutside(const TestRegister &reg, const QString &room)
{
    // On SQLite the update goes through a separate Qt connection, under its own connection name,
    // to the register file. The function then returns RegisterHistory::outsideUser as the user
    // that the history should show.
    if (reg.backend() == QLatin1String("sqlite")) {
        const QString name = QStringLiteral("tst_registerhistory_outside");
        QString failure;
        {
            // The connection lives in an inner block so that db and query are destroyed before
            // removeDatabase, which expects no object still using the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(reg.settings().sqliteFolder())
                                   .filePath(QLatin1String(SqliteEngine::registerFileName)));
            QSqlQuery query(db);
            // Open and execute errors are joined and thrown as DbError only after the connection
            // is removed, so a failure leaves no named connection behind.
            if (!db.open() ||
                !query.exec(
                    QStringLiteral("UPDATE INVENT_ARMS SET ROOM = '%1' WHERE ARMID = 7").arg(room)))
                failure = query.lastError().text() + db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!failure.isEmpty())
            throw DbError(failure);
        return QString::fromUtf8(RegisterHistory::outsideUser);
    }
    // On PostgreSQL a fresh session with no history user makes the change, and the expected user
    // is the session_user the server reports for that session.
    auto session = reg.openSession();
    execute(*session,
            QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = '%1' where ARMID = 7")
                .arg(room));
    session->commit();
    QSqlQuery account(session->database());
    account.exec(QStringLiteral("SELECT session_user"));
    account.next();
    return account.value(0).toString();
}

} // namespace

class tst_RegisterHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changeNamesItsWriter_data();
    void changeNamesItsWriter();
    void rollbackLeavesNoHistory_data() { addBackendRows(); }
    void rollbackLeavesNoHistory();
    void installationsAndFilters_data() { addBackendRows(); }
    void installationsAndFilters();
    void bulkActionWritesOneRow_data() { addBackendRows(); }
    void bulkActionWritesOneRow();
    void upgradeAddsHistory_data() { addBackendRows(); }
    void upgradeAddsHistory();
};

// Each backend runs twice: once with the change made through the program's session, and once with
// plain SQL from outside it.
void tst_RegisterHistory::changeNamesItsWriter_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("program");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": the program")) << backend << true;
        QTest::newRow(qPrintable(backend + ": plain SQL")) << backend << false;
    }
}

void tst_RegisterHistory::changeNamesItsWriter()
{
    QFETCH(QString, backend);
    QFETCH(bool, program);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    // The history user is set before any write, so every change the session records is expected to
    // name it.
    session->setHistoryUser(QStringLiteral("PETROVA"));
    writeWorkstation(*session);
    // writeWorkstation wrote under HistoryBulkScope, so it must leave no history rows.
    QCOMPARE(historyRows(*session), qint64(0));

    QString user = QStringLiteral("PETROVA");
    if (program) {
        // The program changes two fields in one update, so two history rows are expected, one per
        // changed field; from outside, only ROOM changes.
        execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = "
                                         "'X-42', OWNFAT = 'ИВАНОВИЧ' where ARMID = 7"));
        session->commit();
    } else {
        user = updateOutside(reg, QStringLiteral("X-42"));
    }

    HistoryFilter filter;
    filter.armId = 7;
    const QList<HistoryEntry> entries = RegisterHistory::read(*session, filter);
    QCOMPARE(entries.size(), program ? 2 : 1);
    // The order of the two rows is not relied on; the ROOM row is picked by its field name.
    const HistoryEntry &room = entries.constFirst().field == QLatin1String("ROOM")
                                   ? entries.constFirst()
                                   : entries.constLast();
    QCOMPARE(room.user, user);
    QCOMPARE(room.action, QStringLiteral("update"));
    QCOMPARE(room.table, QStringLiteral("INVENT_ARMS"));
    // The key is expected as column=value text of the primary key.
    QCOMPARE(room.key, QStringLiteral("ARMID=7"));
    QCOMPARE(room.field, QStringLiteral("ROOM"));
    QCOMPARE(room.oldValue, QStringLiteral("101"));
    QCOMPARE(room.newValue, QStringLiteral("X-42"));
    QCOMPARE(room.armId, qint64(7));
    // The change time must lie within 600 seconds of now.
    QVERIFY(qAbs(room.changed.secsTo(QDateTime::currentDateTime())) < 600);
    if (program) {
        const HistoryEntry &patronymic = entries.constFirst().field == QLatin1String("OWNFAT")
                                             ? entries.constFirst()
                                             : entries.constLast();
        QCOMPARE(patronymic.field, QStringLiteral("OWNFAT"));
        // The patronymic was never set, so its old value reads back as empty.
        QVERIFY(patronymic.oldValue.isEmpty());
        QCOMPARE(patronymic.newValue, QStringLiteral("ИВАНОВИЧ"));
    }
}

void tst_RegisterHistory::rollbackLeavesNoHistory()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    session->setHistoryUser(QStringLiteral("PETROVA"));
    writeWorkstation(*session);

    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'X-42' "
                                     "where ARMID = 7"));
    execute(*session, QStringLiteral("delete from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD where "
                                     "DEVID = 70"));
    // History rows are already visible inside the same transaction, before the commit.
    QVERIFY(historyRows(*session) > 0); // seen inside the transaction
    // Another user named inside the transaction stays named after its rollback.
    session->setHistoryUser(QStringLiteral("SIDOROV"));
    session->rollback();
    // The rollback drops the history rows together with the changes they describe.
    QCOMPARE(historyRows(*session), qint64(0));

    // The next transaction names its user again, after a rollback dropped
    // what the last one had written.
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = '202' "
                                     "where ARMID = 7"));
    session->commit();
    const QList<HistoryEntry> entries = RegisterHistory::read(*session, {});
    QCOMPARE(entries.size(), 1);
    // The user set inside the rolled-back transaction is the one the next committed change
    // records.
    QCOMPARE(entries.constFirst().user, QStringLiteral("SIDOROV"));
}

void tst_RegisterHistory::installationsAndFilters()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    session->setHistoryUser(QStringLiteral("ADMIN"));
    writeWorkstation(*session);

    // Written off, its date changed, then moved to workstation 8 of another
    // department; and a new department.
    execute(*session,
            QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set UTLFLAG = 1, INSDATE = "
                           ":DAY where DEVID = 70"),
            QDate(2021, 4, 3));
    // Committing before switching users lets the device filter below tell the first user's changes
    // from the second's.
    session->commit();
    session->setHistoryUser(QStringLiteral("PETROVA"));
    execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, "
                                     "ROOM) values (8, 1002, '5')"));
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set ARMID = 8 "
                                     "where DEVID = 70"));
    execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                     "DEPT_NAME) values (1002, 'ФИЛИАЛ')"));
    session->commit();

    HistoryFilter device;
    device.devId = 70;
    QStringList changes;
    // Each entry is flattened to "user key field old->new" so the whole sequence is compared at
    // once; an installation row's key joins DEVID and ARMID.
    for (const HistoryEntry &entry : RegisterHistory::read(*session, device))
        changes << entry.user + QLatin1Char(' ') + entry.key + QLatin1Char(' ') + entry.field +
                       QLatin1Char(' ') + entry.oldValue + QLatin1String("->") + entry.newValue;
    // Expected in ascending order: the date and write-off changes of the first commit, then the
    // move to workstation 8. The inserted workstation and department carry no DEVID and are left
    // out.
    QCOMPARE(changes, (QStringList{
                          QStringLiteral("ADMIN DEVID=70, ARMID=7 INSDATE "
                                         "2020-02-01 00:00:00->2021-04-03 00:00:00"),
                          QStringLiteral("ADMIN DEVID=70, ARMID=7 UTLFLAG 0->1"),
                          QStringLiteral("PETROVA DEVID=70, ARMID=8 ARMID 7->8"),
                      }));

    // Workstation 8: its own rows and those of the device now installed there.
    HistoryFilter workstation;
    workstation.armId = 8;
    workstation.newestFirst = true;
    const QList<HistoryEntry> atEight = RegisterHistory::read(*session, workstation);
    // Three rows for inserting workstation 8 (ARMID, TERDEPT, ROOM), plus three for device 70,
    // which is now installed there.
    QCOMPARE(atEight.size(), 3 + 3);
    // With newestFirst the first entry has the highest id.
    QVERIFY(atEight.constFirst().id > atEight.constLast().id);

    HistoryFilter byUser;
    // The user is given in lower case against an upper-case recorded user, so the match is
    // expected to ignore case.
    byUser.user = QStringLiteral("petrova");
    byUser.table = QStringLiteral("INVENT_DEPTS");
    QCOMPARE(RegisterHistory::read(*session, byUser).size(), 2); // DEPT_ID, DEPT_NAME

    // A user who sees department 1001 alone sees the rows recorded there.
    HistoryFilter scoped;
    // With fullAccess off, only rows of departments matched by scopeClause remain; 9999 matches
    // nothing here, so only department 1001's two rows from the first user are left.
    scoped.fullAccess = false;
    scoped.scopeClause = QStringLiteral(" IN (1001, 9999)");
    const QList<HistoryEntry> visible = RegisterHistory::read(*session, scoped);
    QCOMPARE(visible.size(), 2);
    for (const HistoryEntry &entry : visible)
        QCOMPARE(entry.user, QStringLiteral("ADMIN"));

    HistoryFilter tomorrow;
    // A start date of tomorrow leaves nothing, since every row was written during this run.
    tomorrow.from = QDate::currentDate().addDays(1);
    QVERIFY(RegisterHistory::read(*session, tomorrow).isEmpty());
    HistoryFilter today;
    // Yesterday through today must cover every row, so the count equals the unfiltered read.
    today.from = QDate::currentDate().addDays(-1);
    today.to = QDate::currentDate();
    QCOMPARE(RegisterHistory::read(*session, today).size(),
             RegisterHistory::read(*session, {}).size());
}

void tst_RegisterHistory::bulkActionWritesOneRow()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    session->setHistoryUser(QStringLiteral("ADMIN"));
    writeWorkstation(*session);
    // A row older than the days kept, which the bulk action prunes.
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = '1' where "
                                     "ARMID = 7"));
    session->commit();
    // Back-dating every history row to 2001 makes the ROOM row older than the 30 days passed to
    // recordBulk below, which is expected to prune it.
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_HISTORY@PROD set CHANGED = :DAY"),
            QDate(2001, 1, 1));
    session->commit();

    {
        // The history scope stops per-field rows, while BulkWriteScope holds changes until each
        // commit; both end at the closing brace.
        const HistoryBulkScope bulk(*session);
        BulkWriteScope write(*session);
        for (int i = 0; i < 3; ++i) {
            execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, "
                                             "ROOM) values (%1, 'B')")
                                  .arg(100 + i));
            session->commit();
        }
        execute(*session, QStringLiteral("delete from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD"));
        session->commit();
        // The inserts and the delete under the scope added nothing, so only the back-dated row
        // remains before the summary is recorded.
        QCOMPARE(historyRows(*session), qint64(1));
        // An empty return means success. The four values land in field and action, key, old value
        // and new value, as checked below.
        QCOMPARE(RegisterHistory::recordBulk(
                     *session,
                     {QLatin1String(RegisterHistory::loadAction), QStringLiteral("/tmp/arms.xlsx"),
                      QStringLiteral("20261213_080000_load"), QStringLiteral("loaded=3 failed=0")},
                     30),
                 QString());
    }
    // Leaving both scopes must leave no transaction open.
    QVERIFY(!session->inTransaction());
    const QList<HistoryEntry> entries = RegisterHistory::read(*session, {});
    // Only the summary row is left, since the back-dated row was pruned.
    QCOMPARE(entries.size(), 1);
    const HistoryEntry &load = entries.constFirst();
    QCOMPARE(load.user, QStringLiteral("ADMIN"));
    QCOMPARE(load.action, QStringLiteral("load"));
    QCOMPARE(load.field, QStringLiteral("load"));
    // A bulk summary row names no table.
    QVERIFY(load.table.isEmpty());
    QCOMPARE(load.key, QStringLiteral("/tmp/arms.xlsx"));
    QCOMPARE(load.oldValue, QStringLiteral("20261213_080000_load"));
    QCOMPARE(load.newValue, QStringLiteral("loaded=3 failed=0"));

    // After the scope the session's changes are recorded again.
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'C' where "
                                     "ARMID = 100"));
    session->commit();
    // Per-field history resumes: the summary plus the one changed ROOM.
    QCOMPARE(historyRows(*session), qint64(2));
}

void tst_RegisterHistory::upgradeAddsHistory()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // An up-to-date register needs no upgrade steps, so the list is empty.
    QCOMPARE(RegisterProvisioner::upgrade(reg.settings()), QStringList());
    {
        // A register as the versions before the history made it.
        auto session = reg.openSession();
        session->connectToDatabase();
        // On SQLite the history consists of triggers and two tables in the attached schema;
        // exactly 18 triggers are expected before all are dropped.
        if (backend == QLatin1String("sqlite")) {
            QSqlQuery triggers(session->database());
            QVERIFY(triggers.exec(QStringLiteral(
                "SELECT name FROM ZEM_DEVELOPER.sqlite_master WHERE type = 'trigger'")));
            QStringList names;
            while (triggers.next())
                names << triggers.value(0).toString();
            // finish releases the reading statement before the triggers it listed are dropped.
            triggers.finish();
            QCOMPARE(names.size(), 18);
            for (const QString &name : names)
                session->executeNative(QStringLiteral("DROP TRIGGER ZEM_DEVELOPER.%1").arg(name));
            session->executeNative(QStringLiteral("DROP TABLE ZEM_DEVELOPER.INVENT_HISTORY"));
            session->executeNative(
                QStringLiteral("DROP TABLE ZEM_DEVELOPER.INVENT_HISTORY_WRITER"));
        } else {
            // On PostgreSQL the history table and the per-table history functions are dropped, and
            // CASCADE removes the triggers that depend on them.
            session->executeNative(QStringLiteral("DROP TABLE zem_developer.invent_history"));
            for (const char *table : {"invent_arms", "invent_devreestr", "invent_armdevs",
                                      "invent_ships", "invent_depts", "invent_usprivs"})
                session->executeNative(
                    QStringLiteral("DROP FUNCTION zem_developer.%1_history() CASCADE")
                        .arg(QLatin1String(table)));
        }
        // isKept must now report that the register keeps no history.
        QVERIFY(!RegisterHistory::isKept(*session));
        // The program works on it as before, keeping no history.
        session->disconnectFromDatabase();
        session->setHistoryUser(QStringLiteral("ADMIN"));
        // Writing the workstation must still succeed on a register without history.
        writeWorkstation(*session);
    }
    // The upgrade now finds one step to take, and a second run finds none.
    QCOMPARE(RegisterProvisioner::upgrade(reg.settings()).size(), 1);
    QCOMPARE(RegisterProvisioner::upgrade(reg.settings()), QStringList());

    auto session = reg.openSession();
    session->setHistoryUser(QStringLiteral("ADMIN"));
    execute(*session, QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'X-42' "
                                     "where ARMID = 7"));
    session->commit();
    const QList<HistoryEntry> entries = RegisterHistory::read(*session, {});
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().user, QStringLiteral("ADMIN"));
    // The old value comes from the row written before the upgrade, so the restored history records
    // changes to rows that already existed.
    QCOMPARE(entries.constFirst().oldValue, QStringLiteral("101"));
}

QTEST_GUILESS_MAIN(tst_RegisterHistory)
#include "tst_registerhistory.moc"
