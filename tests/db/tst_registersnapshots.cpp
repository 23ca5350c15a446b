/*
 * Tests RegisterSnapshots, which keeps copies of a register's equipment tables and puts them back,
 * on each configured backend, plus a few tests tied to SQLite files. The helpers set up the
 * situations. wipe and loadWrongRows act out a load of a wrong workbook. refuseConfigurations
 * makes a restore fail part-way, and indexes describes the engine's indexes so a restore can be
 * shown not to change them. The tests check several things: a restore brings back the equipment
 * tables and leaves the others as they are, it first takes a snapshot of its own, sequences never
 * move backwards, and a failure leaves the register unchanged. They also cover how snapshots are
 * retained, named, dropped and given file modes.
 */
#include "connectionsettings.h"
#include "dberror.h"
#include "registerdump.h"
#include "registerprovisioner.h"
#include "registerrows.h"
#include "registersnapshots.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The register's indexes by name, as the engine describes them.
QStringList indexes(TOraSession &session)
{
    // Connects first, since the QSqlQuery below runs on the session's raw database. SQLite reads
    // sqlite_master of ZEM_DEVELOPER, PostgreSQL reads pg_indexes of zem_developer. Each entry is
    // "name: definition", ordered by name, so two lists compare equal only when the indexes match.
    session.connectToDatabase();
    const bool sqlite = session.settings().backend() == ConnectionSettings::Backend::Sqlite;
    const QString sql =
        sqlite ? QStringLiteral("SELECT name, sql FROM ZEM_DEVELOPER.sqlite_master WHERE type = "
                                "'index' ORDER BY name")
               : QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = "
                                "'zem_developer' ORDER BY indexname");
    QSqlQuery query(session.database());
    // A failed query throws DbError carrying the statement text.
    if (!query.exec(sql))
        throw DbError(query.lastError().text(), sql);
    QStringList result;
    while (query.next())
        result << query.value(0).toString() + QLatin1String(": ") + query.value(1).toString();
    return result;
}

// Runs a statement that returns no rows, leaving any transaction open for the caller to commit.
void execute(TOraSession &session, const QString &sql)
{
    TOraQuery query(&session);
    query.setSql(sql);
    query.execute();
}

// Each evaluation through scalar draws and consumes one number from its sequence.
const QString nextArmId = QStringLiteral("select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual");
const QString nextDevId = QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual");
const QString nextShipId = QStringLiteral("SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL");

// The load's wipe, in its order, committed by itself.
void wipe(TOraSession &session)
{
    // Link rows go first, ahead of the devices and workstations whose ARMID and DEVID they hold,
    // then departments and configurations.
    for (const char *table :
         {"INVENT_ARMDEVS", "INVENT_DEVREESTR", "INVENT_ARMS", "INVENT_DEPTS", "INVENT_SHIPS"})
        execute(session,
                QStringLiteral("delete from ZEM_DEVELOPER.%1@PROD").arg(QLatin1String(table)));
    session.commit();
}

// What a load of a wrong workbook leaves: one department, and workstations
// with a monitor each, keyed from the sequences. Returns the largest keys drawn.
QPair<qint64, qint64> loadWrongRows(TOraSession &session, int workstations)
{
    // Every wrong workstation goes into department 1000, inserted here once.
    execute(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                    "DEPT_NAME) values (1000, 'ОШИБОЧНЫЙ ОТДЕЛ')"));
    qint64 armId = 0;
    qint64 devId = 0;
    // Each pass draws one key from each of two sequences and writes a workstation, a device of
    // type 2 and the link between them. With 3 passes, the returned pair is the third draw of
    // each, the largest handed out.
    for (int i = 0; i < workstations; ++i) {
        armId = scalar(session, nextArmId).toLongLong();
        devId = scalar(session, nextDevId).toLongLong();
        // One query object is reused, its SQL and parameters replaced for each insert.
        TOraQuery query(&session);
        query.setSql(QStringLiteral(
            "insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (terdept, ownfam, ownnam, ownfat, room, "
            "armid) values (1000, 'НЕ ТОТ', 'ФАЙЛ', '', '1', :armid)"));
        query.setParamAsInteger(QStringLiteral("ARMID"), armId);
        query.execute();
        query.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, "
                                    "INVNUM, DEVTYPE, MODEL) values(:DEVID, 'X1', 2, 'X')"));
        query.setParamAsInteger(QStringLiteral("DEVID"), devId);
        query.execute();
        query.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                                    "INSDATE, UTLFLAG) values(:ARMID, :DEVID, :INSDATE, 0)"));
        query.setParamAsInteger(QStringLiteral("ARMID"), armId);
        query.setParamAsInteger(QStringLiteral("DEVID"), devId);
        query.setParamAsDate(QStringLiteral("INSDATE"), QDate(2030, 1, 1));
        query.execute();
    }
    // All passes are committed together at the end.
    session.commit();
    return {armId, devId};
}

