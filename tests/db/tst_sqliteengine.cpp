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
    QVERIFY2(m_register->isValid(), qPrintable(m_register->error()));
    m_session = m_register->openSession();
}

void tst_SqliteEngine::caseOfLetters_data()
{
    QTest::addColumn<QString>("text");
    QString cyrillic;
    for (char16_t c = 0x400; c <= 0x45F; ++c)
        cyrillic += QChar(c);
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii += QChar(c);
    QTest::newRow("basic Cyrillic block") << cyrillic;
    QTest::newRow("printable ASCII") << ascii;
    QTest::newRow("mixed with a number sign") << QStringLiteral("Филиал №1 в г. Твери (ёлка)");
    QTest::newRow("beyond the basic block") << QStringLiteral("ѣѢ ґҐ straße ÀÉ");
    QTest::newRow("a lone continuation byte's neighbour") << QStringLiteral("ъЪ ьЬ");
}

void tst_SqliteEngine::caseOfLetters()
{
    QFETCH(QString, text);
    TOraQuery query(m_session.get());
    query.setSql(QStringLiteral("select UPPER(:T) AS UP, LOWER(:T) AS LO from dual"));
    query.setParamAsString(QStringLiteral("T"), text);
    query.open();
    QCOMPARE(query.fieldAsString(QStringLiteral("UP")), text.toUpper());
    QCOMPARE(query.fieldAsString(QStringLiteral("LO")), text.toLower());
}

QTEST_GUILESS_MAIN(tst_SqliteEngine)
#include "tst_sqliteengine.moc"
