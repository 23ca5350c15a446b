/*
 * Data-driven tests of TOraQuery, run against each backend that testBackends() lists. Each test
 * builds its own TestRegister and opens a session on it; REQUIRE_REGISTER stops the test when that
 * register cannot be had. Most tests fill the departments table through fill(), which names every
 * row with deptName(). They then read the rows back and compare them with deptName again, so the
 * two must stay in step. The tests cover batched fetching, binding new values to a statement
 * already run, closing a session while a stream is open, and releasing snapshots and cursors. They
 * also cover display text for dates and numbers, the types that date and text columns give, and
 * forward-only reading.
 */
#include "dberror.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Bound once per row by fill(), with :ID, :NAME and :FLAG set again before each execute.
const char insertDept[] = "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                          "FIL_FLAG) values (:ID, :NAME, :FLAG)";
// Ordered by DEPT_ID, so the n-th row read (from 1) holds id n, which every walk below checks.
const char listDepts[] = "select DEPT_ID, DEPT_NAME, FIL_FLAG from "
                         "ZEM_DEVELOPER.INVENT_DEPTS@PROD order by DEPT_ID";
// Has one parameter, rebound by reusedStatementTakesNewValues and run as an unrelated second
// statement in finishedResultHoldsNothing.
const char countLike[] = "select count(*) as CNT from ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                         "where DEPT_NAME like :PATTERN";

// Names as a long list has them: most repeat among a few, some are the
// department's own, some differ from a repeated one in one letter only, and
// some are missing ('' reaches the register as NULL).
QString deptName(int id)
{
    // Multiples of 11 are tested first, so 33 and 77 get no name although 3 or 7 divides them.
    if (id % 11 == 0)
        return {};
    // Checked before 7, so 21 gives "Служба №21".
    if (id % 3 == 0)
        return QStringLiteral("Служба №%1").arg(id);
    // id % 13 makes names repeat every 13 ids. Id 14 gives "Отдел 1Я", which differs from id 1's
    // "Отдел 1я" in one letter's case only.
    if (id % 7 == 0)
        return QStringLiteral("Отдел %1Я").arg(id % 13);
    return QStringLiteral("Отдел %1я").arg(id % 13);
}

// Inserts ids 1..count through one reused statement, with FIL_FLAG 1 for odd ids.
void fill(TOraSession &session, int count)
{
    TOraQuery insert(&session);
    insert.setSql(QLatin1String(insertDept));
    for (int id = 1; id <= count; ++id) {
        insert.setParamAsInteger(QStringLiteral("ID"), id);
        insert.setParamAsString(QStringLiteral("NAME"), deptName(id));
        insert.setParamAsInteger(QStringLiteral("FLAG"), id % 2);
        insert.execute();
    }
    // One commit after the loop makes all rows visible to the other sessions some tests open.
    session.commit();
}

} // namespace

class tst_TOraQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void longResultReadsBack_data();
    void longResultReadsBack();
    void reusedStatementTakesNewValues_data() { addBackendRows(); }
    void reusedStatementTakesNewValues();
    void openStreamLetsTheSessionClose_data() { addBackendRows(); }
    void openStreamLetsTheSessionClose();
    void finishedResultHoldsNothing_data();
    void finishedResultHoldsNothing();
    void displayTextShowsDatesTheRussianWay_data();
    void displayTextShowsDatesTheRussianWay();
    void datesComeFromTheirColumns_data() { addBackendRows(); }
    void datesComeFromTheirColumns();
    void sumsReadInFull_data();
    void sumsReadInFull();
    void forwardOnlyLetsRowsGo_data();
    void forwardOnlyLetsRowsGo();
};

// fetchRows 0 reads the whole result, 500 reads 6000 rows in 12 batches, and 1 fetches each row on
// its own.
void tst_TOraQuery::longResultReadsBack_data()
{
    addBackendColumn();
    QTest::addColumn<int>("fetchRows");
    QTest::addColumn<int>("count");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": whole, short")) << backend << 0 << 40;
        QTest::newRow(qPrintable(backend + ": whole, long")) << backend << 0 << 6000;
        QTest::newRow(qPrintable(backend + ": in batches, long")) << backend << 500 << 6000;
        QTest::newRow(qPrintable(backend + ": row by row")) << backend << 1 << 700;
    }
}