bool isSqlite(const TestRegister &reg)
{
    return reg.backend() == QLatin1String("sqlite");
}

// Makes inserts into INVENT_SHIPS, the last table a restore fills, fail.
void refuseConfigurations(const TestRegister &reg)
{
    auto session = reg.openSession();
    // SQLite raises the error from a trigger. PostgreSQL needs a trigger function first, then a
    // row trigger calling it. Either way the insert fails with the text "configurations refused",
    // which the failed restore's message must carry.
    if (isSqlite(reg)) {
        session->executeNative(QStringLiteral(
            "CREATE TRIGGER ZEM_DEVELOPER.REFUSE_SHIPS BEFORE INSERT ON INVENT_SHIPS "
            "BEGIN SELECT RAISE(ABORT, 'configurations refused'); END"));
        return;
    }
    session->executeNative(QStringLiteral(
        "CREATE FUNCTION zem_developer.refuse_ships() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN RAISE EXCEPTION 'configurations refused'; END$$"));
    session->executeNative(QStringLiteral("CREATE TRIGGER refuse_ships BEFORE INSERT ON "
                                          "zem_developer.invent_ships FOR EACH ROW EXECUTE "
                                          "FUNCTION zem_developer.refuse_ships()"));
}

// Snapshot names in the order list() returns them.
QStringList namesOf(const QList<RegisterSnapshot> &snapshots)
{
    QStringList names;
    for (const RegisterSnapshot &snapshot : snapshots)
        names << snapshot.name;
    return names;
}

} // namespace

class tst_RegisterSnapshots : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void restoreUndoesLoad_data() { addBackendRows(); }
    void restoreUndoesLoad();
    void restoreUndoesDates_data() { addBackendRows(); }
    void restoreUndoesDates();
    void failedRestoreChangesNothing_data() { addBackendRows(); }
    void failedRestoreChangesNothing();
    void sequencesOnlyMoveForward_data() { addBackendRows(); }
    void sequencesOnlyMoveForward();
    void unwritableSnapshotStopsAction_data() { addBackendRows(); }
    void unwritableSnapshotStopsAction();
    void retentionKeepsNewest_data();
    void retentionKeepsNewest();
    void unknownNames_data();
    void unknownNames();
    void drop_data() { addBackendRows(); }
    void drop();
    void damagedSnapshotFile();
    void deadPartsRemoved();
    void newFilesKeepToTheirOwners_data();
    void newFilesKeepToTheirOwners();
};

