/*
 * Loads a small fixture register for the editors' tests and offers two helpers that work on it.
 * load runs fixed inserts through the register one by one, then adds the workstation's device
 * links on a session of its own with bound parameters and commits them, so that any session opened
 * later sees the whole fixture. count builds a count query on a named table, with an optional
 * filter. dropSequence takes a sequence away directly in the backend's own storage.
 */
#pragma once

#include "registerrows.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDate>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A small register for the editors' tests: three departments, three named
// configurations (one sorting before "*БЕЗ_ИМЕНИ*") and one automatic one,
// and workstation 10 with three system units (automatic, named and a
// vanished configuration) and three monitors, the middle one written off.
namespace EditFixture {

// These ids match the rows inserted by load; change them together. Unit 900 carries the automatic
// configuration 504, named after it.
constexpr int armId = 10;
constexpr int unitDevId = 900;
constexpr int unitShipId = 504;
constexpr int celeronShipId = 501;
constexpr int officeShipId = 502;

inline void load(const TestRegister &reg)
{
    // Device 905 refers to configuration 777, which no statement here creates, so that unit points
    // at a configuration that does not exist.
    const QStringList statements = {
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
        "VALUES (1, 'ОТДЕЛ КАДРОВ', 0)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
        "VALUES (2, 'Бухгалтерия', 0)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
        "VALUES (3, 'ФИЛИАЛ СЕВЕРНЫЙ', 1)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
        "VALUES (501, 'CELERON', 1800, 512, 40)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
        "VALUES (502, 'OFFICE-1', 3000, 4096, 500)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
        "VALUES (503, '(СТАРЫЙ) P4', 2400, 1024, 80)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
        "VALUES (504, 'AUTOSB$DEVID900', 2000, 2048, 250)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, "
        "ROOM) VALUES (10, 2, 'ИВАНОВ', 'ПЕТР', 'СЕРГЕЕВИЧ', '101')",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (900, 1, 'СБ-900', 504)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (904, 1, 'СБ-904', 502)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (905, 1, 'СБ-905', 777)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) "
        "VALUES (901, 2, 'М-901', 'SAMSUNG')",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) "
        "VALUES (902, 2, 'М-902', 'LG')",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) "
        "VALUES (903, 2, 'М-903', 'BENQ')",
    };
    for (const QString &statement : statements)
        reg.exec(statement);

    // The links are written through a TOraSession rather than plain statements, so that the dates
    // are bound as parameters; the commit at the end makes them visible to other sessions.
    auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    // utl becomes UTLFLAG; 1 marks the one link that is written off.
    const struct
    {
        int devId;
        int utl;
    } links[] = {{900, 0}, {904, 0}, {905, 0}, {901, 0}, {902, 1}, {903, 0}};
    for (const auto &link : links) {
        query.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                                    "INSDATE, UTLFLAG) values(:ARMID, :DEVID, :INSDATE, "
                                    ":UTLFLAG)"));
        query.setParamAsInteger(QStringLiteral("ARMID"), armId);
        query.setParamAsInteger(QStringLiteral("DEVID"), link.devId);
        // The day is 1 + devId % 10, so each link gets its own day in March 2012: 900 gives the
        // 1st, 903 the 4th, 905 the 6th.
        query.setParamAsDate(QStringLiteral("INSDATE"), QDate(2012, 3, 1 + link.devId % 10));
        query.setParamAsInteger(QStringLiteral("UTLFLAG"), link.utl);
        query.execute();
    }
    session->commit();
}

// An empty filter leaves out the where clause. For example, table "INVENT_ARMDEVS" with filter
// "UTLFLAG = 1" gives "select count(*) from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD where UTLFLAG = 1".
// The single value is read as a 64-bit integer.
inline qint64 count(TOraSession &session, const QString &table, const QString &where = {})
{
    return scalar(session, QStringLiteral("select count(*) from ZEM_DEVELOPER.%1@PROD %2")
                               .arg(table, where.isEmpty() ? QString() : "where " + where))
        .toLongLong();
}

// Takes a sequence away behind the session's back, so that the next number
// drawn from it fails as a vanished sequence does.
inline void dropSequence(const TestRegister &reg, const QString &name)
{
    // SQLite keeps its sequences as rows of a SEQUENCES table in sequences.db in the register's
    // folder. Deleting the row removes the sequence.
    if (reg.backend() == QLatin1String("sqlite")) {
        const QString connection = QStringLiteral("editfixture_sequences");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QDir(reg.settings().sqliteFolder()).filePath("sequences.db"));
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral("DELETE FROM SEQUENCES WHERE NAME = '%1'").arg(name));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return;
    }
    auto session = reg.openSession();
    session->connectToDatabase();
    // On PostgreSQL the sequence is a real sequence object in schema zem_developer, so its name is
    // lowercased there.
    session->executeNative(QStringLiteral("DROP SEQUENCE zem_developer.%1").arg(name.toLower()));
}

} // namespace EditFixture
