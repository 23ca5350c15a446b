#include "dberror.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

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

private:
    std::unique_ptr<TestRegister> m_register;
    std::unique_ptr<TOraSession> m_session;
};

void tst_SqliteEngine::initTestCase()
{
    m_register = std::make_unique<TestRegister>(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(*m_register);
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

QTEST_GUILESS_MAIN(tst_SqliteEngine)
#include "tst_sqliteengine.moc"