// Every value comes back as written, whether the rows share their texts or not.
void tst_TOraQuery::longResultReadsBack()
{
    QFETCH(QString, backend);
    QFETCH(int, fetchRows);
    QFETCH(int, count);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    fill(*session, count);

    TOraQuery list(session.get());
    list.setFetchRows(fetchRows);
    list.setSql(QLatin1String(listDepts));
    list.open();
    int id = 0;
    // id counts from 1 in step with the ordering, so it must match each DEPT_ID.
    for (list.first(); !list.eof(); list.next()) {
        ++id;
        QCOMPARE(list.fieldAsInteger(QStringLiteral("DEPT_ID")), id);
        // An empty name was bound, so the column must be NULL, not an empty text.
        QCOMPARE(list.fieldIsNull(QStringLiteral("DEPT_NAME")), deptName(id).isEmpty());
        QCOMPARE(list.fieldAsString(QStringLiteral("DEPT_NAME")), deptName(id));
        QCOMPARE(list.fieldAsInteger(QStringLiteral("FIL_FLAG")), id % 2);
    }
    QCOMPARE(id, count);
    // recordCount must equal the rows walked, whatever the fetch size.
    QCOMPARE(list.recordCount(), count);
    // The grid reads the rows again in any order.
    for (int row = count - 1; row >= 0; row -= 97)
        QCOMPARE(TOraQuery::displayText(list.value(row, 1)), deptName(row + 1));
}

// The same text run again with other values reads the rows of those values.
void tst_TOraQuery::reusedStatementTakesNewValues()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    const int count = 100;
    fill(*session, count);

    TOraQuery query(session.get());
    query.setSql(QLatin1String(countLike));
    // The last pattern repeats the first, so its count must come back unchanged after other
    // values. The null pattern binds NULL, which matches nothing and expects 0.
    const QStringList patterns{QStringLiteral("Отдел 1%"), QStringLiteral("Служба%"), QString(),
                               QStringLiteral("%Я"), QStringLiteral("Отдел 1%")};
    for (const QString &pattern : patterns) {
        int expected = 0;
        // The C++ side mimics LIKE. A leading % becomes a suffix match, and otherwise the trailing
        // % is cut off for a prefix match. For "%Я" over 1..100 that is 14 multiples of 7, less
        // 21, 42, 63 and 84 (which are named "Служба") and less 77 (no name), giving 9.
        const QString prefix =
            pattern.startsWith(QLatin1Char('%')) ? QString() : pattern.chopped(1);
        const QString suffix = pattern.startsWith(QLatin1Char('%')) ? pattern.mid(1) : QString();
        // The null pattern skips the loop, so expected stays 0.
        for (int id = 1; id <= count && !pattern.isEmpty(); ++id) {
            const QString name = deptName(id);
            if (!name.isEmpty() && name.startsWith(prefix) && name.endsWith(suffix))
                ++expected;
        }
        // Rebinding the same name before each open must replace the earlier value.
        query.setParamAsString(QStringLiteral("PATTERN"), pattern);
        query.open();
        QCOMPARE(query.fieldAsInteger(QStringLiteral("CNT")), expected);
    }
}

// A list left open in the middle does not keep the session from closing
// (SQLite keeps a connection with statements left open), and opens again.
void tst_TOraQuery::openStreamLetsTheSessionClose()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    const int count = 600; // more than the first rows a walk asks for
    fill(*session, count);

    TOraQuery list(session.get());
    // With batches of 10, one step into 600 rows leaves rows unfetched, so canFetchMore is true.
    list.setFetchRows(10);
    list.setSql(QLatin1String(listDepts));
    list.open();
    list.next();
    QVERIFY(list.canFetchMore());
    // Closing the session while the stream is partly read must close the query too.
    session->disconnectFromDatabase();
    QVERIFY(!list.isOpen());
    if (backend == QLatin1String("sqlite")) {
        // The last connection to close removes the write-ahead logs.
        const QDir folder(reg.settings().sqliteFolder());
        // Any *-wal file left in the folder means some connection outlived the session.
        for (const QString &log : folder.entryList({QStringLiteral("*-wal")}, QDir::Files))
            QFAIL(qPrintable(QStringLiteral("%1 is still open").arg(log)));
    }

    // Opening again after the disconnect must read all 600 rows from id 1.
    list.open();
    int read = 0;
    // No first() call: the walk starts at the row that open() leaves current.
    for (; !list.eof(); list.next())
        QCOMPARE(list.fieldAsInteger(QStringLiteral("DEPT_ID")), ++read);
    QCOMPARE(read, count);
}

