#include "dberror.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char insertDept[] = "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                          "FIL_FLAG) values (:ID, :NAME, 0)";
const char countDepts[] = "select count(*) as CNT from ZEM_DEVELOPER.INVENT_DEPTS@PROD";
const char linkCheck[] = "select count(*) as CNT from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD";
const char listDeptIds[] = "select DEPT_ID from ZEM_DEVELOPER.INVENT_DEPTS@PROD order by DEPT_ID";

qint64 countOn(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(countDepts));
    query.open();
    return query.fieldAsInteger(QStringLiteral("CNT"));
}

void insertOn(TOraSession &session, int id)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(insertDept));
    query.setParamAsInteger(QStringLiteral("id"), id);
    query.setParamAsString(QStringLiteral("Name"), QStringLiteral("ОТДЕЛ %1").arg(id));
    query.execute();
}

qint64 drawDevice(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual"));
    query.open();
    return query.fieldAsInteger(QStringLiteral("DEVID"));
}

QList<qint64> deptIds(TOraQuery &query)
{
    QList<qint64> ids;
    for (query.first(); !query.eof(); query.next())
        ids << query.fieldAsInteger(QStringLiteral("DEPT_ID"));
    return ids;
}

// What decides whether a commit waits for the disk, as the session's
// connections have it now. SQLite: the synchronous level of the primary
// file, the register and the sequences. PostgreSQL: synchronous_commit.
QString durability(TOraSession &session)
{
    // Read as the session's next statement: what it holds back goes first.
    session.prepareForStatement();
    QSqlDatabase db = session.database();
    QStringList levels;
    const auto read = [&levels](QSqlDatabase connection, const QString &sql) {
        QSqlQuery query(connection);
        levels << (query.exec(sql) && query.next() ? query.value(0).toString()
                                                   : QStringLiteral("?"));
    };
    if (db.driverName() == QLatin1String("QSQLITE")) {
        read(db, QStringLiteral("PRAGMA main.synchronous"));
        read(db, QStringLiteral("PRAGMA ZEM_DEVELOPER.synchronous"));
        read(QSqlDatabase::database(db.connectionName() + QLatin1String("_sequences"), false),
             QStringLiteral("PRAGMA main.synchronous"));
    } else {
        read(db, QStringLiteral("SHOW synchronous_commit"));
    }
    return levels.join(QLatin1Char(' '));
}

} // namespace

class tst_TOraSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noServerAnswers_data();
    void noServerAnswers();
    void registerMissing_data() { addBackendRows(); }
    void registerMissing();
    void connectSignalsAndIdempotence_data() { addBackendRows(); }
    void connectSignalsAndIdempotence();
    void disconnectRollsBack_data() { addBackendRows(); }
    void disconnectRollsBack();
    void guardRollsBackUnlessCommitted_data() { addBackendRows(); }
    void guardRollsBackUnlessCommitted();
    void unboundParameterIsAnError_data() { addBackendRows(); }
    void unboundParameterIsAnError();
    void batchedReadingKeepsItsSnapshot_data() { addBackendRows(); }
    void batchedReadingKeepsItsSnapshot();
    void sqliteWriteLockIsNamed();
    void failedOpeningNamesItsStatement_data() { addBackendRows(); }
    void failedOpeningNamesItsStatement();
    void bulkWriteEndsWithEverydayDurability_data();
    void bulkWriteEndsWithEverydayDurability();
    void bulkWriteFailureUndoesItsTransaction_data() { addBackendRows(); }
    void bulkWriteFailureUndoesItsTransaction();
    void bulkWriteSequenceBlocks_data() { addBackendRows(); }
    void bulkWriteSequenceBlocks();
    void bulkWriteStoresWhatAnOrdinaryWriteStores_data();
    void bulkWriteStoresWhatAnOrdinaryWriteStores();
};