void tst_RegisterSnapshots::restoreUndoesLoad()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    const TableDump demo = dumpTables(*session, equipmentTables);
    // More than 300 links and at least 7 indexes keep the later equality checks from passing on
    // nearly empty data.
    QVERIFY(demo.value(QStringLiteral("INVENT_ARMDEVS")).size() > 300);
    const QStringList demoIndexes = indexes(*session);
    QVERIFY(demoIndexes.size() >= 7);

    RegisterSnapshots snapshots(reg.settings());
    // The snapshot comes before the wipe, in the order a load takes it.
    const QString loadSnapshot = snapshots.take(QLatin1String(RegisterSnapshots::loadAction));
    wipe(*session);
    // Three wrong workstations replace the demo; the returned keys are the last ones the load
    // drew.
    const auto [lastArmId, lastDevId] = loadWrongRows(*session, 3);
    // Users' privileges and the accounting table change meanwhile; a restore
    // leaves them as they are now.
    execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, "
                                     "TERDEPT, ADMIN) values (3, 1000, 0)"));
    TOraQuery dates(session.get());
    dates.setSql(QStringLiteral(
        "insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('X1', :INSTDAT)"));
    dates.setParamAsDate(QStringLiteral("INSTDAT"), QDate(2031, 2, 1));
    dates.execute();
    session->commit();
    // otherTables, changed after the snapshot, are dumped now; the restore must leave them exactly
    // so.
    const TableDump others = dumpTables(*session, otherTables);

    // To the second, as the snapshots keep it.
    const auto secondNow = [] {
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return now;
    };
    const QDateTime beforeRestore = secondNow();
    // restore returns the name of the snapshot it takes of the current state before replacing it.
    const QString undo = snapshots.restore(loadSnapshot);
    const QDateTime afterRestore = secondNow();

    QCOMPARE(dumpTables(*session, equipmentTables), demo);
    QCOMPARE(dumpTables(*session, otherTables), others);
    QCOMPARE(indexes(*session), demoIndexes);
    // Keys handed out by the load stay handed out.
    QVERIFY(scalar(*session, nextArmId).toLongLong() > lastArmId);
    QVERIFY(scalar(*session, nextDevId).toLongLong() > lastDevId);

    const QList<RegisterSnapshot> listed = snapshots.list();
    // Listed oldest first: the load's snapshot, then the restore's.
    QCOMPARE(namesOf(listed), (QStringList{loadSnapshot, undo}));
    QCOMPARE(listed.at(0).action, QStringLiteral("load"));
    QCOMPARE(listed.at(1).action, QStringLiteral("restore"));
    // Five row counts in the order of RegisterSnapshots::tables(); those of the load snapshot
    // equal the sizes in the demo dump.
    QCOMPARE(listed.at(0).rowCounts.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(listed.at(0).rowCounts.at(i),
                 qint64(demo.value(RegisterSnapshots::tables().at(i)).size()));
    // The restore's snapshot holds the wrong load: 1 department, and 3 each of workstations,
    // devices and links. The 0 is INVENT_SHIPS, which the wipe emptied and the load left empty.
    QCOMPARE(listed.at(1).rowCounts, (QList<qint64>{1, 3, 0, 3, 3}));
    // The restore's snapshot is stamped with the moment it was taken.
    QVERIFY2(listed.at(1).takenAt >= beforeRestore && listed.at(1).takenAt <= afterRestore,
             qPrintable(listed.at(1).takenAt.toString(Qt::ISODate)));

    // The restore's own snapshot undoes it: the wrong rows come back.
    snapshots.restore(undo);
    // Restoring undo brings back the 3 wrong workstations, which are found by the load's OWNFAM
    // value.
    QCOMPARE(scalar(*session, QStringLiteral("select count(*) from ZEM_DEVELOPER.INVENT_ARMS@PROD "
                                             "where OWNFAM = 'НЕ ТОТ'"))
                 .toLongLong(),
             3);
}

void tst_RegisterSnapshots::restoreUndoesDates()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    const TableDump demo = dumpTables(*session, equipmentTables);

    // takeBefore works on the open session and returns the new snapshot's name.
    const QString name = RegisterSnapshots::takeBefore(*session, QStringLiteral("dates"));
    TOraQuery update(session.get());
    update.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set INSDATE = :INSDATE "
                                 "where DEVID = :DEVID"));
    // One date is written to the links of devices 1 to 200; the inequality below confirms that
    // this changed the demo.
    update.setParamAsDateTime(QStringLiteral("INSDATE"), QDateTime(QDate(2001, 9, 1), QTime()));
    for (qint64 devId = 1; devId <= 200; ++devId) {
        update.setParamAsInteger(QStringLiteral("DEVID"), devId);
        update.execute();
    }
    session->commit();
    QVERIFY(dumpTables(*session, equipmentTables) != demo);

    // A fresh RegisterSnapshots on the same settings finds the snapshot by its name.
    RegisterSnapshots(reg.settings()).restore(name);
    QCOMPARE(dumpTables(*session, equipmentTables), demo);
}

