/*
 * Tests RegisterProvisioner on each configured backend. init must make an empty register, creating
 * its folder when needed, and must refuse an existing register unless forced, in which case it
 * replaces it. On PostgreSQL, init must refuse a server whose LC_CTYPE is C or POSIX. The fill
 * tests write the demo register or a generated one through an open session, then check its links,
 * its sequences and that a second fill is refused. textWidths stores each ColumnLimits width at
 * full length and one character over on every backend within one test row, so the refusal messages
 * can be compared across backends.
 */
#include "columnlimits.h"
#include "dberror.h"
#include "registerprovisioner.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens the query and returns the first column of its first row as a 64-bit integer. On a NextVal
// statement this draws a number, so each call moves that sequence on by one.
qint64 scalar(TOraSession &session, const QString &sql)
{
    TOraQuery query(&session);
    query.setSql(sql);
    query.open();
    return query.fieldValue(0).toLongLong();
}

// One statement per sequence, each returning its next value. The order is relied on: the fill test
// pairs index 0 with INVENT_ARMS, 1 with INVENT_DEVREESTR and 2 with INVENT_SHIPS.
const char *const sequenceStatements[] = {
    "select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual",
    "select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual",
    "SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL",
};

} // namespace

class tst_RegisterProvisioner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initMakesEmptyRegister_data() { addBackendRows(); }
    void initMakesEmptyRegister();
    void initCreatesMissingFolder();
    void existingRegister_data();
    void existingRegister();
    void serverCtype_data();
    void serverCtype();
    void fill_data();
    void fill();
    void textWidths_data();
    void textWidths();
};

void tst_RegisterProvisioner::initMakesEmptyRegister()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    // isEmpty is checked before anything is written, since the inserts below make the register
    // non-empty.
    QVERIFY(RegisterProvisioner::isEmpty(*session));
    // Every sequence starts at 1.
    for (const char *statement : sequenceStatements)
        QCOMPARE(scalar(*session, QLatin1String(statement)), 1);
    // The widest texts the editors let through fit.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                            "values (1, '%1')")
                 .arg(QString(150, QChar(0x0416))));
    // Puts 15 letters in each of the three name columns and 6 in ROOM; a refused text would make
    // exec throw.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD "
                            "(ARMID, OWNFAM, OWNNAM, OWNFAT, ROOM) values (1, '%1', '%1', '%1', "
                            "'%2')")
                 .arg(QString(15, QChar(0x0429)), QString(6, QChar(0x042F))));
    // length() counts characters, so a match shows that all 15 letters of OWNFAT were kept, not
    // cut short.
    QCOMPARE(scalar(*session, QStringLiteral("select count(*) from ZEM_DEVELOPER.INVENT_ARMS@PROD "
                                             "where length(OWNFAT) = 15")),
             1);
}

void tst_RegisterProvisioner::initCreatesMissingFolder()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    ConnectionSettings settings;
    // The folder a/b does not exist under the fresh temporary folder, so init has to create both
    // levels before isEmpty can open the register there.
    settings.url = QStringLiteral("sqlite:") + parent.filePath(QStringLiteral("a/b"));
    RegisterProvisioner::init(settings);
    TOraSession session;
    session.setSettings(settings);
    QVERIFY(RegisterProvisioner::isEmpty(session));
}

void tst_RegisterProvisioner::existingRegister_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("force");
    for (const QString &backend : testBackends()) {
        // Each backend gets two rows: without force init must throw, with force it must replace
        // the register.
        QTest::newRow(qPrintable(backend + ": refused")) << backend << false;
        QTest::newRow(qPrintable(backend + ": forced")) << backend << true;
    }
}

void tst_RegisterProvisioner::existingRegister()
{
    QFETCH(QString, backend);
    QFETCH(bool, force);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // An operator row, plus one workstation number drawn below, make the register non-empty and
    // leave that sequence with its first number used, so the later draw shows whether it was
    // reset.
    reg.exec(QStringLiteral("insert into OPER@PROD (OPER_ID, NAME, PWD) values (7, 'X', 'Y')"));
    {
        // The session lives only in this block, so it is closed before init touches the register.
        auto session = reg.openSession();
        scalar(*session, QLatin1String(sequenceStatements[0]));
    }

    bool refused = false;
    try {
        // A refusal arrives as a DbError whose server text must mention --force; without force one
        // is required, with force none may occur.
        RegisterProvisioner::init(reg.settings(), force);
    } catch (const DbError &e) {
        refused = true;
        QVERIFY2(e.serverText().contains(QLatin1String("--force")), qPrintable(e.serverText()));
    }
    QCOMPARE(refused, !force);

    auto session = reg.openSession();
    // Forced: OPER is emptied and the sequence restarts, giving 1. Refused: the row stays and the
    // sequence gives 2, since its first number was drawn above.
    QCOMPARE(scalar(*session, QStringLiteral("select count(*) from OPER@PROD")), force ? 0 : 1);
    // A replaced register draws its numbers from 1 again.
    QCOMPARE(scalar(*session, QLatin1String(sequenceStatements[0])), force ? 1 : 2);
}

