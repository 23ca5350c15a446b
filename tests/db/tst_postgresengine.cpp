#include "dberror.h"
#include "postgresengine.h"
#include "responsewait.h"
#include "stallingrelay.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QProcess>
#include <QQueue>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

const char countDepts[] = "select count(*) as CNT from ZEM_DEVELOPER.INVENT_DEPTS@PROD";
const char insertDept[] = "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                          "FIL_FLAG) values (:ID, 'ОТДЕЛ', 0)";

qint64 countDeptsOn(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(countDepts));
    query.open();
    return query.fieldAsInteger(QStringLiteral("CNT"));
}

void insertDeptOn(TOraSession &session, qint64 id)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(insertDept));
    query.setParamAsInteger(QStringLiteral("ID"), id);
    query.execute();
}

// The failure's text of an action, empty when it succeeded.
template<typename Action>
QString failureOf(Action action)
{
    try {
        action();
    } catch (const DbError &error) {
        return error.serverText();
    }
    return {};
}

// The failure of an action, empty when it succeeded.
template<typename Action>
std::optional<DbError> errorOf(Action action)
{
    try {
        action();
    } catch (const DbError &error) {
        return error;
    }
    return std::nullopt;
}

// Answers the question of a silent server from a script, and counts.
class ScriptedResponseWait : public ResponseWait
{
public:
    void waiting() override { ++waits; }
    bool keepWaiting(int silentSeconds) override
    {
        asked << silentSeconds;
        return !answers.isEmpty() && answers.dequeue();
    }

    QQueue<bool> answers;
    QList<int> asked;
    int waits = 0;
};

// A session on the test register through a relay, with a response timeout.
std::unique_ptr<TOraSession> relayedSession(const TestRegister &reg, const StallingRelay &relay,
                                            int responseTimeoutSeconds)
{
    ConnectionSettings settings = reg.settings();
    settings.url = relay.relayedUrl(settings.url);
    settings.responseTimeoutSeconds = responseTimeoutSeconds;
    auto session = std::make_unique<TOraSession>();
    session->setSettings(settings);
    return session;
}

// scripts/test's cluster control: "stop" or "start".
bool controlCluster(const QString &command)
{
    QProcess process;
    process.start(qEnvironmentVariable("ZIVEDE_TEST_PG_CTL"), {command});
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The test cluster stopped for the length of a test: started again at the
// latest when the object goes, so that a test failing half-way leaves the
// tests after it a server (or a failure of their own that says none came back).
class StoppedCluster
{
public:
    StoppedCluster()
        : m_stopped(controlCluster(QStringLiteral("stop")))
    {
    }
    ~StoppedCluster() { start(); }
    StoppedCluster(const StoppedCluster &) = delete;
    StoppedCluster &operator=(const StoppedCluster &) = delete;

    bool isStopped() const { return m_stopped; }
    // Whether the cluster runs (again).
    bool start()
    {
        if (m_stopped && controlCluster(QStringLiteral("start")))
            m_stopped = false;
        return !m_stopped;
    }

private:
    bool m_stopped;
};

} // namespace

// How a session on a PostgreSQL server copes with a server that does not
// answer, goes away, or holds a row for another session.
class tst_PostgresEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void silentServerTimesOut();
    void lostSessionReconnects();
    void heldChangesMeetALostConnection();
    void serverStoppedAndStarted();
    void lockWaitIsBounded();
    void silentServerIsGivenUp_data();
    void silentServerIsGivenUp();
    void answerInPiecesIsAwaited();
};

void tst_PostgresEngine::silentServerTimesOut()
{
    // The kernel completes the TCP handshake for a listening socket; nobody
    // ever reads the startup packet or answers it.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    ConnectionSettings settings;
    settings.url =
        QStringLiteral("postgresql://zivede@127.0.0.1:%1/zivede").arg(listener.serverPort());
    settings.connectTimeoutSeconds = 2;
    TOraSession session;
    session.setSettings(settings);

    const QString failure = failureOf([&] { session.connectToDatabase(); });
    QVERIFY2(failure.startsWith(QStringLiteral("Сервер базы данных 127.0.0.1:%1 не ответил за 2 с.")
                                    .arg(listener.serverPort())),
             qPrintable(failure));
    QVERIFY(!session.isConnected());
    // libpq reached the listener and gave up on its silence by itself.
    QVERIFY(listener.waitForNewConnection(0));
}