void tst_TOraSession::noServerAnswers_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("sqlite: no such folder")
        << QStringLiteral("sqlite:/nonexistent/zivede/register");
    // Port 1 on loopback: nothing listens there, the connect is refused.
    QTest::newRow("postgresql: nothing listening")
        << QStringLiteral("postgresql://zivede@127.0.0.1:1/zivede");
    QTest::newRow("unknown kind of url") << QStringLiteral("oracle://prod");
}

void tst_TOraSession::noServerAnswers()
{
    QFETCH(QString, url);
    TOraSession session;
    ConnectionSettings settings;
    settings.url = url;
    session.setSettings(settings);
    session.setConnectionTimeout(2);
    QSignalSpy connected(&session, &TOraSession::connected);
    try {
        session.connectToDatabase();
        QFAIL("connected to a server that does not answer");
    } catch (const DbError &error) {
        QVERIFY(!error.serverText().isEmpty());
    }
    QVERIFY(!session.isConnected());
    QCOMPARE(connected.count(), 0);
}

void tst_TOraSession::registerMissing()
{
    QFETCH(QString, backend);
    // The session connects, but the register's tables are not there: the
    // statement fails as it does when the link to the register is down.
    ConnectionSettings settings;
    std::unique_ptr<TestRegister> sqliteRegister;
    QString pgUrl;
    if (backend == QLatin1String("sqlite")) {
        // A register whose register file went missing.
        sqliteRegister = std::make_unique<TestRegister>(backend);
        REQUIRE_REGISTER(*sqliteRegister);
        settings = sqliteRegister->settings();
        QVERIFY(
            QFile::remove(QDir(settings.sqliteFolder()).filePath(QStringLiteral("register.db"))));
    } else {
        if (!postgresConfigured())
            QSKIP(postgresNotConfigured);
        QString error;
        pgUrl = TestRegister::createDatabase(QStringLiteral("C.UTF-8"), &error);
        QVERIFY2(!pgUrl.isEmpty(), qPrintable(error));
        settings.url = pgUrl;
    }
    {
        TOraSession session;
        session.setSettings(settings);
        session.connectToDatabase();
        QVERIFY(session.isConnected());
        TOraQuery query(&session);
        query.setSql(QLatin1String(linkCheck));
        QVERIFY_THROWS_EXCEPTION(DbError, query.open());
        QVERIFY(!query.isOpen());
        if (sqliteRegister) {
            try {
                query.open();
            } catch (const DbError &error) {
                QVERIFY2(error.serverText().contains(QStringLiteral("нет файла")) &&
                             error.serverText().contains(QStringLiteral("register.db")),
                         qPrintable(error.serverText()));
            }
            QVERIFY(!QFileInfo::exists(
                QDir(settings.sqliteFolder()).filePath(QStringLiteral("register.db"))));
        }
    }
    if (!pgUrl.isEmpty())
        TestRegister::dropDatabase(pgUrl);
}

void tst_TOraSession::connectSignalsAndIdempotence()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    QSignalSpy connected(session.get(), &TOraSession::connected);
    QSignalSpy disconnected(session.get(), &TOraSession::disconnected);

    session->connectToDatabase();
    session->connectToDatabase();
    QCOMPARE(connected.count(), 1);
    QCOMPARE(countOn(*session), 0);

    session->disconnectFromDatabase();
    session->disconnectFromDatabase();
    QCOMPARE(disconnected.count(), 1);

    // Opening a query on a closed session connects it first.
    QCOMPARE(countOn(*session), 0);
    QVERIFY(session->isConnected());
    QCOMPARE(connected.count(), 2);
}

void tst_TOraSession::disconnectRollsBack()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    insertOn(*session, 1001);
    QVERIFY(session->inTransaction());
    session->disconnectFromDatabase();
    QVERIFY(!session->inTransaction());
    QCOMPARE(countOn(*session), 0);
}