void tst_RegisterSnapshots::failedRestoreChangesNothing()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    RegisterSnapshots snapshots(reg.settings());
    const QString name = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
    // Deleting the workstations above ARMID 100 makes the register differ from the snapshot, so a
    // restore that had partly run would show in the dumps.
    execute(*session,
            QStringLiteral("delete from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID > 100"));
    session->commit();
    const TableDump before = dumpTables(*session, equipmentTables + otherTables);
    const QStringList indexesBefore = indexes(*session);
    // The session is closed before the trigger is created and the restore runs; indexes reconnects
    // it for the checks below.
    session->disconnectFromDatabase();

    // Fails after the tables are emptied and four of them filled again.
    refuseConfigurations(reg);
    try {
        snapshots.restore(name);
        QFAIL("the restore went through");
    } catch (const DbError &e) {
        // The error must name the snapshot and carry the trigger's text.
        QVERIFY2(e.serverText().contains(name), qPrintable(e.serverText()));
        QVERIFY2(e.serverText().contains(QLatin1String("configurations refused")),
                 qPrintable(e.serverText()));
    }
    // The tables of both sets and the indexes are as they were before the attempt, so the partial
    // restore left no trace.
    QCOMPARE(dumpTables(*session, equipmentTables + otherTables), before);
    QCOMPARE(indexes(*session), indexesBefore);
    // The snapshot taken before the attempt is there to be used.
    QCOMPARE(snapshots.list().size(), 2);
}

void tst_RegisterSnapshots::sequencesOnlyMoveForward()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    // Rows written with keys of their own, beyond what the sequences gave.
    execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID) "
                                     "values (50000)"));
    // The device key 70000 appears only in this link row, with no INVENT_DEVREESTR row.
    execute(*session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, "
                                     "DEVID, UTLFLAG) values (50000, 70000, 0)"));
    session->commit();
    RegisterSnapshots snapshots(reg.settings());
    const QString name = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
    // Numbers drawn after the snapshot: the configurations' sequence is ahead.
    qint64 shipId = 0;
    // Three configuration numbers drawn after the snapshot put that sequence ahead of what the
    // snapshot recorded.
    for (int i = 0; i < 3; ++i)
        shipId = scalar(*session, nextShipId).toLongLong();
    QVERIFY(shipId < 50000);

    snapshots.restore(name);
    // After the restore, the workstation and device sequences continue past the largest restored
    // keys, giving 50000+1 and 70000+1. The configuration sequence goes on from its latest draw
    // and does not go back to the snapshot's value.
    QCOMPARE(scalar(*session, nextArmId).toLongLong(), 50001);
    QCOMPARE(scalar(*session, nextDevId).toLongLong(), 70001);
    QCOMPARE(scalar(*session, nextShipId).toLongLong(), shipId + 1);
}

void tst_RegisterSnapshots::unwritableSnapshotStopsAction()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    const TableDump before = dumpTables(*session, equipmentTables);

    // actor is the account the load runs as; on PostgreSQL it becomes a role made by
    // RoleWithoutCreate, so the snapshot cannot be made.
    ConnectionSettings actor = reg.settings();
    std::unique_ptr<RoleWithoutCreate> role;
    QString where;
    if (isSqlite(reg)) {
        // The snapshots' folder cannot be made: a file holds its name.
        where = QDir(reg.settings().sqliteFolder()).filePath(QStringLiteral("snapshots"));
        // The empty file takes the folder's name; its path is what the error must name.
        QFile blocker(where);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        role = std::make_unique<RoleWithoutCreate>(reg);
        // where becomes the URL path without its leading slash.
        actor = role->settings();
        where = QUrl(actor.url).path().mid(1);
    }
    // The load as it starts: the snapshot, then the wipe.
    auto load = [&actor]() {
        // take must throw, so the wipe after it never runs.
        RegisterSnapshots(actor).take(QLatin1String(RegisterSnapshots::loadAction));
        TOraSession loader;
        loader.setSettings(actor);
        wipe(loader);
    };
    try {
        load();
        QFAIL("the load went on without a snapshot");
    } catch (const DbError &e) {
        // The message opens with a fixed text and names where in the platform's separators.
        QVERIFY2(e.serverText().startsWith(QStringLiteral("Не удалось сделать снимок реестра")),
                 qPrintable(e.serverText()));
        QVERIFY2(e.serverText().contains(QDir::toNativeSeparators(where)),
                 qPrintable(e.serverText()));
    }
    // Nothing was wiped and no snapshot was left behind.
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    QVERIFY(RegisterSnapshots(reg.settings()).list().isEmpty());
}

