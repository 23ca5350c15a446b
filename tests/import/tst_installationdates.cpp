/*
 * Tests InstallationDates on every backend supplied by addBackendRows. count reports how many
 * devices the register has and how many of their numbers appear in the accounting table; apply
 * writes installation dates from that table after calling the before-change hook, commits, and
 * adds one history row. A date that cannot be read or a hook that throws stops apply before
 * anything changes. accountingDate turns one stored accounting value into a date.
 */
#include "dberror.h"
#include "importerror.h"
#include "installationdates.h"
#include "registerdump.h"
#include "registerfixture.h"
#include "registerhistory.h"
#include "registersnapshots.h"
#include "testregister.h"

#include <QTest>

namespace {

// Inserts a device of type 2 and gives it the requested number of installations, one per
// workstation from ARMID 10 upwards, each dated with the same fixed moment so any date apply
// writes replaces it visibly.
void addDevice(TOraSession &session, int id, const QString &number, int installations)
{
    TOraQuery query(&session);
    query.setSql("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) "
                 "values (:DEVID, 2, :INVNUM)");
    query.setParamAsInteger("DEVID", id);
    query.setParamAsString("INVNUM", number);
    query.execute();
    for (int i = 0; i < installations; ++i) {
        query.setSql("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, "
                     "UTLFLAG) values (:ARMID, :DEVID, :INSDATE, 0)");
        query.setParamAsInteger("ARMID", 10 + i);
        query.setParamAsInteger("DEVID", id);
        query.setParamAsDateTime("INSDATE", QDateTime(QDate(2020, 2, 2), QTime(10, 0)));
        query.execute();
    }
}

// An invalid date is stored as an empty text, which gives an accounting row whose date cannot be
// read.
void addAccountingRow(TOraSession &session, const QString &number, const QDateTime &date)
{
    TOraQuery query(&session);
    query.setSql("insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values (:INUM, "
                 ":INSTDAT)");
    query.setParamAsString("INUM", number);
    if (date.isValid())
        query.setParamAsDateTime("INSTDAT", date);
    else
        query.setParamAsString("INSTDAT", QString());
    query.execute();
}

// Devices 1 (no number, two installations), 2 and 5 (a number listed
// twice), 3 (listed with a time of day), 4 (not listed), 6 (no
// installation).
void fillRegister(TOraSession &session)
{
    addDevice(session, 1, QString(), 2);
    addDevice(session, 2, "A1", 1);
    addDevice(session, 3, "A2", 1);
    addDevice(session, 4, "ZZ", 1);
    addDevice(session, 5, "A1", 1);
    addDevice(session, 6, "A2", 0);
    addAccountingRow(session, "A1", QDateTime(QDate(2011, 12, 1), QTime(0, 0)));
    addAccountingRow(session, "A1", QDateTime(QDate(2012, 1, 1), QTime(0, 0)));
    addAccountingRow(session, "A2", QDateTime(QDate(2010, 5, 6), QTime(14, 30)));
    addAccountingRow(session, "UNUSED", QDateTime(QDate(2009, 1, 1), QTime(0, 0)));
    // Committed, so a second session and apply itself see the filled register.
    session.commit();
}

// Ordered by device and workstation, so the expected rows below can be compared in a fixed order.
const QString installationsSql =
    "select DEVID, INSDATE from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD order by DEVID, ARMID";

} // namespace

class tst_InstallationDates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countAndApply_data() { addBackendRows(); }
    void countAndApply();
    void unusableDateChangesNothing_data() { addBackendRows(); }
    void unusableDateChangesNothing();
    void restoreUndoesDates_data() { addBackendRows(); }
    void restoreUndoesDates();
    void failedSnapshotChangesNothing_data() { addBackendRows(); }
    void failedSnapshotChangesNothing();
    void emptyRegister_data() { addBackendRows(); }
    void emptyRegister();
    void accountingDate_data();
    void accountingDate();
};

// Of the six devices, 2, 3, 5 and 6 have numbers listed in the accounting table, hence 4 matches;
// apply updates the six installation rows, since device 1 has two and device 6 none.
void tst_InstallationDates::countAndApply()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    fillRegister(*session);

    InstallationDates dates(*session);
    const auto matches = dates.count();
    QVERIFY(matches);
    QCOMPARE(matches->devices, 6);
    QCOMPARE(matches->matches, 4);

    // The hook is called once with the action "dates", and the name it returns becomes the
    // snapshot.
    QStringList hooked;
    dates.setBeforeChange([&](TOraSession &, const QString &action) {
        hooked << action;
        return QStringLiteral("copy-1");
    });
    int lastProgress = -1;
    dates.setProgress([&](int percent) { lastProgress = percent; });
    session->setHistoryUser(QStringLiteral("ADMIN"));
    QCOMPARE(dates.apply(), 6);
    QCOMPARE(hooked, QStringList{"dates"});
    QCOMPARE(dates.snapshot(), QStringLiteral("copy-1"));
    QCOMPARE(lastProgress, 100);
    // apply leaves no transaction open, and the second session below sees its changes, so they
    // were committed.
    QVERIFY(!session->inTransaction());

    const auto other = reg.openSession();
    other->connectToDatabase();
    // Number A1 is listed twice and the earlier of its two dates wins; A2's time of day is
    // dropped; the device with no number and the unlisted device each get a fixed date, different
    // from each other.
    QCOMPARE(rowsOf(*other, installationsSql),
             (QStringList{"1 | 01.01.1991", "1 | 01.01.1991", "2 | 01.12.2011", "3 | 06.05.2010",
                          "4 | 01.01.1993", "5 | 01.12.2011"}));

    // One row in the register's history for the six dates.
    HistoryFilter byAdmin;
    // Filtering on the user set above finds only what apply wrote.
    byAdmin.user = QStringLiteral("ADMIN");
    const QList<HistoryEntry> history = RegisterHistory::read(*other, byAdmin);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().action, QStringLiteral("install-dates"));
    QCOMPARE(history.constFirst().oldValue, QStringLiteral("copy-1"));
    QCOMPARE(history.constFirst().newValue, QStringLiteral("updated=6"));
}