// "then" says what happens after open: "walk" reads to the end, "statement" runs another query on
// the same session, "stop" calls stopReading, and empty does nothing. Only a partly read batched
// result is expected to hold anything.
void tst_TOraQuery::finishedResultHoldsNothing_data()
{
    addBackendColumn();
    QTest::addColumn<int>("fetchRows");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("held");
    for (const QString &backend : testBackends()) {
        const auto row = [&backend](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(text)));
        };
        // fetchRows 0 fetches everything at open, so nothing is left pending.
        row("read whole") << backend << 0 << QString() << false;
        row("in batches, read to the end") << backend << 10 << QStringLiteral("walk") << false;
        row("in batches, another statement runs")
            << backend << 10 << QStringLiteral("statement") << false;
        row("in batches, reading stopped") << backend << 10 << QStringLiteral("stop") << false;
        // What a reader must not leave behind while the user is idle.
        row("in batches, partly read") << backend << 10 << QString() << true;
    }
}

// A result that is done with holds neither a read snapshot (SQLite: another
// program's commits can be checkpointed) nor a server cursor (PostgreSQL).
void tst_TOraQuery::finishedResultHoldsNothing()
{
    QFETCH(QString, backend);
    QFETCH(int, fetchRows);
    QFETCH(QString, then);
    QFETCH(bool, held);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    const int count = 600;
    fill(*session, count);

    TOraQuery list(session.get());
    list.setFetchRows(fetchRows);
    list.setSql(QLatin1String(listDepts));
    list.open();
    if (then == QLatin1String("walk")) {
        for (list.first(); !list.eof(); list.next()) {
        }
    } else if (then == QLatin1String("statement")) {
        TOraQuery other(session.get());
        other.setSql(QLatin1String(countLike));
        other.setParamAsString(QStringLiteral("PATTERN"), QStringLiteral("%"));
        other.open();
    } else if (then == QLatin1String("stop")) {
        list.stopReading();
    }
    // The rows fetched so far; they are checked again after another session rewrites every name.
    const int kept = list.fetchedCount();
    // More rows are pending only in the held case.
    QCOMPARE(list.canFetchMore(), held);
    // Stopping must leave fewer than 600 rows. Every other unheld case has fetched all 600.
    if (then == QLatin1String("stop"))
        QVERIFY(kept < count);
    else if (!held)
        QCOMPARE(kept, count);

    // A second session sets every name to 'X' and commits. On SQLite a read snapshot still held
    // would keep that commit from being checkpointed. Elsewhere the open server cursors of the
    // first session are counted.
    auto other = reg.openSession();
    TOraQuery rename(other.get());
    rename.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME = 'X'"));
    rename.execute();
    other->commit();
    if (backend == QLatin1String("sqlite"))
        QCOMPARE(reg.walCheckpointed(), !held);
    else
        QCOMPARE(TestRegister::openCursors(*session), held ? 1 : 0);
    // The rows read stay, as they were read.
    QCOMPARE(list.fetchedCount(), kept);
    // The last fetched row (zero-based index kept - 1, column 1 DEPT_NAME) still shows its old
    // name, not 'X'. With kept 600 that is "Служба №600".
    QCOMPARE(TOraQuery::displayText(list.value(kept - 1, 1)), deptName(kept));
}