void tst_RegisterSnapshots::retentionKeepsNewest_data()
{
    addBackendColumn();
    QTest::addColumn<int>("kept");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": one")) << backend << 1;
        QTest::newRow(qPrintable(backend + ": three")) << backend << 3;
    }
}

void tst_RegisterSnapshots::retentionKeepsNewest()
{
    QFETCH(QString, backend);
    QFETCH(int, kept);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // kept is the number of snapshots this object retains.
    RegisterSnapshots snapshots(reg.settings(), kept);
    QStringList taken;
    for (int i = 0; i < kept + 2; ++i) {
        // Even passes take dates snapshots, odd passes take load snapshots.
        const QString action =
            QLatin1String(i % 2 ? RegisterSnapshots::loadAction : RegisterSnapshots::datesAction);
        taken << snapshots.take(action);
        QVERIFY2(taken.last().endsWith(QLatin1Char('_') + action), qPrintable(taken.last()));
        // The list grows by one per take until it reaches kept, then stays at that size as the
        // oldest goes.
        QCOMPARE(snapshots.list().size(), qMin(i + 1, kept));
    }
    // Names stay unique even for snapshots taken within the same second.
    QCOMPARE(taken.size(), int(QSet<QString>(taken.begin(), taken.end()).size()));
    // Only the newest survive, listed oldest first: with kept 1 there are 3 takes and only the
    // third remains; with kept 3, takes three to five remain.
    QCOMPARE(namesOf(snapshots.list()), taken.mid(2));
}

void tst_RegisterSnapshots::unknownNames_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("name");
    for (const QString &backend : testBackends()) {
        // None of these names matches a snapshot: an empty name, paths leading out of the
        // snapshots folder, well-formed names of snapshots never taken, and a name carrying a
        // second statement.
        for (const char *name :
             {"", "../register", "../snapshots/../register", "20240101_000000_load",
              "zivede_snapshot_20240101_000000", "zem_developer",
              "zivede_snapshot_20240101_000000; drop schema zem_developer cascade"})
            QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name)))
                << backend << QString::fromLatin1(name);
    }
}

void tst_RegisterSnapshots::unknownNames()
{
    QFETCH(QString, backend);
    QFETCH(QString, name);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Department 1001 is in the snapshot but deleted afterwards, so a restore that went through
    // would show in the dump.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                            "FIL_FLAG) values (1001, 'ОТДЕЛ', 0)"));
    RegisterSnapshots snapshots(reg.settings());
    snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
    reg.exec(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_DEPTS@PROD"));
    auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);

    // Restore and then drop get the same name; each must throw with the name quoted in its
    // message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                snapshots.restore(name);
            else
                snapshots.drop(name);
            QFAIL("an unknown snapshot was accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.serverText().contains(QStringLiteral("\"%1\" не найден").arg(name)),
                     qPrintable(e.serverText()));
        }
    }
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    // The one real snapshot survives both attempts.
    QCOMPARE(snapshots.list().size(), 1);
}

void tst_RegisterSnapshots::drop()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    RegisterSnapshots snapshots(reg.settings());
    const QString first = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
    const QString second = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
    // Dropping the first leaves only the second, and the dropped name can no longer be restored.
    snapshots.drop(first);
    QCOMPARE(namesOf(snapshots.list()), QStringList{second});
    QVERIFY_THROWS_EXCEPTION(DbError, snapshots.restore(first));
}

