#pragma once

#include "connectionsettings.h"

#include <QStringList>

class TOraSession;

// Creates the register's tables and sequences, and fills a register with
// demo or generated data. The program itself never issues DDL; the admin
// tool, the tests and the benchmarks do, through this class.
class RegisterProvisioner
{
public:
    // Creates an empty register. SQLite: the folder (made when missing) gets
    // the primary file, the register file and the sequence file. PostgreSQL:
    // the database must exist and have a UTF-8 aware LC_CTYPE; the schema
    // zem_developer is created in it. An existing register is refused with a
    // DbError unless force is set, which replaces it.
    static void init(const ConnectionSettings &settings, bool force = false);

    // Brings a register made by an earlier version up to date: adds the
    // history's table and triggers when they are missing. Returns the steps
    // taken, empty when the register was up to date. Run it while nobody
    // works: sessions already open record their changes as made outside the
    // program until they connect again.
    static QStringList upgrade(const ConnectionSettings &settings);

    // A realistic, reproducible demo register written through the access layer
    // in one transaction, committed at the end. Refuses a register that
    // already holds rows.
    static void fillDemo(TOraSession &session);

    // A register of the given size for measurements: the demo's departments and
    // users, then workstations with four devices each written by the engine in
    // bulk, and the sequences moved past the keys used. Committed at the end.
    static void fillGenerated(TOraSession &session, int workstations);

    // Whether the register's tables (OPER included) hold no row at all.
    static bool isEmpty(TOraSession &session);

    // The statements of one of the DDL files, comments dropped: "sqlite",
    // "sqlite_sequences", "postgresql", "oracle" and the history's
    // "sqlite_history", "postgresql_history", "oracle_history".
    static QStringList ddlStatements(const QString &name);

private:
    static void initSqlite(const ConnectionSettings &settings, bool force);
    static void initPostgres(const ConnectionSettings &settings, bool force);
};