void tst_TOraSession::guardRollsBackUnlessCommitted()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    try {
        TransactionGuard guard(*session);
        insertOn(*session, 1001);
        insertOn(*session, 1001); // the key is taken: the action fails
        guard.commit();
        QFAIL("a duplicate key was accepted");
    } catch (const DbError &) {
    }
    QVERIFY(!session->inTransaction());
    QCOMPARE(countOn(*session), 0);

    {
        TransactionGuard guard(*session);
        insertOn(*session, 1002);
        guard.commit();
    }
    auto other = reg.openSession();
    QCOMPARE(countOn(*other), 1);
}

void tst_TOraSession::unboundParameterIsAnError()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    TOraQuery query(session.get());
    query.setSql(QLatin1String(insertDept));
    query.setParamAsInteger(QStringLiteral("ID"), 5);
    try {
        query.execute();
        QFAIL("a statement ran with a parameter left unset");
    } catch (const DbError &error) {
        QVERIFY2(error.serverText().contains(QLatin1String(":NAME")),
                 qPrintable(error.serverText()));
        QCOMPARE(error.statement(), QLatin1String(insertDept));
    }
    QCOMPARE(countOn(*session), 0);
}

void tst_TOraSession::batchedReadingKeepsItsSnapshot()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    for (int id = 1; id <= 25; ++id)
        insertOn(*session, id);
    session->commit();

    TOraQuery list(session.get());
    list.setFetchRows(10);
    list.setSql(QLatin1String(listDeptIds));
    list.open();
    QVERIFY(list.fetchedCount() >= 1);
    QVERIFY(list.fetchedCount() <= 10);
    QVERIFY(list.canFetchMore());

    // Another program commits meanwhile: a row that sorts before the rows
    // already read, one deleted among them and one deleted further on.
    auto other = reg.openSession();
    insertOn(*other, 0);
    for (const int id : {3, 15}) {
        TOraQuery remove(other.get());
        remove.setSql(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_DEPTS@PROD where "
                                     "DEPT_ID = :ID"));
        remove.setParamAsInteger(QStringLiteral("ID"), id);
        remove.execute();
    }
    other->commit();
    // This program writes and rolls back before the list reads on.
    insertOn(*session, 101);
    session->rollback();

    // The list is the result its statement gave: every row once, none lost,
    // nothing of what was committed or rolled back after it opened.
    QList<qint64> expected;
    for (int id = 1; id <= 25; ++id)
        expected << id;
    QCOMPARE(deptIds(list), expected);
    QVERIFY(!list.canFetchMore());

    // Opened again, it shows the register as it is now.
    list.open();
    expected.removeAll(3);
    expected.removeAll(15);
    expected.prepend(0);
    QCOMPARE(deptIds(list), expected);
}

void tst_TOraSession::sqliteWriteLockIsNamed()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    auto holder = reg.openSession();
    auto other = reg.openSession();
    insertOn(*holder, 1); // holds the register's write lock until it ends

    try {
        insertOn(*other, 2);
        QFAIL("a second writer got in while the first held the lock");
    } catch (const DbError &error) {
        QVERIFY2(error.serverText().contains(QStringLiteral("блокировк")),
                 qPrintable(error.serverText()));
    }
    // The other session reads what was committed, and the holder loses nothing.
    QCOMPARE(countOn(*other), 0);
    holder->commit();
    QCOMPARE(countOn(*other), 1);
    insertOn(*other, 2);
    other->commit();
    QCOMPARE(countOn(*holder), 2);
}

// A transaction that could not be opened names what was sent: the engine's
// opening statement alone, outside a bulk write nothing is appended to it.
void tst_TOraSession::failedOpeningNamesItsStatement()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    session->connectToDatabase();
    // Another session holds the write lock (SQLite) or the server ended the
    // session (PostgreSQL): the opening is the first statement to fail.
    auto other = reg.openSession();
    QString opening;
    if (backend == QLatin1String("sqlite")) {
        insertOn(*other, 2);
        QSqlQuery noWait(session->database());
        QVERIFY(noWait.exec(QStringLiteral("PRAGMA busy_timeout = 0")));
        noWait.finish();
        opening = QStringLiteral("BEGIN IMMEDIATE");
    } else {
        other->executeNative(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname "
                           "= current_database() AND pid <> pg_backend_pid()"));
        opening = QStringLiteral("BEGIN");
    }
    try {
        session->beginTransactionIfNeeded();
        QFAIL("the transaction opened");
    } catch (const DbError &error) {
        QCOMPARE(error.statement(), opening);
    }
    QVERIFY(!session->inTransaction());
}

