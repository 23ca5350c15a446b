// Oracle's transaction rules that the windows rely on, on each engine: a
// failed statement is undone alone, a sequence number stays used after a
// rollback, and a session sees other sessions' commits until its first change.

#include "dberror.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QTest>

namespace {

// The tests expect this table to start empty for each data row: the first count in
// readsSeeOtherCommitsUntilFirstChange compares with 0.
const char insertDept[] = "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                          "values (:TDID, :TDNAME)";
const char countDepts[] = "select count(*) as CNT from ZEM_DEVELOPER.INVENT_DEPTS@PROD";

// Runs the insert through execute, not open, since it returns no rows; the name is built from the
// id, so rows with different ids never share a name. Id 1 is also the row the duplicate-key
// failure collides with.
void insertDeptOn(TOraSession &session, int id)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(insertDept));
    query.setParamAsInteger(QStringLiteral("TDID"), id);
    query.setParamAsString(QStringLiteral("TDNAME"), QStringLiteral("ОТДЕЛ %1").arg(id));
    query.execute();
}

// Reads CNT from the first row of the count; which rows it sees depends on the session passed in,
// which is how the tests observe one session's commits from another.
qint64 countOn(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QLatin1String(countDepts));
    query.open();
    return query.fieldAsInteger(QStringLiteral("CNT"));
}

// Reads one integer column from a single-row select; the sequence test passes a NextVal select and
// the alias it names.
qint64 drawOn(TOraSession &session, const QString &sql, const QString &column)
{
    TOraQuery query(&session);
    query.setSql(sql);
    query.open();
    return query.fieldAsInteger(column);
}

} // namespace

class tst_DialectTraits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedStatementIsUndoneAlone_data();
    void failedStatementIsUndoneAlone();
    void sequenceNumberOutlivesRollback_data();
    void sequenceNumberOutlivesRollback();
    void readsSeeOtherCommitsUntilFirstChange_data() { addBackendRows(); }
    void readsSeeOtherCommitsUntilFirstChange();
};

// One row per backend and failure, named "backend: failure"; with 2 backends the 3 failures give 6
// rows.
void tst_DialectTraits::failedStatementIsUndoneAlone_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("failing");
    const QList<std::pair<const char *, const char *>> failures = {
        {"duplicate key", "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                          "values (1, 'ДУБЛЬ')"},
        {"unknown column", "update ZEM_DEVELOPER.INVENT_DEPTS@PROD set NO_SUCH_COLUMN = 1"},
        {"unknown table", "select count(*) as CNT from ZEM_DEVELOPER.NO_SUCH_TABLE@PROD"},
    };
    for (const QString &backend : testBackends()) {
        for (const auto &[name, sql] : failures)
            QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name)))
                << backend << QString::fromUtf8(sql);
    }
}

// Trace: insert 1 opens the transaction, the failing statement throws, the transaction stays open,
// insert 2 succeeds, and a count of 2 shows row 1 survived the failure.
void tst_DialectTraits::failedStatementIsUndoneAlone()
{
    QFETCH(QString, backend);
    QFETCH(QString, failing);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    try {
        insertDeptOn(*session, 1);
        QVERIFY(session->inTransaction());
        bool failed = false;
        // Only the failing statement is caught here; any other DbError reaches the outer catch and
        // fails the row with the server's text.
        try {
            TOraQuery query(session.get());
            // Each failing text runs through open, even the insert and the update that return no
            // rows.
            query.setSql(failing);
            query.open();
        } catch (const DbError &error) {
            // An error without the server's text counts as not failed, so the check below also
            // requires the message to be carried.
            failed = !error.serverText().isEmpty();
        }
        QVERIFY2(failed, "the failing statement did not fail with the server's text");
        QVERIFY(session->inTransaction());
        insertDeptOn(*session, 2);
        QCOMPARE(countOn(*session), 2);
        session->commit();

        // A new session sees only committed rows, so 2 here shows the commit covered row 1 as well
        // as row 2.
        auto other = reg.openSession();
        QCOMPARE(countOn(*other), 2);
    } catch (const DbError &error) {
        QFAIL(qPrintable(error.serverText() + QLatin1String("\n") + error.statement()));
    }
}

void tst_DialectTraits::sequenceNumberOutlivesRollback_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");
    const QList<std::pair<const char *, const char *>> sequences = {
        {"select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual", "ARMID"},
        {"select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual", "DEVID"},
        {"SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL", "SHIPID"},
    };
    for (const QString &backend : testBackends()) {
        for (const auto &[sql, column] : sequences)
            QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(column)))
                << backend << QString::fromUtf8(sql) << QString::fromUtf8(column);
    }
}

void tst_DialectTraits::sequenceNumberOutlivesRollback()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(QString, column);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    auto other = reg.openSession();
    try {
        // As the workstation editor does: a change opens the transaction,
        // then a number is drawn inside it.
        insertDeptOn(*session, 1);
        // The number is drawn after the insert, so it belongs to the transaction that is rolled
        // back below.
        const qint64 drawn = drawOn(*session, sql, column);
        // Another user draws while this transaction holds its locks.
        const qint64 otherDrawn = drawOn(*other, sql, column);
        // Distinct numbers are required even though the first session holds an open transaction at
        // this point.
        QVERIFY2(otherDrawn != drawn, "two sessions were given the same number");
        session->rollback();
        // 0 shows the rollback removed the insert while the drawn numbers remain used.
        QCOMPARE(countOn(*session), 0);
        const qint64 after = drawOn(*session, sql, column);
        // E.g. drawn 10, other 11, after 12 passes; had the rollback given 10 back, after could be
        // 10 and the check fails. The check assumes the sequences count upward.
        QVERIFY2(after > drawn && after > otherDrawn,
                 qPrintable(QStringLiteral("drawn %1 and %2, after the rollback %3")
                                .arg(drawn)
                                .arg(otherDrawn)
                                .arg(after)));
    } catch (const DbError &error) {
        QFAIL(qPrintable(error.serverText() + QLatin1String("\n") + error.statement()));
    }
}

void tst_DialectTraits::readsSeeOtherCommitsUntilFirstChange()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto reader = reg.openSession();
    auto writer = reg.openSession();
    try {
        // The reader's first select is a read only, so the check below expects no transaction to
        // have begun.
        QCOMPARE(countOn(*reader), 0);
        QVERIFY(!reader->inTransaction());
        insertDeptOn(*writer, 1);
        writer->commit();
        // No transaction was begun by the read: the commit is seen.
        QCOMPARE(countOn(*reader), 1);

        // This first change opens the reader's transaction; its own uncommitted row makes the
        // count 2.
        insertDeptOn(*reader, 2);
        QVERIFY(reader->inTransaction());
        QCOMPARE(countOn(*reader), 2);
        reader->rollback();
        QVERIFY(!reader->inTransaction());
        // The rollback drops row 2, leaving only the writer's committed row 1.
        QCOMPARE(countOn(*reader), 1);

        // And again after the rollback.
        insertDeptOn(*writer, 3);
        writer->commit();
        // 2 counts rows 1 and 3, so the reader sees new commits again once its transaction has
        // ended.
        QCOMPARE(countOn(*reader), 2);
    } catch (const DbError &error) {
        QFAIL(qPrintable(error.serverText() + QLatin1String("\n") + error.statement()));
    }
}

QTEST_GUILESS_MAIN(tst_DialectTraits)
#include "tst_dialecttraits.moc"