void tst_RegisterProvisioner::serverCtype_data()
{
    QTest::addColumn<QString>("ctype");
    QTest::addColumn<bool>("accepted");
    // Only the UTF-8 ctype is accepted; plain C and POSIX must be refused.
    QTest::newRow("C.UTF-8") << QStringLiteral("C.UTF-8") << true;
    QTest::newRow("C") << QStringLiteral("C") << false;
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << false;
}

void tst_RegisterProvisioner::serverCtype()
{
    // Runs only when a PostgreSQL server is configured, since it creates databases with a chosen
    // ctype.
    if (!postgresConfigured())
        QSKIP(postgresNotConfigured);
    QFETCH(QString, ctype);
    QFETCH(bool, accepted);
    QString error;
    // createDatabase reports failure through error and returns the new database's URL.
    const QString url = TestRegister::createDatabase(ctype, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ConnectionSettings settings;
    settings.url = url;
    QString refusal;
    try {
        RegisterProvisioner::init(settings);
    } catch (const DbError &e) {
        refusal = e.serverText();
    }
    // The database is dropped before any check, because a failing QCOMPARE returns from the test
    // and would otherwise leave the database behind.
    TestRegister::dropDatabase(url);
    QCOMPARE(refusal.isEmpty(), accepted);
    if (!accepted)
        QVERIFY2(refusal.contains(QLatin1String("LC_CTYPE")), qPrintable(refusal));
}

void tst_RegisterProvisioner::fill_data()
{
    addBackendColumn();
    QTest::addColumn<int>("generated"); // 0: the demo register
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": demo")) << backend << 0;
        // The generated row asks for 1000 workstations, and fill checks that exactly that many
        // INVENT_ARMS rows result.
        QTest::newRow(qPrintable(backend + ": generated")) << backend << 1000;
    }
}

void tst_RegisterProvisioner::fill()
{
    QFETCH(QString, backend);
    QFETCH(int, generated);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    if (generated)
        RegisterProvisioner::fillGenerated(*session, generated);
    else
        RegisterProvisioner::fillDemo(*session);
    // Either fill must commit its own work, leaving no open transaction on the caller's session.
    QVERIFY(!session->inTransaction());

    // Prefixes select count(*) from, so the argument can be a table, a join with a WHERE clause,
    // or a derived table.
    auto count = [&](const QString &where) {
        return scalar(*session, QStringLiteral("select count(*) from %1").arg(where));
    };
    const qint64 arms = count(QStringLiteral("ZEM_DEVELOPER.INVENT_ARMS@PROD"));
    // The demo register has no fixed size here, only a floor of 200 workstations.
    if (generated)
        QCOMPARE(arms, generated);
    else
        QVERIFY(arms >= 200);
    // Every workstation stands in a department of the register, with a user.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_ARMS@PROD A JOIN "
                                  "ZEM_DEVELOPER.INVENT_DEPTS@PROD D ON A.TERDEPT = D.DEPT_ID "
                                  "WHERE A.OWNFAM IS NOT NULL AND A.ROOM IS NOT NULL")),
             arms);
    // All four kinds of device, each linked to a workstation.
    QCOMPARE(count(QStringLiteral("(SELECT DISTINCT DEVTYPE FROM "
                                  "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD) X")),
             4);
    // Counts devices with no INVENT_ARMDEVS link; any such device fails the test.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D WHERE NOT EXISTS "
                                  "(SELECT 1 FROM ZEM_DEVELOPER.INVENT_ARMDEVS@PROD L "
                                  "WHERE L.DEVID = D.DEVID)")),
             0);
    // System units name an existing configuration, named or their own.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D WHERE D.DEVTYPE = 1 "
                                  "AND NOT EXISTS (SELECT 1 FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD "
                                  "S WHERE S.SHIPID = D.SHIPID)")),
             0);
    // A configuration named with the AUTOSB$DEVID prefix must carry its own device's key: device
    // 42 may only point at AUTOSB$DEVID42. The next check makes sure such configurations exist at
    // all.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D JOIN "
                                  "ZEM_DEVELOPER.INVENT_SHIPS@PROD S ON S.SHIPID = D.SHIPID "
                                  "WHERE S.NAME LIKE 'AUTOSB$DEVID%' AND "
                                  "S.NAME <> 'AUTOSB$DEVID' || TO_CHAR(D.DEVID)")),
             0);
    QVERIFY(count(QStringLiteral("ZEM_DEVELOPER.INVENT_SHIPS@PROD "
                                 "WHERE NAME LIKE 'AUTOSB$DEVID%'")) > 0);
    // At least one link must have UTLFLAG set, and some INVENT_DATES row must match a device's
    // INVNUM, so neither part of the fill is left empty.
    QVERIFY(count(QStringLiteral("ZEM_DEVELOPER.INVENT_ARMDEVS@PROD WHERE UTLFLAG = 1")) > 0);
    QVERIFY(count(QStringLiteral("ZEM_DEVELOPER.INVENT_DATES@PROD T JOIN "
                                 "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D ON D.INVNUM = T.INUM")) >
            0);
    // The administrator alone has the full-access row.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_USPRIVS@PROD P JOIN OPER@PROD O ON "
                                  "O.OPER_ID = P.USERID WHERE P.ADMIN = 1 AND P.TERDEPT = 0 "
                                  "AND UPPER(O.NAME) = 'ADMIN'")),
             1);

    // New keys drawn afterwards do not collide with the rows written.
    const struct
    {
        // sequence is one of sequenceStatements; table ends with the key column, so appending >=
        // next gives a complete condition.
        const char *sequence;
        const char *table;
    } keys[] = {{sequenceStatements[0], "INVENT_ARMS@PROD WHERE ARMID"},
                {sequenceStatements[1], "INVENT_DEVREESTR@PROD WHERE DEVID"},
                {sequenceStatements[2], "INVENT_SHIPS@PROD WHERE SHIPID"}};
    for (const auto &key : keys) {
        // Drawing consumes a number, and no key already written may reach it: with ARMIDs up to
        // 1000, the draw must give at least 1001.
        const qint64 next = scalar(*session, QLatin1String(key.sequence));
        QCOMPARE(
            count(QStringLiteral("ZEM_DEVELOPER.%1 >= %2").arg(QLatin1String(key.table)).arg(next)),
            0);
    }

    // A second fill is refused and leaves the register as it was.
    QVERIFY_THROWS_EXCEPTION(DbError, RegisterProvisioner::fillDemo(*session));
    // The refused second fill leaves the workstation count as it was after the first fill.
    QCOMPARE(count(QStringLiteral("ZEM_DEVELOPER.INVENT_ARMS@PROD")), arms);
}

