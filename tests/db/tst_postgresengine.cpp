#include "dberror.h"
#include "postgresengine.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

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

    QElapsedTimer timer;
    timer.start();
    const QString failure = failureOf([&] { session.connectToDatabase(); });
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(failure.contains(QStringLiteral("не ответил за 2 с")), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("127.0.0.1:%1").arg(listener.serverPort())),
             qPrintable(failure));
    QVERIFY(!session.isConnected());
    // libpq rounds the timeout up to whole seconds, per address tried.
    QVERIFY2(elapsed >= 1500 && elapsed < 10000, qPrintable(QString::number(elapsed)));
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

    QElapsedTimer timer;
    timer.start();
    const QString failure = failureOf([&] { rename(*waiter, QStringLiteral("ВТОРОЙ")); });
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(failure.startsWith(QStringLiteral("Запись занята другим пользователем")),
             qPrintable(failure));
    QVERIFY(elapsed >= PostgresEngine::lockTimeoutSeconds * 1000 - 500);
    QVERIFY(waiter->isConnected());

    holder->commit();
    rename(*waiter, QStringLiteral("ВТОРОЙ"));
    waiter->commit();
}

QTEST_GUILESS_MAIN(tst_PostgresEngine)
#include "tst_postgresengine.moc"
