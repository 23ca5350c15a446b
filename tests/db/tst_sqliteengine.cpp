#include "dberror.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QSet>
#include <QTest>

// SQLite's own UPPER and LOWER know ASCII only; the register's connections
// change the case of every letter as Oracle does.
class tst_SqliteEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void caseOfLetters_data();
    void caseOfLetters();
    void bulkWriteSequenceBlocks();

private:
    std::unique_ptr<TestRegister> m_register;
    std::unique_ptr<TOraSession> m_session;
};

void tst_SqliteEngine::initTestCase()
{
    m_register = std::make_unique<TestRegister>(QStringLiteral("sqlite"));
    QVERIFY2(m_register->isValid(), qPrintable(m_register->error()));
    m_session = m_register->openSession();
}

void tst_SqliteEngine::caseOfLetters_data()
{
    // The expected texts are Unicode's case mappings written out, not Qt's
    // own conversion, which the engine falls back on.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QString cyrillic, cyrillicUpper, cyrillicLower;
    for (char16_t c = 0x400; c <= 0x45F; ++c) {
        cyrillic += QChar(c);
        // Ѐ..Џ and А..Я are capitals; а..я lie 0x20 above them, ѐ..џ 0x50.
        cyrillicUpper += QChar(c >= 0x450 ? c - 0x50 : c >= 0x430 ? c - 0x20 : c);
        cyrillicLower += QChar(c < 0x410 ? c + 0x50 : c < 0x430 ? c + 0x20 : c);
    }
    QString ascii, asciiUpper, asciiLower;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        ascii += QChar(c);
        asciiUpper += QChar(c >= 'a' && c <= 'z' ? c - 32 : c);
        asciiLower += QChar(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    QTest::newRow("basic Cyrillic block") << cyrillic << cyrillicUpper << cyrillicLower;
    QTest::newRow("printable ASCII") << ascii << asciiUpper << asciiLower;
    QTest::newRow("mixed with a number sign") << QStringLiteral("Филиал №1 в г. Твери (ёлка)")
                                              << QStringLiteral("ФИЛИАЛ №1 В Г. ТВЕРИ (ЁЛКА)")
                                              << QStringLiteral("филиал №1 в г. твери (ёлка)");
    // ß has no capital of one letter: Unicode's SpecialCasing gives "SS".
    QTest::newRow("beyond the basic block")
        << QStringLiteral("ѣѢ ґҐ straße ÀÉ") << QStringLiteral("ѢѢ ҐҐ STRASSE ÀÉ")
        << QStringLiteral("ѣѣ ґґ straße àé");
    QTest::newRow("a lone continuation byte's neighbour")
        << QStringLiteral("ъЪ ьЬ") << QStringLiteral("ЪЪ ЬЬ") << QStringLiteral("ъъ ьь");
}

void tst_SqliteEngine::caseOfLetters()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    TOraQuery query(m_session.get());
    query.setSql(QStringLiteral("select UPPER(:T) AS UP, LOWER(:T) AS LO from dual"));
    query.setParamAsString(QStringLiteral("T"), text);
    query.open();
    QCOMPARE(query.fieldAsString(QStringLiteral("UP")), upper);
    QCOMPARE(query.fieldAsString(QStringLiteral("LO")), lower);
}

namespace {

qint64 drawDevice(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual"));
    query.open();
    return query.fieldAsInteger(QStringLiteral("DEVID"));
}

} // namespace

// A bulk write reserves numbers in blocks: two sessions drawing at once
// still never share a number, each goes only upwards, a rollback gives
// nothing back, and after the write (or a restart) drawing goes on above
// everything handed out.
void tst_SqliteEngine::bulkWriteSequenceBlocks()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    auto first = reg.openSession();
    auto second = reg.openSession();
    QSet<qint64> drawn;
    qint64 highest = drawDevice(*first);
    drawn.insert(highest);
    {
        const BulkWriteScope firstBulk(*first);
        const BulkWriteScope secondBulk(*second);
        qint64 lastOfFirst = 0;
        qint64 lastOfSecond = 0;
        for (int i = 0; i < 250; ++i) {
            const qint64 a = drawDevice(*first);
            const qint64 b = drawDevice(*second);
            QVERIFY2(a > lastOfFirst && b > lastOfSecond, "a session's numbers went down");
            QVERIFY2(!drawn.contains(a) && a != b && !drawn.contains(b), "a number came twice");
            drawn << a << b;
            lastOfFirst = a;
            lastOfSecond = b;
            highest = qMax(highest, qMax(a, b));
            if (i == 100) {
                // A number drawn inside a rolled back transaction stays drawn.
                TOraQuery insert(first.get());
                insert.setSql(QStringLiteral(
                    "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) "
                    "values (1, 'X')"));
                insert.execute();
                const qint64 inside = drawDevice(*first);
                first->rollback();
                QVERIFY(!drawn.contains(inside));
                drawn << inside;
                lastOfFirst = inside;
                highest = qMax(highest, inside);
            }
        }
    }
    QVERIFY(drawDevice(*first) > highest);
    second->disconnectFromDatabase();
    QVERIFY(drawDevice(*second) > highest);
}

QTEST_GUILESS_MAIN(tst_SqliteEngine)
#include "tst_sqliteengine.moc"