void tst_TOraSession::bulkWriteEndsWithEverydayDurability_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("everyday");
    QTest::addColumn<QString>("bulk");
    for (const QString &backend : testBackends()) {
        // SQLite: 2 is FULL, 1 NORMAL. PostgreSQL: the test cluster commits
        // asynchronously for speed, so the session asks for the usual first;
        // the setting is read inside a transaction, where a bulk write sets it.
        if (backend == QLatin1String("sqlite"))
            QTest::newRow("sqlite")
                << backend << QString() << QStringLiteral("2 2 2") << QStringLiteral("1 1 1");
        else
            QTest::newRow(qPrintable(backend))
                << backend << QStringLiteral("SET synchronous_commit TO on") << QStringLiteral("on")
                << QStringLiteral("off");
    }
}

void tst_TOraSession::bulkWriteEndsWithEverydayDurability()
{
    QFETCH(QString, backend);
    QFETCH(QString, setup);
    QFETCH(QString, everyday);
    QFETCH(QString, bulk);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    if (!setup.isEmpty())
        session->executeNative(setup);
    insertOn(*session, 1001);
    QCOMPARE(durability(*session), everyday);
    session->rollback();
    {
        const BulkWriteScope outer(*session);
        {
            // An inner scope's end leaves the outer one in force.
            const BulkWriteScope inner(*session);
        }
        insertOn(*session, 1002);
        QCOMPARE(durability(*session), bulk);
        session->commit();
        // Every transaction of the scope, also after a rollback.
        insertOn(*session, 1003);
        session->rollback();
        insertOn(*session, 1004);
        QCOMPARE(durability(*session), bulk);
        session->commit();
    }
    insertOn(*session, 1005);
    QCOMPARE(durability(*session), everyday);
    session->commit();

    // What the scope committed stays, and its rollback undid its row alone.
    auto other = reg.openSession();
    TOraQuery ids(other.get());
    ids.setSql(QLatin1String(listDeptIds));
    ids.open();
    QCOMPARE(deptIds(ids), (QList<qint64>{1002, 1004, 1005}));
}

void tst_TOraSession::bulkWriteFailureUndoesItsTransaction()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    {
        const BulkWriteScope bulkWrite(*session);
        insertOn(*session, 1001);
        // Where the engine holds the changes back, the failure surfaces with
        // the commit instead.
        QVERIFY_THROWS_EXCEPTION(DbError, {
            insertOn(*session, 1001);
            session->commit();
        });
        // Nothing of the transaction is left to commit by mistake.
        QVERIFY(!session->inTransaction());
        session->commit();
        insertOn(*session, 1002);
        session->commit();
    }
    auto other = reg.openSession();
    TOraQuery ids(other.get());
    ids.setSql(QLatin1String(listDeptIds));
    ids.open();
    QCOMPARE(deptIds(ids), (QList<qint64>{1002}));
}