void tst_PostgresEngine::lostSessionReconnects()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    auto killer = reg.openSession();
    session->connectToDatabase();
    insertDeptOn(*session, 1);
    session->commit();
    insertDeptOn(*session, 2); // left uncommitted
    QSignalSpy lost(session.get(), &TOraSession::connectionLost);
    QSignalSpy connected(session.get(), &TOraSession::connected);

    // What a server restart does to its sessions: 57P01, then a closed socket.
    killer->executeNative(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));

    const QString failure = failureOf([&] { countDeptsOn(*session); });
    QVERIFY2(failure.startsWith(QStringLiteral("Потеряна связь с сервером базы данных")),
             qPrintable(failure));
    QVERIFY(session->isConnectionLost());
    QVERIFY(!session->isConnected());
    QVERIFY(session->lostChanges());
    QVERIFY2(failure.contains(QStringLiteral("потеряны")), qPrintable(failure));
    QVERIFY(lost.wait(2000));
    QCOMPARE(lost.count(), 1);
    // Cancelling the dead transaction does not fail: the server undid it.
    session->rollback();

    // The next action connects again with the same settings: nobody logs in.
    QCOMPARE(countDeptsOn(*session), 1);
    QVERIFY(session->isConnected());
    QVERIFY(!session->isConnectionLost());
    QCOMPARE(connected.count(), 1);
    insertDeptOn(*session, 3);
    session->commit();
    QCOMPARE(countDeptsOn(*killer), 2);
}

// A bulk write holds its changes back until the commit: when the connection
// died meanwhile, the commit says so, and nothing of it counts as saved.
void tst_PostgresEngine::heldChangesMeetALostConnection()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    auto killer = reg.openSession();
    session->connectToDatabase();
    {
        const BulkWriteScope bulkWrite(*session);
        insertDeptOn(*session, 1);
        session->commit();
        insertDeptOn(*session, 2);
        insertDeptOn(*session, 3);
        killer->executeNative(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname "
                           "= current_database() AND pid <> pg_backend_pid()"));
        const QString failure = failureOf([&] { session->commit(); });
        QVERIFY2(failure.startsWith(QStringLiteral("Потеряна связь с сервером базы данных")),
                 qPrintable(failure));
        QVERIFY(!session->inTransaction());
        QVERIFY(session->isConnectionLost());
    }
    // The next action connects again; only the committed row is there.
    QCOMPARE(countDeptsOn(*session), 1);
    insertDeptOn(*session, 4);
    session->commit();
    QCOMPARE(countDeptsOn(*killer), 2);
}

void tst_PostgresEngine::serverStoppedAndStarted()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    if (qEnvironmentVariableIsEmpty("ZIVEDE_TEST_PG_CTL"))
        QSKIP("ZIVEDE_TEST_PG_CTL is not set (scripts/test sets it)");
    auto session = reg.openSession();
    session->connectToDatabase();
    insertDeptOn(*session, 1);
    session->commit();
    insertDeptOn(*session, 2);

    StoppedCluster cluster;
    QVERIFY(cluster.isStopped());
    const QString lost = failureOf([&] { countDeptsOn(*session); });
    const QString down = failureOf([&] { countDeptsOn(*session); });
    QVERIFY2(cluster.start(), "the test cluster did not start again");
    QVERIFY2(lost.startsWith(QStringLiteral("Потеряна связь")), qPrintable(lost));
    QVERIFY2(down.startsWith(QStringLiteral("Нет связи с сервером базы данных")), qPrintable(down));
    QVERIFY(!session->isConnected());

    const QString again = failureOf([&] { QCOMPARE(countDeptsOn(*session), 1); });
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QVERIFY(session->isConnected());
}