// A snapshot file spoilt on disk is listed, so that it can be dropped, and a
// restore from it leaves the register alone.
void tst_RegisterSnapshots::damagedSnapshotFile()
{
    // SQLite only: a file of 8192 'x' bytes is written under a snapshot's file name in the
    // snapshots folder.
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    RegisterProvisioner::fillDemo(*session);
    const TableDump before = dumpTables(*session, equipmentTables);
    const QString folder =
        QDir(reg.settings().sqliteFolder()).filePath(QStringLiteral("snapshots"));
    QVERIFY(QDir().mkpath(folder));
    QFile damaged(QDir(folder).filePath(QStringLiteral("20240101_000000_load.db")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();

    RegisterSnapshots snapshots(reg.settings());
    const QList<RegisterSnapshot> listed = snapshots.list();
    // The file is listed with no row counts, its time read from the name.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0).name, QStringLiteral("20240101_000000_load"));
    QVERIFY(listed.at(0).rowCounts.isEmpty());
    QCOMPARE(listed.at(0).takenAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));

    // The restore fails without changing the register.
    QVERIFY_THROWS_EXCEPTION(DbError, snapshots.restore(listed.at(0).name));
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    snapshots.drop(listed.at(0).name);
    // drop removes the file even though it could not be read.
    QVERIFY(!damaged.exists());
}

// What a snapshot killed half-way leaves behind goes with the next one.
void tst_RegisterSnapshots::deadPartsRemoved()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const QDir folder(QDir(reg.settings().sqliteFolder()).filePath(QStringLiteral("snapshots")));
    QVERIFY(QDir().mkpath(folder.path()));
    // Hidden .part files and their journal and wal companions, for two different snapshots, must
    // all be removed; the listing includes hidden files so that any left over would be seen.
    const QStringList dead = {".20240101_000000_load.part", ".20240101_000000_load.part-journal",
                              ".20240101_000000_load.part-wal", ".20240102_000000_dates.part"};
    // Unrelated files and an existing snapshot file must survive.
    const QStringList kept = {"notes.txt", "20240101_000000_load.db"};
    for (const QString &name : dead + kept) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QString name = RegisterSnapshots(reg.settings()).take(QStringLiteral("manual"));
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = kept + QStringList{name + QLatin1String(".db")};
    expected.sort();
    // Left: the kept files and the new snapshot's .db file, nothing more.
    QCOMPARE(left, expected);
}

void tst_RegisterSnapshots::newFilesKeepToTheirOwners_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    // Files are expected at 0600 when only the owner may write to the folder, even if others may
    // read it, and at 0660 when the group may write to it.
    QTest::newRow("a folder of one account") << 0700 << 0600;
    QTest::newRow("a folder readable by all") << 0755 << 0600;
    QTest::newRow("a folder its group writes to") << 0770 << 0660;
}

// Register files, sequences, snapshots and lock files: none readable by
// accounts the register's folder does not let write; an existing file keeps
// the mode it was given.
void tst_RegisterSnapshots::newFilesKeepToTheirOwners()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("register"));
    QVERIFY(QDir().mkpath(folder));
    // The folder gets the row's mode before init creates anything in it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    ConnectionSettings settings;
    settings.url = QLatin1String("sqlite:") + folder;
    RegisterProvisioner::init(settings);
    const QString kept = QDir(folder).filePath(QStringLiteral("register.db"));
    // register.db gets 0640 by hand after init and must keep that mode.
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
    {
        TOraSession session;
        session.setSettings(settings);
        // An insert, a sequence draw and a commit create the -wal, -shm and lock files checked
        // below.
        execute(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                        "DEPT_NAME) values (1, 'ОТДЕЛ')"));
        scalar(session, nextArmId);
        session.commit();
        const QString name = RegisterSnapshots(settings).take(QStringLiteral("manual"));
        // Returns the permission bits, or -1 for a missing file so that it fails the comparison.
        const auto modeOf = [&](const QString &file) {
            struct stat info = {};
            if (::stat(QFile::encodeName(QDir(folder).filePath(file)).constData(), &info) != 0)
                return -1;
            return int(info.st_mode & 07777);
        };
        for (const QString &file :
             {QStringLiteral("zivede.db"), QStringLiteral("zivede.db-wal"),
              QStringLiteral("sequences.db"), QStringLiteral("sequences.db-wal"),
              QStringLiteral("sequences.db-shm"), QStringLiteral("zivede.lock"),
              QStringLiteral("zivede-writers.lock"), QStringLiteral("snapshots/") + name + ".db"})
            QVERIFY2(modeOf(file) == fileMode,
                     qPrintable(QStringLiteral("%1: %2").arg(file).arg(modeOf(file), 0, 8)));
        QCOMPARE(modeOf(QStringLiteral("register.db")), 0640);
        // The snapshots folder is 0770 when files are group-writable and 0700 otherwise.
        QCOMPARE(modeOf(QStringLiteral("snapshots")), fileMode == 0660 ? 0770 : 0700);
    }
}

QTEST_GUILESS_MAIN(tst_RegisterSnapshots)
#include "tst_registersnapshots.moc"