// A bulk write reserves numbers in blocks: two sessions drawing at once
// still never share a number, each goes only upwards, a rollback gives
// nothing back, and after the write (or a restart) drawing goes on above
// everything handed out.
void tst_TOraSession::bulkWriteSequenceBlocks()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto first = reg.openSession();
    auto second = reg.openSession();
    QSet<qint64> drawn;
    qint64 highest = drawDevice(*first);
    drawn.insert(highest);
    {
        const BulkWriteScope firstBulk(*first);
        const BulkWriteScope secondBulk(*second);
        qint64 lastOfFirst = 0;
        qint64 lastOfSecond = 0;
        for (int i = 0; i < 250; ++i) {
            const qint64 a = drawDevice(*first);
            const qint64 b = drawDevice(*second);
            QVERIFY2(a > lastOfFirst && b > lastOfSecond, "a session's numbers went down");
            QVERIFY2(!drawn.contains(a) && a != b && !drawn.contains(b), "a number came twice");
            drawn << a << b;
            lastOfFirst = a;
            lastOfSecond = b;
            highest = qMax(highest, qMax(a, b));
            if (i == 100) {
                // A number drawn inside a rolled back transaction stays drawn.
                TOraQuery insert(first.get());
                insert.setSql(QStringLiteral(
                    "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                    "values (1, 'X')"));
                insert.execute();
                const qint64 inside = drawDevice(*first);
                first->rollback();
                QVERIFY(!drawn.contains(inside));
                drawn << inside;
                lastOfFirst = inside;
                highest = qMax(highest, inside);
            }
        }
    }
    QVERIFY(drawDevice(*first) > highest);
    second->disconnectFromDatabase();
    QVERIFY(drawDevice(*second) > highest);
}

void tst_TOraSession::bulkWriteStoresWhatAnOrdinaryWriteStores_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDateTime>("installed");
    const QDateTime morning(QDate(2013, 4, 20), QTime(10, 5, 7));
    for (const QString &backend : testBackends()) {
        const auto row = [&backend](const char *name) {
            return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name)));
        };
        *row("text and time") << backend << QStringLiteral("00012345") << morning;
        *row("day") << backend << QStringLiteral("ИНВ-1") << QDate(1991, 1, 1).startOfDay();
        *row("marks and quotes") << backend << QStringLiteral("Что? 'да' \"нет\" $1 \\") << morning;
        *row("empty text, no date") << backend << QString() << QDateTime();
    }
}

// Where a bulk write sends its changes another way (PostgreSQL: held back and
// sent together), the register must end up the same: texts, NULLs, dates,
// and marks in the statement's own text that only look like parameters.
void tst_TOraSession::bulkWriteStoresWhatAnOrdinaryWriteStores()
{
    QFETCH(QString, backend);
    QFETCH(QString, number);
    QFETCH(QDateTime, installed);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    const auto write = [&session, &number, &installed] {
        TOraQuery insert(session.get());
        insert.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) "
                                     "values (:INUM || '?', :INSTDAT)"));
        insert.setParamAsString(QStringLiteral("INUM"), number);
        insert.setParamAsDateTime(QStringLiteral("INSTDAT"), installed);
        insert.execute();
        session->commit();
    };
    const auto stored = [&session] {
        TOraQuery rows(session.get());
        rows.setSql(QStringLiteral("select INUM, INSTDAT, CASE WHEN INSTDAT IS NULL THEN 1 ELSE 0 "
                                   "END NODATE from ZEM_DEVELOPER.INVENT_DATES@PROD"));
        rows.open();
        QStringList seen;
        for (rows.first(); !rows.eof(); rows.next())
            seen << TOraQuery::displayText(rows.fieldValue(0)) + QLatin1Char('|') +
                        TOraQuery::displayText(rows.fieldValue(1)) + QLatin1Char('|') +
                        TOraQuery::displayText(rows.fieldValue(2));
        TOraQuery wipe(session.get());
        wipe.setSql(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_DATES@PROD"));
        wipe.execute();
        session->commit();
        return seen;
    };
    write();
    const QStringList ordinary = stored();
    QCOMPARE(ordinary.size(), 1);
    QVERIFY2(ordinary.first().startsWith(number + QLatin1Char('?')), qPrintable(ordinary.first()));
    {
        const BulkWriteScope bulkWrite(*session);
        write();
    }
    QCOMPARE(stored(), ordinary);
}

QTEST_GUILESS_MAIN(tst_TOraSession)
#include "tst_torasession.moc"