void tst_TOraQuery::displayTextShowsDatesTheRussianWay_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // Dates appear as dd.MM.yyyy.
    QTest::newRow("date value") << QVariant(QDate(1991, 1, 1)) << u"01.01.1991"_qs;
    // A date-time adds the time with seconds.
    QTest::newRow("date-time value")
        << QVariant(QDateTime(QDate(2020, 2, 29), QTime(23, 59))) << u"29.02.2020 23:59:00"_qs;
    // Texts stay as they are, whatever they look like: only a date column
    // gives dates (datesComeFromTheirColumns).
    QTest::newRow("text of a stored date")
        << QVariant(u"2013-04-20 00:00:00"_qs) << u"2013-04-20 00:00:00"_qs;
    QTest::newRow("text of a stored date and time")
        << QVariant(u"2013-04-20 10:05:07"_qs) << u"2013-04-20 10:05:07"_qs;
    QTest::newRow("date without time") << QVariant(u"2013-04-20"_qs) << u"2013-04-20"_qs;
    QTest::newRow("letter in the time")
        << QVariant(u"2013-04-20 10:05:0x"_qs) << u"2013-04-20 10:05:0x"_qs;
    QTest::newRow("one character more")
        << QVariant(u"2013-04-20 10:05:070"_qs) << u"2013-04-20 10:05:070"_qs;
    QTest::newRow("slashes") << QVariant(u"2013/04/20 10:05:07"_qs) << u"2013/04/20 10:05:07"_qs;
    QTest::newRow("inventory number") << QVariant(u"00012345"_qs) << u"00012345"_qs;
    QTest::newRow("number") << QVariant(2400) << u"2400"_qs;
    // Numbers in full, never in exponent form.
    QTest::newRow("round double") << QVariant(100000.0) << u"100000"_qs;
    QTest::newRow("large round double") << QVariant(12000000.0) << u"12000000"_qs;
    // 1e20 is written out with all 21 digits.
    QTest::newRow("beyond 2^53") << QVariant(1e20) << u"100000000000000000000"_qs;
    QTest::newRow("fraction") << QVariant(1234567.125) << u"1234567.125"_qs;
    QTest::newRow("small fraction") << QVariant(0.0000001) << u"0.0000001"_qs;
    QTest::newRow("negative") << QVariant(-2.5) << u"-2.5"_qs;
    // Negative zero shows as "0", without a sign.
    QTest::newRow("negative zero") << QVariant(-0.0) << u"0"_qs;
    // A null variant shows as an empty text.
    QTest::newRow("null") << QVariant() << QString();
}

void tst_TOraQuery::displayTextShowsDatesTheRussianWay()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(TOraQuery::displayText(value), shown);
}

// A text shaped like a date stays text; a date column gives dates on both
// engines, through a subquery too; what a column gives is what matches it.
void tst_TOraQuery::datesComeFromTheirColumns()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const QString model = QStringLiteral("2013-01-01 12:00:00");
    // INVNUM and MODEL are text columns holding date-shaped texts; they must come back as text.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, "
                            "INVNUM, MODEL) values (5, 2, '2014-02-03 00:00:00', '%1')")
                 .arg(model));
    auto session = reg.openSession();
    TOraQuery insert(session.get());
    insert.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                                 "INSDATE, UTLFLAG) values (1, 5, :D, 0)"));
    const QDateTime installed(QDate(2013, 4, 20), QTime(10, 5, 7));
    // INSDATE is bound as a date-time, so that column is the one expected to give a QDateTime.
    insert.setParamAsDateTime(QStringLiteral("D"), installed);
    insert.execute();
    session->commit();

    TOraQuery read(session.get());
    // The outer select reads through a subquery, and the column types must still follow the
    // underlying columns.
    read.setSql(
        QStringLiteral("select X.MODEL, X.INVNUM, X.INSDATE from (select D.MODEL, "
                       "D.INVNUM, A.INSDATE from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D join "
                       "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD A on A.DEVID = D.DEVID) X"));
    read.open();
    QVERIFY(!read.eof());
    QCOMPARE(read.fieldValue(0).typeId(), QMetaType::QString);
    QCOMPARE(read.fieldAsString(QStringLiteral("MODEL")), model);
    QCOMPARE(read.fieldAsString(QStringLiteral("INVNUM")), QStringLiteral("2014-02-03 00:00:00"));
    QCOMPARE(read.fieldValue(2).typeId(), QMetaType::QDateTime);
    QCOMPARE(read.fieldAsDateTime(QStringLiteral("INSDATE")), installed);
    // A date-time read as a string uses the dd.MM.yyyy hh:mm:ss form of displayText.
    QCOMPARE(read.fieldAsString(QStringLiteral("INSDATE")), QStringLiteral("20.04.2013 10:05:07"));

    TOraQuery filter(session.get());
    filter.setSql(QStringLiteral("select count(*) N from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD "
                                 "where MODEL = :M"));
    // The MODEL text read back, used as a filter, must find its own row again.
    filter.setParamAsString(QStringLiteral("M"), read.fieldAsString(QStringLiteral("MODEL")));
    filter.open();
    QCOMPARE(filter.fieldAsInteger(QStringLiteral("N")), 1);
}

