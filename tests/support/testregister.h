#pragma once

#include "connectionsettings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TOraSession;

// The engines the database tests run on: "sqlite" and "postgresql". The
// PostgreSQL rows need ZIVEDE_TEST_PG, naming a server on which the tests may
// create databases; without it they are skipped, so that the totals show
// what did not run.
QStringList testBackends();
// Whether ZIVEDE_TEST_PG names a server.
bool postgresConfigured();
// Why a PostgreSQL row is skipped.
inline constexpr char postgresNotConfigured[] = "PostgreSQL not configured: set ZIVEDE_TEST_PG";

// Goes on only with a register ready: skips the row of an engine this run has
// no server for, and fails on any other trouble, a configured server that
// does not answer included.
#define REQUIRE_REGISTER(reg)                                                                      \
    do {                                                                                           \
        if ((reg).notConfigured())                                                                 \
            QSKIP(postgresNotConfigured);                                                          \
        QVERIFY2((reg).isValid(), qPrintable((reg).error()));                                      \
    } while (false)

// Database tests write one data row per engine. The pattern:
//
//   void tst_x::thing_data()
//   {
//       addBackendColumn();               // first column: QString "backend"
//       QTest::addColumn<int>("count");
//       for (const QString &backend : testBackends()) {
//           QTest::newRow(qPrintable(backend + ": empty")) << backend << 0;
//           QTest::newRow(qPrintable(backend + ": two")) << backend << 2;
//       }
//   }
//   void tst_x::thing()
//   {
//       QFETCH(QString, backend);
//       TestRegister reg(backend);
//       REQUIRE_REGISTER(reg);
//       ...
//   }
void addBackendColumn();
// A data table with the backend column alone, one row per engine.
void addBackendRows();

// A fresh, empty register on one engine, removed again when the object goes.
// SQLite: a temporary folder. PostgreSQL: a database of its own (UTF-8, ctype
// C.UTF-8) on the ZIVEDE_TEST_PG server, dropped at the end.
class TestRegister
{
public:
    explicit TestRegister(const QString &backend);
    ~TestRegister();
    TestRegister(const TestRegister &) = delete;
    TestRegister &operator=(const TestRegister &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // A PostgreSQL register asked for without ZIVEDE_TEST_PG: not an error
    // of the register, a row this run leaves out (see REQUIRE_REGISTER).
    bool notConfigured() const { return m_notConfigured; }
    QString backend() const { return m_backend; }

    ConnectionSettings settings() const { return m_settings; }
    // A session on the register, not yet connected.
    std::unique_ptr<TOraSession> openSession() const;
    // Runs one statement in the Oracle dialect and commits it; throws DbError.
    void exec(const QString &oracleSql) const;

    // What a program leaves held on the register. SQLite: whether another
    // program could fold the write-ahead log into the register and empty it
    // now, which no connection reading an older snapshot allows.
    bool walCheckpointed() const;
    // PostgreSQL: the cursors the session holds open on the server (-1 when
    // they cannot be counted).
    static int openCursors(TOraSession &session);

    // For the PostgreSQL tests themselves: makes an empty database with the
    // given ctype on the test server and returns its url ("" and error set on
    // failure); dropDatabase removes it (and any connection still on it).
    static QString createDatabase(const QString &ctype, QString *error);
    static void dropDatabase(const QString &url);

private:
    QString m_backend;
    QString m_error;
    ConnectionSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_databaseUrl;
    bool m_notConfigured = false;
};