// A matched number whose accounting date cannot be read aborts apply with an error naming that
// number, before the hook runs and without changing any row.
void tst_InstallationDates::unusableDateChangesNothing()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    fillRegister(*session);
    addDevice(*session, 7, "EMPTY-DATE", 1);
    addAccountingRow(*session, "EMPTY-DATE", QDateTime());
    session->commit();
    const QStringList before = rowsOf(*session, installationsSql);

    InstallationDates dates(*session);
    bool hooked = false;
    dates.setBeforeChange([&](TOraSession &, const QString &) {
        hooked = true;
        return QString();
    });
    try {
        dates.apply();
        QFAIL("an empty accounting date was taken");
    } catch (const ImportError &error) {
        QVERIFY2(error.text().contains(QLatin1String("EMPTY-DATE")), qPrintable(error.text()));
    }
    QVERIFY(!hooked);
    QVERIFY(!session->inTransaction());
    QCOMPARE(rowsOf(*session, installationsSql), before);
}

// With no devices, count returns nothing and apply changes 0 rows.
void tst_InstallationDates::emptyRegister()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    InstallationDates dates(*session);
    QVERIFY(!dates.count());
    QCOMPARE(dates.apply(), 0);
}

// Values read from the accounting table come as a date-time, as text in the stored form, or as
// short day.month.year text with or without a time; each keeps only the date. Null, empty text and
// an impossible day all give an invalid date.
void tst_InstallationDates::accountingDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDate>("date");
    const QDate may6(2010, 5, 6);
    QTest::newRow("date-time with a time of day")
        << QVariant(QDateTime(may6, QTime(14, 30))) << may6;
    QTest::newRow("stored text") << QVariant(QStringLiteral("2010-05-06 14:30:00")) << may6;
    QTest::newRow("short date text") << QVariant(QStringLiteral("06.05.2010")) << may6;
    QTest::newRow("short date text with time")
        << QVariant(QStringLiteral("06.05.2010 14:30:00")) << may6;
    QTest::newRow("null") << QVariant() << QDate();
    QTest::newRow("empty text") << QVariant(QString()) << QDate();
    QTest::newRow("not a date") << QVariant(QStringLiteral("31.02.2010")) << QDate();
}

void tst_InstallationDates::accountingDate()
{
    QFETCH(QVariant, value);
    QFETCH(QDate, date);
    QCOMPARE(InstallationDates::accountingDate(value), date);
}

// With the real snapshot hook, restoring the snapshot named by apply brings the equipment tables
// and the other tables back to what they held before.
void tst_InstallationDates::restoreUndoesDates()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    fillRegister(*session);
    const TableDump before = dumpTables(*session, equipmentTables + otherTables);

    InstallationDates dates(*session);
    dates.setBeforeChange(&RegisterSnapshots::takeBefore);
    QCOMPARE(dates.apply(), 6);
    QVERIFY(!dates.snapshot().isEmpty());
    QVERIFY(rowsOf(*session, installationsSql).contains(QStringLiteral("4 | 01.01.1993")));

    RegisterSnapshots snapshots(reg.settings());
    // The register's only snapshot is tagged with the action apply passed to the hook.
    QCOMPARE(snapshots.list().first().action, QStringLiteral("dates"));
    snapshots.restore(dates.snapshot());
    QCOMPARE(dumpTables(*session, equipmentTables + otherTables), before);
}

// A hook that throws turns into an ImportError whose first line says no snapshot was made and the
// dates were not changed, followed by the DbError's text; no snapshot name is kept and the tables
// are untouched.
void tst_InstallationDates::failedSnapshotChangesNothing()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    fillRegister(*session);
    const TableDump before = dumpTables(*session, equipmentTables);

    InstallationDates dates(*session);
    dates.setBeforeChange([](TOraSession &, const QString &) -> QString {
        throw DbError(QStringLiteral("Не удалось сделать снимок реестра (/full): No space left"));
    });
    try {
        dates.apply();
        QFAIL("the dates changed without a snapshot");
    } catch (const ImportError &error) {
        QVERIFY2(error.text().startsWith(QStringLiteral("Снимок реестра не сделан, даты установки "
                                                        "не изменены.\r\n")),
                 qPrintable(error.text()));
        QVERIFY2(error.text().contains(QLatin1String("No space left")), qPrintable(error.text()));
    }
    QVERIFY(dates.snapshot().isEmpty());
    QVERIFY(!session->inTransaction());
    QCOMPARE(dumpTables(*session, equipmentTables), before);
}

QTEST_GUILESS_MAIN(tst_InstallationDates)
#include "tst_installationdates.moc"