void tst_RegisterProvisioner::textWidths_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    // One row per ColumnLimits entry, named TABLE.COLUMN.
    for (const ColumnLimit &limit : ColumnLimits::all) {
        QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(limit.table, limit.column)))
            << QString::fromLatin1(limit.table) << QString::fromLatin1(limit.column)
            << limit.length;
    }
}

void tst_RegisterProvisioner::textWidths()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, length);
    // The key column where the table has one: a row needs it on PostgreSQL.
    static const QHash<QString, QString> keys{{"INVENT_DEPTS", "DEPT_ID"},
                                              {"INVENT_ARMS", "ARMID"},
                                              {"INVENT_SHIPS", "SHIPID"},
                                              {"INVENT_DEVREESTR", "DEVID"},
                                              {"OPER", "OPER_ID"}};
    // OPER is addressed without the ZEM_DEVELOPER schema prefix, as in the other statements of
    // these tests.
    const QString schema =
        table == QLatin1String("OPER") ? QString() : QStringLiteral("ZEM_DEVELOPER.");
    // Tables listed in keys get their key bound as :K beside the text; the others take the text
    // alone.
    const QString insert =
        keys.contains(table)
            ? QStringLiteral("insert into %1%2@PROD (%3, %4) values (:K, :V)")
                  .arg(schema, table, keys.value(table), column)
            : QStringLiteral("insert into %1%2@PROD (%3) values (:V)").arg(schema, table, column);

    QStringList messages;
    // Every backend runs inside one data row, so their refusal messages can be compared at the
    // end.
    for (const QString &backend : testBackends()) {
        TestRegister reg(backend);
        REQUIRE_REGISTER(reg);
        auto session = reg.openSession();
        auto write = [&](qint64 id, const QString &text) {
            TOraQuery query(session.get());
            query.setSql(insert);
            if (keys.contains(table))
                query.setParamAsInteger(QStringLiteral("K"), id);
            query.setParamAsString(QStringLiteral("V"), text);
            query.execute();
        };
        // Cyrillic letters: a limit counted in bytes would refuse the full width.
        const QString full(length, QChar(0x0416));
        // The full width must be stored. Key 2 for the longer text keeps its refusal from being a
        // duplicate-key error.
        write(1, full);
        try {
            write(2, full + QLatin1Char('Z'));
            QFAIL(qPrintable(backend + ": a text one character too long was stored"));
        } catch (const DbError &error) {
            messages << error.serverText();
        }
        // The commit keeps the first row. The read then finds exactly that row, showing that the
        // refused insert left nothing behind.
        session->commit();
        TOraQuery read(session.get());
        read.setSql(QStringLiteral("select %1 V from %2%3@PROD").arg(column, schema, table));
        read.setFetchAll(true);
        read.open();
        QCOMPARE(read.recordCount(), 1);
        QCOMPARE(read.fieldAsString(QStringLiteral("V")), full);
    }
    // The first message must name the column and its limit, and every backend must give that same
    // text.
    QVERIFY2(messages.first().contains(column) &&
                 messages.first().contains(QString::number(length)),
             qPrintable(messages.first()));
    for (const QString &message : messages)
        QCOMPARE(message, messages.first());
}

QTEST_GUILESS_MAIN(tst_RegisterProvisioner)
#include "tst_registerprovisioner.moc"