void tst_TOraQuery::sumsReadInFull_data()
{
    addBackendColumn();
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("divisor"); // the sum divided by it, as SQL
    QTest::addColumn<QString>("shown");
    for (const QString &backend : testBackends()) {
        const auto row = [&backend](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(text)));
        };
        // Integer sums come out as plain digits, with no exponent or ".0".
        row("100000") << backend << QList<int>{60000, 40000} << QString() << u"100000"_qs;
        row("200000") << backend << QList<int>{200000} << QString() << u"200000"_qs;
        row("1000000") << backend << QList<int>{999999, 1} << QString() << u"1000000"_qs;
        row("12000000") << backend << QList<int>{6000000, 6000000} << QString() << u"12000000"_qs;
        row("1234567") << backend << QList<int>{1234567} << QString() << u"1234567"_qs;
        // (100000 + 25000) / 100000.0 gives 1.25.
        row("fraction") << backend << QList<int>{100000, 25000} << u"100000.0"_qs << u"1.25"_qs;
        // 1 / 8000000.0 gives 0.000000125, written in full.
        row("small fraction") << backend << QList<int>{1} << u"8000000.0"_qs << u"0.000000125"_qs;
    }
}

// A SUM is a numeric on PostgreSQL, read as a double: shown in full.
void tst_TOraQuery::sumsReadInFull()
{
    QFETCH(QString, backend);
    QFETCH(QList<int>, values);
    QFETCH(QString, divisor);
    QFETCH(QString, shown);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Each value gets its own row, with SHIPID i + 1.
    for (int i = 0; i < values.size(); ++i) {
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, CPU) "
                                "values (%1, %2)")
                     .arg(i + 1)
                     .arg(values.at(i)));
    }
    auto session = reg.openSession();
    TOraQuery sum(session.get());
    // With a divisor "100000.0" the SQL becomes "select SUM(CPU) / 100000.0 S from ...".
    sum.setSql(QStringLiteral("select SUM(CPU)%1 S from ZEM_DEVELOPER.INVENT_SHIPS@PROD")
                   .arg(divisor.isEmpty() ? QString() : QStringLiteral(" / ") + divisor));
    sum.open();
    QCOMPARE(sum.fieldAsString(QStringLiteral("S")), shown);
}

void tst_TOraQuery::forwardOnlyLetsRowsGo_data()
{
    addBackendColumn();
    QTest::addColumn<int>("fetchRows");
    for (const QString &backend : testBackends()) {
        // With 250 rows, batches of 7 give 35 full batches and one of 5.
        QTest::newRow(qPrintable(backend + ": batches of 7")) << backend << 7;
        QTest::newRow(qPrintable(backend + ": batches of 100")) << backend << 100;
    }
}

// A forward-only query reads every row once, in order, holding one batch
// at a time; going back to the first row is refused.
void tst_TOraQuery::forwardOnlyLetsRowsGo()
{
    QFETCH(QString, backend);
    QFETCH(int, fetchRows);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    const int count = 250;
    fill(*session, count);

    TOraQuery list(session.get());
    list.setFetchRows(fetchRows);
    // Set before open, so the result is read forward-only from the start.
    list.setForwardOnly(true);
    list.setSql(QLatin1String(listDepts));
    list.open();
    int read = 0;
    for (; !list.eof(); list.next()) {
        ++read;
        QCOMPARE(list.fieldAsInteger(QStringLiteral("DEPT_ID")), read);
        QCOMPARE(list.fieldAsString(QStringLiteral("DEPT_NAME")), deptName(read));
        QVERIFY(list.fetchedCount() - read < fetchRows); // at most a batch ahead
        // A row more than a batch behind must be released. For batches of 7 at row 10, index 2 (id
        // 3) must give an invalid value. While read is at most fetchRows, the index is negative
        // and the check passes.
        QVERIFY(!list.value(read - 1 - fetchRows, 0).isValid() || read <= fetchRows);
    }
    QCOMPARE(read, count);
    // fetchedCount counts every row fetched, including those already released.
    QCOMPARE(list.fetchedCount(), count);
    // Going back to the first row of a forward-only result throws DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, list.first());
}

QTEST_GUILESS_MAIN(tst_TOraQuery)
#include "tst_toraquery.moc"
