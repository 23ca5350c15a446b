/*
 * Builds a fresh register per test on SQLite or PostgreSQL and removes it afterwards. For
 * PostgreSQL, short-lived named Qt SQL connections reach the server named by ZIVEDE_TEST_PG. Each
 * register gets a uniquely named database, which the destructor drops. Leftover databases of dead
 * test processes are cleared first when the server is local. Once the folder or database exists,
 * RegisterProvisioner::init fills it. Failures land in m_error rather than being thrown, so
 * REQUIRE_REGISTER can skip or fail the row.
 */
#include "testregister.h"

#include "dberror.h"
#include "registerprovisioner.h"
#include "sqliteengine.h"
#include "toraquery.h"
#include "torasession.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

namespace {

QString serverUrl()
{
    return qEnvironmentVariable("ZIVEDE_TEST_PG");
}

// Runs statements outside any transaction on the test server's maintenance
// database; returns the first failure's text.
QString runOnServer(const QStringList &statements)
{
    // Each call gets its own connection name, since addDatabase with a name already in use
    // replaces that connection. The first call is zivede_test_server_1.
    static QAtomicInt counter;
    const QString name =
        QStringLiteral("zivede_test_server_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    const QUrl url(serverUrl());
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        // The port falls back to 5432 when the URL names none.
        db.setPort(url.port(5432));
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // This quiets notices below warning level, such as those from DROP DATABASE IF EXISTS
            // on a missing database.
            query.exec(QStringLiteral("SET client_min_messages TO warning"));
            for (const QString &statement : statements) {
                // Each statement runs on its own, without a transaction, which CREATE and DROP
                // DATABASE need in PostgreSQL. The first failure stops the rest.
                if (!query.exec(statement)) {
                    failure = statement + QLatin1String(": ") + query.lastError().text();
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

// Databases left by test programs that ended without their destructors (a
// crash, a timeout): when the server is on this machine, a name whose process
// is gone is dropped.
void dropStaleDatabases()
{
    static bool done = false;
    const QUrl url(serverUrl());
    // The /proc test below says nothing about processes on another machine, so only local servers
    // are cleaned.
    if (done ||
        (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost")))
        return;
    done = true;
    const QString name = QStringLiteral("zivede_test_janitor");
    QStringList stale;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral(
                "SELECT datname FROM pg_database WHERE datname LIKE 'zivede\\_t\\_%'"));
            while (query.next()) {
                const QString database = query.value(0).toString();
                // Names are zivede_t_<pid>_<n>; split on underscores, the third section is the
                // pid. For example, zivede_t_4711_3 gives 4711.
                const QString pid = database.section(QLatin1Char('_'), 2, 2);
                if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
                    stale << database;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The stale databases are dropped only after the listing connection is removed. dropDatabase
    // ends any sessions still on each one.
    for (const QString &database : stale) {
        QUrl target(serverUrl());
        target.setPath(QLatin1Char('/') + database);
        TestRegister::dropDatabase(target.toString());
    }
}

} // namespace

QStringList testBackends()
{
    return {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
}

bool postgresConfigured()
{
    return !serverUrl().isEmpty();
}

void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

void addBackendRows()
{
    addBackendColumn();
    for (const QString &backend : testBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

QString TestRegister::createDatabase(const QString &ctype, QString *error)
{
    static QAtomicInt counter;
    // error must point to a string; on success it is left empty.
    if (serverUrl().isEmpty()) {
        *error = QStringLiteral("ZIVEDE_TEST_PG is not set");
        return {};
    }
    dropStaleDatabases();
    // With pid 4711, the first register of the process is zivede_t_4711_1, so parallel test
    // programs never collide.
    const QString name = QStringLiteral("zivede_t_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1) + 1);
    *error = runOnServer({QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                         "LC_COLLATE '%2' LC_CTYPE '%2'")
                              .arg(name, ctype)});
    // The CREATE uses template0 because PostgreSQL accepts a collation and ctype that differ from
    // the template's only when copying template0.
    if (!error->isEmpty())
        return {};
    QUrl url(serverUrl());
    // The server URL keeps its credentials; only the database in the path changes.
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

void TestRegister::dropDatabase(const QString &url)
{
    const QString name = QUrl(url).path().mid(1);
    // Other sessions on the database are ended first, because DROP DATABASE fails while anyone is
    // connected. The own backend is excluded.
    runOnServer({QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                     .arg(name),
                 QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)});
}

TestRegister::TestRegister(const QString &backend)
    : m_backend(backend)
{
    if (backend == QLatin1String("sqlite")) {
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) {
            m_error = QStringLiteral("no temporary folder: ") + m_folder->errorString();
            return;
        }
        m_settings.url = QStringLiteral("sqlite:") + m_folder->path();
    } else if (backend == QLatin1String("postgresql")) {
        if (!postgresConfigured()) {
            // This is kept apart from other errors so that REQUIRE_REGISTER skips the row instead
            // of failing it.
            m_notConfigured = true;
            m_error = QLatin1String(postgresNotConfigured);
            return;
        }
        m_databaseUrl = createDatabase(QStringLiteral("C.UTF-8"), &m_error);
        if (!m_error.isEmpty())
            return;
        m_settings.url = m_databaseUrl;
    } else {
        m_error = QStringLiteral("unknown backend ") + backend;
        return;
    }
    try {
        // If init fails, m_databaseUrl is already set, so the destructor still drops the database.
        RegisterProvisioner::init(m_settings);
    } catch (const DbError &e) {
        m_error = QStringLiteral("init failed: ") + e.serverText();
    }
}

TestRegister::~TestRegister()
{
    // A SQLite folder goes with m_folder, whose QTemporaryDir removes it.
    if (!m_databaseUrl.isEmpty())
        dropDatabase(m_databaseUrl);
}

std::unique_ptr<TOraSession> TestRegister::openSession() const
{
    auto session = std::make_unique<TOraSession>();
    session->setSettings(m_settings);
    return session;
}

void TestRegister::exec(const QString &oracleSql) const
{
    // A session of its own, committed at once, makes the row visible to any session the test opens
    // later.
    const auto session = openSession();
    TOraQuery query(session.get());
    query.setSql(oracleSql);
    query.execute();
    session->commit();
}

bool TestRegister::walCheckpointed() const
{
    const QString file =
        QDir(m_settings.sqliteFolder()).filePath(QLatin1String(SqliteEngine::registerFileName));
    const QString name = QStringLiteral("zivede_test_checkpoint");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Asks once: a reader in the way answers busy at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery checkpoint(db);
            if (checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) &&
                checkpoint.next()) {
                done = checkpoint.value(0).toInt() == 0 &&
                       QFileInfo(file + QLatin1String("-wal")).size() == 0;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

int TestRegister::openCursors(TOraSession &session)
{
    QSqlQuery query(session.database());
    // pg_cursors lists only this session's cursors, and the session must already be connected.
    if (!query.exec(QStringLiteral("select count(*) from pg_cursors")) || !query.next())
        return -1;
    return query.value(0).toInt();
}
