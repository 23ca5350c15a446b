/*
 * Builds and tears down the registers the benchmarks measure on. The constructor either points the
 * settings at a temporary SQLite folder or creates a fresh PostgreSQL database through a separate
 * throwaway connection. It then provisions the register, fills it with generated workstations and
 * refreshes statistics, timing all of that. Failures are kept in m_error instead of being thrown
 * out of the constructor. The destructor drops the PostgreSQL database again, and dropHistory
 * strips the history's triggers and tables so the same kind of register can be measured without
 * them.
 */
#include "benchregister.h"

#include "dberror.h"
#include "registerprovisioner.h"
#include "torasession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sys/resource.h>

namespace {

// Runs one statement over its own QPSQL connection to the database named by serverUrl's path and
// returns whether it succeeded; on failure the driver's text goes into *error. A url without a
// port goes to 5432.
bool runOnServer(const QString &serverUrl, const QString &sql, QString *error)
{
    const QUrl url(serverUrl);
    // The fixed name is registered and removed within this call, so it is free again for the next
    // one.
    const QString name = QStringLiteral("zivede_bench_admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        // mid(1) drops the path's leading slash: "/postgres" gives the database "postgres".
        db.setDatabaseName(url.path().mid(1));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok)
                *error = query.lastError().text();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// A session of its own opens the register, and everything it drops goes through executeNative.
void BenchRegister::dropHistory() const
{
    TOraSession session;
    session.setSettings(m_settings);
    session.connectToDatabase();
    if (m_settings.backend() == ConnectionSettings::Backend::Sqlite) {
        QSqlQuery triggers(session.database());
        triggers.exec(
            QStringLiteral("SELECT name FROM ZEM_DEVELOPER.sqlite_master WHERE type = 'trigger'"));
        QStringList names;
        while (triggers.next())
            names << triggers.value(0).toString();
        // The read of sqlite_master is finished before any DROP runs on the attached schema.
        triggers.finish();
        for (const QString &name : names)
            session.executeNative(QStringLiteral("DROP TRIGGER ZEM_DEVELOPER.%1").arg(name));
        session.executeNative(QStringLiteral("DROP TABLE ZEM_DEVELOPER.INVENT_HISTORY"));
        session.executeNative(QStringLiteral("DROP TABLE ZEM_DEVELOPER.INVENT_HISTORY_WRITER"));
        return;
    }
    // On PostgreSQL the history is one table plus a trigger function per tracked table; CASCADE
    // takes the triggers that call each function with it.
    session.executeNative(QStringLiteral("DROP TABLE zem_developer.invent_history"));
    for (const char *table : {"invent_arms", "invent_devreestr", "invent_armdevs", "invent_ships",
                              "invent_depts", "invent_usprivs"})
        session.executeNative(QStringLiteral("DROP FUNCTION zem_developer.%1_history() CASCADE")
                                  .arg(QLatin1String(table)));
}

// An empty ZIVEDE_BENCH_PG falls back to ZIVEDE_TEST_PG; an empty result means no server.
QString BenchRegister::postgresServer()
{
    const QString bench = qEnvironmentVariable("ZIVEDE_BENCH_PG");
    return bench.isEmpty() ? qEnvironmentVariable("ZIVEDE_TEST_PG") : bench;
}

BenchRegister::BenchRegister(const QString &backend, int workstations)
{
    // Any backend name other than "sqlite" is treated as PostgreSQL.
    if (backend == QLatin1String("sqlite")) {
        m_folder = std::make_unique<QTemporaryDir>();
        // The folder, and with it the register, is removed when m_folder is destroyed with this
        // object.
        m_settings.url = QStringLiteral("sqlite:") + m_folder->path();
    } else {
        const QString server = postgresServer();
        if (server.isEmpty()) {
            // The settings stay empty here, and isValid() is false from now on.
            m_error = QStringLiteral("no PostgreSQL server: set ZIVEDE_BENCH_PG");
            return;
        }
        // Several registers of one benchmark at a time get names of their own.
        static int made = 0;
        m_databaseName = QStringLiteral("zivede_bench_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++made);
        // template0 with an explicit C.UTF-8 collation gives each run the same encoding and sort
        // order, whatever the server's defaults.
        if (!runOnServer(server,
                         QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                        "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                             .arg(m_databaseName),
                         &m_error))
            return;
        // The server url keeps its user, password, host and port; only the path becomes the new
        // database.
        QUrl url(server);
        url.setPath(QLatin1Char('/') + m_databaseName);
        m_settings.url = url.toString();
    }
    try {
        QElapsedTimer timer;
        timer.start();
        RegisterProvisioner::init(m_settings);
        TOraSession session;
        session.setSettings(m_settings);
        RegisterProvisioner::fillGenerated(session, workstations);
        // Fresh statistics, as a register in daily use has them; on
        // PostgreSQL also the vacuum that autovacuum would soon run, so that
        // the first query does not pay for marking every new row.
        session.executeNative(m_databaseName.isEmpty() ? QStringLiteral("ANALYZE ZEM_DEVELOPER")
                                                       : QStringLiteral("VACUUM ANALYZE"));
        m_fillSeconds = timer.elapsed() / 1000.0;
    } catch (const DbError &e) {
        // A failed fill leaves the register invalid, but m_databaseName stays set, so the
        // destructor still drops it.
        m_error = e.serverText();
    }
}

BenchRegister::~BenchRegister()
{
    // SQLite registers need nothing here; their QTemporaryDir removes the folder.
    if (m_databaseName.isEmpty())
        return;
    QString error;
    // WITH (FORCE) ends sessions still connected to the database, so a session left open does not
    // block the drop; the error text is discarded.
    runOnServer(postgresServer(),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_databaseName),
                &error);
}

double peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's high-water mark over its whole life: 524288 kB gives 512.0 MB.
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}
