#include "dberror.h"
#include "registersnapshots.h"
#include "sqliteengine.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

namespace {

// The POSIX locks this process holds on a file, as the kernel lists them
// (SQLite's locks on a database file and its shared-memory file).
int locksHeldOn(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; the device in hex.
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(info.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    int held = 0;
    const QString pid = QString::number(::getpid());
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList fields =
            QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 6 && fields.at(1) == QLatin1String("POSIX") && fields.at(4) == pid &&
            fields.at(5) == file)
            ++held;
    }
    return held;
}

using RegisterVisit = std::function<void(const TestRegister &)>;

} // namespace
Q_DECLARE_METATYPE(RegisterVisit)

// SQLite's own UPPER and LOWER know ASCII only; the register's connections
// change the case of every letter as Oracle does.
class tst_SqliteEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void caseOfLetters_data();
    void caseOfLetters();
    void otherSessionsKeepLocks_data();
    void otherSessionsKeepLocks();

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

void tst_SqliteEngine::otherSessionsKeepLocks_data()
{
    QTest::addColumn<RegisterVisit>("visit");
    QTest::newRow("a second session connects and goes")
        << RegisterVisit([](const TestRegister &reg) {
               auto other = reg.openSession();
               other->connectToDatabase();
               other->disconnectFromDatabase();
           });
    QTest::newRow("a snapshot is taken") << RegisterVisit([](const TestRegister &reg) {
        RegisterSnapshots(reg.settings()).take(QStringLiteral("manual"));
    });
}

// Closing any descriptor of a file drops every POSIX lock the process holds
// on it: nothing may open the register's files beside SQLite's own
// connections while one of them is open.
void tst_SqliteEngine::otherSessionsKeepLocks()
{
    QFETCH(RegisterVisit, visit);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    auto session = reg.openSession();
    // A read keeps the register's snapshot open: SQLite holds its locks.
    TOraQuery list(session.get());
    list.setSql(QStringLiteral("select ARMID from ZEM_DEVELOPER.INVENT_ARMS@PROD"));
    list.open();
    const QString folder = reg.settings().sqliteFolder();
    QStringList files;
    for (const char *name : {SqliteEngine::primaryFileName, SqliteEngine::registerFileName,
                             SqliteEngine::sequencesFileName}) {
        files << QDir(folder).filePath(QLatin1String(name));
        files << files.last() + QLatin1String("-shm");
    }
    QList<int> before;
    for (const QString &file : files)
        before << locksHeldOn(file);
    QVERIFY2(before.at(3) > 0, "the register's shared memory is locked while the session reads");

    visit(reg);

    for (qsizetype i = 0; i < files.size(); ++i)
        QVERIFY2(locksHeldOn(files.at(i)) >= before.at(i),
                 qPrintable(QStringLiteral("%1: %2 locks before, %3 after")
                                .arg(files.at(i))
                                .arg(before.at(i))
                                .arg(locksHeldOn(files.at(i)))));
}

QTEST_GUILESS_MAIN(tst_SqliteEngine)
#include "tst_sqliteengine.moc"