void tst_PostgresEngine::lockWaitIsBounded()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    reg.exec(QString::fromLatin1(insertDept).replace(QLatin1String(":ID"), QLatin1String("1")));
    auto holder = reg.openSession();
    auto waiter = reg.openSession();
    const QString update = QStringLiteral(
        "update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME = :N where DEPT_ID = 1");
    auto rename = [&](TOraSession &session, const QString &name) {
        TOraQuery query(&session);
        query.setSql(update);
        query.setParamAsString(QStringLiteral("N"), name);
        query.execute();
    };
    rename(*holder, QStringLiteral("ПЕРВЫЙ"));

    const QString failure = failureOf([&] { rename(*waiter, QStringLiteral("ВТОРОЙ")); });
    // Only the lock wait's own limit (lock_timeout, SQLSTATE 55P03) gives this
    // text; the session waits for as long as that limit says.
    QVERIFY2(failure.startsWith(QStringLiteral("Запись занята другим пользователем")),
             qPrintable(failure));
    QVERIFY2(!failure.contains(QStringLiteral("()")), qPrintable(failure));
    QVERIFY(waiter->isConnected());
    TOraQuery setting(waiter.get());
    setting.setSql(QStringLiteral("select current_setting('lock_timeout') as T from dual"));
    setting.open();
    QCOMPARE(setting.fieldAsString(QStringLiteral("T")),
             QStringLiteral("%1s").arg(PostgresEngine::lockTimeoutSeconds));
    setting.close();

    holder->commit();
    rename(*waiter, QStringLiteral("ВТОРОЙ"));
    waiter->commit();
}

void tst_PostgresEngine::silentServerIsGivenUp_data()
{
    QTest::addColumn<QList<bool>>("answers"); // to "wait on?"; none: nobody to ask
    QTest::addColumn<bool>("asks");
    QTest::newRow("nobody to ask (the admin tool)") << QList<bool>{} << false;
    QTest::newRow("the user says no") << QList<bool>{false} << true;
    QTest::newRow("the user waits once, then says no") << QList<bool>{true, false} << true;
}

// A server that keeps the connection but stops answering in the middle of a
// statement: after the response timeout of silence the session asks whether
// to wait on, and otherwise gives the connection up; the next action
// connects again.
void tst_PostgresEngine::silentServerIsGivenUp()
{
    QFETCH(QList<bool>, answers);
    QFETCH(bool, asks);
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    const QUrl server(reg.settings().url);
    StallingRelay relay(server.host(), quint16(server.port(5432)));
    auto session = relayedSession(reg, relay, 1);
    ScriptedResponseWait wait;
    for (bool answer : answers)
        wait.answers.enqueue(answer);
    if (asks)
        session->setResponseWait(&wait);
    insertDeptOn(*session, 1);
    session->commit();
    insertDeptOn(*session, 2); // left uncommitted

    relay.stall();
    const std::optional<DbError> error = errorOf([&] { countDeptsOn(*session); });
    QVERIFY(error);
    QCOMPARE(int(error->kind()), int(DbError::Kind::NoAnswer));
    QVERIFY2(error->serverText().contains(QStringLiteral("не отвечает 1 с")),
             qPrintable(error->serverText()));
    QVERIFY2(error->serverText().contains(QStringLiteral("потеряны")),
             qPrintable(error->serverText()));
    QVERIFY(session->isConnectionLost());
    QCOMPARE(wait.asked, asks ? QList<int>(answers.size(), 1) : QList<int>{});
    QVERIFY(!asks || wait.waits > 0);

    // The next action connects again; the uncommitted row went with the connection.
    relay.resume();
    QCOMPARE(countDeptsOn(*session), 1);
    QVERIFY(session->isConnected());
}

// The timer measures silence, not the statement: a result that keeps coming
// in small pieces for longer than the response timeout is read whole.
void tst_PostgresEngine::answerInPiecesIsAwaited()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    const QUrl server(reg.settings().url);
    StallingRelay relay(server.host(), quint16(server.port(5432)));
    auto session = relayedSession(reg, relay, 1);
    ScriptedResponseWait wait;
    session->setResponseWait(&wait);
    session->connectToDatabase();

    // About 40 kB in pieces of 4 kB, one every 300 ms: three seconds of
    // answer, never a second of silence.
    relay.trickle(4096, 300);
    TOraQuery query(session.get());
    query.setSql(QStringLiteral("select lpad('x', 400, 'x') as T from "
                                "generate_series(1, 100)"));
    const QString failure = failureOf([&] { query.open(); });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(query.recordCount(), 100);
    QVERIFY(wait.asked.isEmpty());
    QVERIFY(wait.waits > 0);
}

QTEST_GUILESS_MAIN(tst_PostgresEngine)
#include "tst_postgresengine.moc"
