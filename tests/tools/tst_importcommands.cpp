/*
 * Runs zivede-admin's import-check, import-load, install-dates and snapshot commands as a child
 * process and checks their exit codes, messages, journals and effect on the register. initTestCase
 * writes three fixture workbooks once into m_fixtures. Each test uses copyOf to copy what it needs
 * into m_work, so the program can write into the copy without spoiling the fixture. Commands that
 * need a confirmation code get the placeholders "<today>" or "<yesterday>", which withCodes
 * replaces; a test skips when the date changes during the run. Results are read back with countOf,
 * snapshotNames and table dumps taken before and after.
 */
#include "bulkactionlock.h"
#include "cp1251.h"
#include "fixtureworkbook.h"
#include "registerdump.h"
#include "registerload.h"
#include "registersnapshots.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one finished run left behind. exitCode stays -1 when the process timed out or crashed, and
// err then holds the reason.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

qint64 countOf(const TestRegister &reg, const char *table)
{
    // Each count opens a fresh session, so it sees whatever the program has committed. The table
    // name is pasted into the SQL, so only the fixed names these tests use are passed.
    const auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    query.setSql(
        QStringLiteral("select count(*) N from ZEM_DEVELOPER.%1@PROD").arg(QLatin1String(table)));
    query.open();
    return query.fieldAsInteger(QStringLiteral("N"));
}

QString lastLine(const QString &text)
{
    // Trimming first drops the final newline, so the last element is the summary, such as "rows=3
    // good=2", rather than an empty string.
    return text.trimmed().split(QLatin1Char('\n')).last();
}

QString lineBeforeLast(const QString &text)
{
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    // Returns an empty string when the output has only one line, so a missing snapshot line fails
    // the comparison instead of reading out of range.
    return lines.size() > 1 ? lines.at(lines.size() - 2) : QString();
}

// The snapshots of the register, oldest first.
QStringList snapshotNames(const TestRegister &reg)
{
    QStringList names;
    for (const RegisterSnapshot &snapshot : RegisterSnapshots(reg.settings()).list())
        names << snapshot.name;
    return names;
}

// The program reads the computer's clock for the day whose code it asks
// for; a command that ran across midnight was given the day before's code,
// and what it answered says nothing.
const char dayChanged[] = "the day changed while zivede-admin ran";

// The arguments with "<today>" and "<yesterday>" replaced by the
// confirmation codes of day and of an earlier day whose code differs.
QStringList withCodes(QStringList arguments, const QDate &day)
{
    QDate yesterday = day.addDays(-1);
    // Walks back day by day until the code differs, because neighbouring days may share a code.
    // Without this, "<yesterday>" could produce a valid code and the refusal row would not be
    // tested.
    while (RegisterLoad::confirmationCode(yesterday) == RegisterLoad::confirmationCode(day))
        yesterday = yesterday.addDays(-1);
    arguments.replaceInStrings(QStringLiteral("<today>"), RegisterLoad::confirmationCode(day));
    arguments.replaceInStrings(QStringLiteral("<yesterday>"),
                               RegisterLoad::confirmationCode(yesterday));
    return arguments;
}

} // namespace

// The import's commands of zivede-admin, run as a program.
class tst_ImportCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkAndLoad_data() { addBackendRows(); }
    void checkAndLoad();
    void refusals_data();
    void refusals();
    void installDates_data() { addBackendRows(); }
    void installDates();
    void snapshotRefused_data();
    void snapshotRefused();
    void xlsCopyIsReplacedOnlyWhenAsked();
    void checkReadsNoRegister();
    void logsFolder_data();
    void logsFolder();
    void refusedWhileAnotherActionRuns_data();
    void refusedWhileAnotherActionRuns();

private:
    Outcome admin(const QStringList &arguments, const QString &workingFolder = {});
    QString copyOf(const QString &name);

    QTemporaryDir m_home;
    QTemporaryDir m_fixtures;
    QTemporaryDir m_work;
    QTemporaryDir m_logs;
};

void tst_ImportCommands::initTestCase()
{
    // A header and three data rows, of which the checks expect two to be good ("rows=3 good=2").
    // The third row has an empty first column.
    const FixtureRows rows = {
        fixtureHeader(),
        {"иванов", "петр", "", "склад", "1", "MON", "lg", "INV-1"},
        {"иванов", "петр", "", "склад", "1", "SB", "office", "INV-2", "2000", "512", "80"},
        {"", "петр", "", "склад", "1", "MON", "lg", "INV-3"},
    };
    QStringList refused = fixtureHeader();
    // The refused header is the normal header with its fourth and fifth columns swapped. The
    // program rejects it as a wrong file structure.
    refused.swapItemsAt(3, 4);
    // old.xls gets the same rows as arms.xlsx, so checking it gives the same counts.
    const QString error =
        makeFixtureWorkbooks(m_fixtures.path(), {{QStringLiteral("arms.xlsx"), rows},
                                                 {QStringLiteral("refused.xlsx"), {refused}},
                                                 {QStringLiteral("old.xls"), rows}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QString tst_ImportCommands::copyOf(const QString &name)
{
    const QString target = QDir(m_work.path()).filePath(name);
    // QFile::copy does not overwrite, so any earlier copy is removed first. The copy is made
    // owner-writable so that the program can write its marks into it.
    QFile::remove(target);
    QFile::copy(QDir(m_fixtures.path()).filePath(name), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

Outcome tst_ImportCommands::admin(const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    // An empty folder keeps the test's own working directory. xlsCopyIsReplacedOnlyWhenAsked
    // passes m_work here so it can name the workbook relatively.
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every per-user folder points inside m_home, and ZIVEDE_DB is dropped. Only the arguments
    // choose a register; the checkReadsNoRegister test relies on this to run with none configured.
    env.remove(QStringLiteral("ZIVEDE_DB"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZIVEDE_ADMIN_BINARY), arguments);
    Outcome outcome;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        outcome.err = QStringLiteral("zivede-admin did not finish: ") + process.errorString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

void tst_ImportCommands::checkAndLoad()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // A workstation that is in the register before the load. Afterwards INVENT_ARMS must hold
    // exactly one row.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const QString url = reg.settings().url;
    const QString file = copyOf(QStringLiteral("arms.xlsx"));

    // The check writes PreLoadCheck.log into the logs folder. Its last line reports how many rows
    // were read and how many are good.
    const Outcome check = admin({"import-check", file, "--db", url, "--logs", m_logs.path()});
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    QCOMPARE(lastLine(check.out), QStringLiteral("rows=3 good=2"));
    QVERIFY(QFile::exists(QDir(m_logs.path()).filePath(QStringLiteral("PreLoadCheck.log"))));

    // The day is read before the run and again after it. If midnight passed, the code sent
    // belonged to the wrong day, and the test skips rather than judge the answer.
    const QDate day = QDate::currentDate();
    const Outcome load = admin(withCodes(
        {"import-load", file, "--confirm", "<today>", "--db", url, "--logs", m_logs.path()}, day));
    if (QDate::currentDate() != day)
        QSKIP(dayChanged);
    QVERIFY2(load.exitCode == 0, qPrintable(load.err));
    QCOMPARE(lastLine(load.out), QStringLiteral("loaded=2 failed=0"));
    // The load takes exactly one snapshot before it writes, and names it on the line just before
    // its summary.
    QCOMPARE(snapshotNames(reg).size(), 1);
    QCOMPARE(lineBeforeLast(load.out), QStringLiteral("snapshot=") + snapshotNames(reg).first());
    QFile journal(QDir(m_logs.path()).filePath(QStringLiteral("ImportedGoodLog.log")));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // The good-rows journal is CP1251 text with Windows line ends, and it names the same snapshot.
    QVERIFY(fromCp1251(journal.readAll())
                .contains(QStringLiteral("Снимок реестра перед загрузкой: ") +
                          snapshotNames(reg).first() + QStringLiteral("\r\n")));
    // The two good rows end up as one workstation with two devices.
    QCOMPARE(countOf(reg, "INVENT_ARMS"), 1);
    QCOMPARE(countOf(reg, "INVENT_ARMDEVS"), 2);
}

void tst_ImportCommands::refusals_data()
{
    addBackendColumn();
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    for (const QString &backend : testBackends()) {
        // Each row's name is prefixed with its backend. The lambda returns the new row so that the
        // remaining columns can be streamed onto it.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QStringLiteral(": ") + QLatin1String(name)))
                   << backend;
        };
        row("check of a refused header")
            << QStringList{"import-check", "refused.xlsx"} << 1
            << QStringLiteral("Неверная структура файла. Файл отклонен.");
        // Exit code 2 is for a command line that lacks the workbook or --confirm. Exit code 1 is
        // for refusals after the line has been read.
        row("check without a file")
            << QStringList{"import-check"} << 2 << QStringLiteral("нужен файл книги");
        row("load without a code")
            << QStringList{"import-load", "arms.xlsx"} << 2 << QStringLiteral("--confirm");
        row("load with yesterday's code")
            << QStringList{"import-load", "arms.xlsx", "--confirm", "<yesterday>"} << 1
            << QStringLiteral("Неверный код подтверждения операции.");
        row("load of a refused header")
            << QStringList{"import-load", "refused.xlsx", "--confirm", "<today>"} << 1
            << QStringLiteral("Неверная структура файла. Файл отклонен.");
        // missing.xlsx is never copied into m_work, so the refusal must name the missing file.
        row("load of a missing file")
            << QStringList{"import-load", "missing.xlsx", "--confirm", "<today>"} << 1
            << QStringLiteral("missing.xlsx");
    }
}

void tst_ImportCommands::refusals()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    copyOf(QStringLiteral("arms.xlsx"));
    copyOf(QStringLiteral("refused.xlsx"));
    // Every row that has a second argument names a workbook, which is made absolute under m_work.
    // The row without a file has only one argument and is left as it is.
    if (arguments.size() > 1)
        arguments[1] = QDir(m_work.path()).filePath(arguments.at(1));

    const QDate day = QDate::currentDate();
    const Outcome outcome = admin(withCodes(
        arguments + QStringList{"--db", reg.settings().url, "--logs", m_logs.path()}, day));
    if (QDate::currentDate() != day)
        QSKIP(dayChanged);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // Whatever the refusal, the workstation inserted above is still the only one, so nothing was
    // loaded.
    QCOMPARE(countOf(reg, "INVENT_ARMS"), 1);
}

void tst_ImportCommands::installDates()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Two devices sit at workstation 1. Only A1 has an inventory number with an install date in
    // INVENT_DATES, hence "devices=2 matches=1" from --count.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) values "
             "(1, 2, 'A1')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE) values (2, 2)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, UTLFLAG) values "
             "(1, 1, 0)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, UTLFLAG) values "
             "(1, 2, 0)");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('A1', "
             "'2011-12-01 00:00:00')");
    const QString url = reg.settings().url;

    // --count takes no snapshot: the single snapshot found afterwards belongs to the apply run.
    const Outcome count = admin({"install-dates", "--count", "--db", url});
    QVERIFY2(count.exitCode == 0, qPrintable(count.err));
    QCOMPARE(lastLine(count.out), QStringLiteral("devices=2 matches=1"));
    const Outcome apply = admin({"install-dates", "--db", url});
    QVERIFY2(apply.exitCode == 0, qPrintable(apply.err));
    QCOMPARE(lastLine(apply.out), QStringLiteral("updated=2"));
    QCOMPARE(snapshotNames(reg).size(), 1);
    QCOMPARE(lineBeforeLast(apply.out), QStringLiteral("snapshot=") + snapshotNames(reg).first());

    // An accounting row without a date stops the action: nothing changes.
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) values "
             "(3, 2, 'NODATE')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM) values ('NODATE')");
    const Outcome refused = admin({"install-dates", "--db", url});
    // The refusal exits with 1 and names the inventory number whose row lacks a date.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QLatin1String("NODATE")), qPrintable(refused.err));
}

void tst_ImportCommands::snapshotRefused_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Each command has its own message for a snapshot that could not be made.
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": import-load"))
            << backend << QStringLiteral("import-load")
            << QStringLiteral("Снимок реестра не сделан, загрузка отменена, реестр не изменен.");
        QTest::newRow(qPrintable(backend + ": install-dates"))
            << backend << QStringLiteral("install-dates")
            << QStringLiteral("Снимок реестра не сделан, даты установки не изменены.");
    }
}

void tst_ImportCommands::snapshotRefused()
{
    QFETCH(QString, backend);
    QFETCH(QString, command);
    QFETCH(QString, message);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) values "
             "(1, 2, 'A1')");
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) "
             "values (900, 1, '2020-02-02 00:00:00', 0)");
    const auto session = reg.openSession();
    // The equipment tables are dumped before the run and compared after it. The session is
    // disconnected while the program runs.
    const TableDump before = dumpTables(*session, equipmentTables);
    session->disconnectFromDatabase();
    // The program gets this object's url instead of reg's. where() is the text the error must
    // quote.
    const UnwritableSnapshots unwritable(reg);
    QVERIFY(unwritable.isValid());

    QStringList arguments{command};
    // install-dates needs nothing more. import-load also needs a workbook, today's code and a logs
    // folder.
    if (command == QLatin1String("import-load"))
        arguments << copyOf(QStringLiteral("arms.xlsx")) << "--confirm"
                  << "<today>"
                  << "--logs" << m_logs.path();
    const QDate day = QDate::currentDate();
    const Outcome outcome =
        admin(withCodes(arguments + QStringList{"--db", unwritable.settings().url}, day));
    if (QDate::currentDate() != day)
        QSKIP(dayChanged);
    QCOMPARE(outcome.exitCode, 1);
    // The message must end a line. No snapshot line may appear on standard output, and the tables
    // must be unchanged.
    QVERIFY2(outcome.err.contains(message + QLatin1Char('\n')), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(unwritable.where()), qPrintable(outcome.err));
    QVERIFY2(!outcome.out.contains(QLatin1String("snapshot=")), qPrintable(outcome.out));
    QCOMPARE(dumpTables(*session, equipmentTables), before);
}

void tst_ImportCommands::xlsCopyIsReplacedOnlyWhenAsked()
{
    // An .xls workbook is checked through an .xlsx copy beside it. When a file of that name
    // already exists, the check refuses unless --replace is given.
    const QString xls = copyOf(QStringLiteral("old.xls"));
    const QString copy = QDir(m_work.path()).filePath(QStringLiteral("old.xlsx"));
    QFile::remove(copy);
    {
        // A file of the user's own already sits where the copy would go.
        QFile mine(copy);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("a file of the user's own");
    }
    const QString journal = QDir(m_logs.path()).filePath(QStringLiteral("PreLoadCheck.log"));
    QFile::remove(journal);

    // Named relative to the working folder: the journal gives the full path.
    const Outcome refused =
        admin({"import-check", "old.xls", "--logs", m_logs.path()}, m_work.path());
    // The refusal names the copy's full native path and --replace. It leaves that file byte for
    // byte as it was and writes no journal.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QDir::toNativeSeparators(copy)), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QLatin1String("--replace")), qPrintable(refused.err));
    QFile mine(copy);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("a file of the user's own"));
    mine.close();
    QVERIFY(!QFile::exists(journal));

    // With --replace the copy is overwritten and checked as usual, and the output names where the
    // check marks were written.
    const Outcome replaced =
        admin({"import-check", "old.xls", "--replace", "--logs", m_logs.path()}, m_work.path());
    QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
    QCOMPARE(lastLine(replaced.out), QStringLiteral("rows=3 good=2"));
    QVERIFY2(replaced.out.contains(QStringLiteral("Отметки проверки записаны в копию книги: ") +
                                   QDir::toNativeSeparators(copy)),
             qPrintable(replaced.out));
    QFile log(journal);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = fromCp1251(log.readAll());
    // Although the argument was relative, the journal gives the original .xls by its full native
    // path, on the line after the start message.
    QVERIFY2(written.contains(QStringLiteral("Запущена проверка файла\r\n") +
                              QDir::toNativeSeparators(xls) + QStringLiteral("\r\n")),
             qPrintable(written));
    QVERIFY2(written.contains(QDir::toNativeSeparators(copy)), qPrintable(written));
}

void tst_ImportCommands::checkReadsNoRegister()
{
    const QString file = copyOf(QStringLiteral("arms.xlsx"));
    // A register that is not there, and none configured at all.
    for (const QStringList &where :
         {QStringList{"--db", "sqlite:" + m_work.filePath(QStringLiteral("no/such/register"))},
          QStringList{}}) {
        const Outcome check =
            admin(QStringList{"import-check", file, "--logs", m_logs.path()} + where);
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QCOMPARE(lastLine(check.out), QStringLiteral("rows=3 good=2"));
    }
    // The path of the register that does not exist is not created.
    QVERIFY(!QFileInfo::exists(m_work.filePath(QStringLiteral("no"))));
}

void tst_ImportCommands::logsFolder_data()
{
    QTest::addColumn<QString>("folder");  // under a fresh temporary folder
    QTest::addColumn<QString>("refusal"); // empty: made and written
    QTest::newRow("missing, made") << "new/journals" << QString();
    QTest::newRow("under a file") << "file/journals"
                                  << QStringLiteral("на этом пути уже есть файл");
}

void tst_ImportCommands::logsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    // base holds a plain file named "file", so "file/journals" cannot be made, while
    // "new/journals" is made with its parent.
    QTemporaryDir base;
    {
        QFile file(base.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString logs = base.filePath(folder);

    const Outcome check =
        admin({"import-check", copyOf(QStringLiteral("arms.xlsx")), "--logs", logs});
    if (refusal.isEmpty()) {
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY(QFile::exists(QDir(logs).filePath(QStringLiteral("PreLoadCheck.log"))));
        return;
    }
    QCOMPARE(check.exitCode, 1);
    // err must begin with the quoted folder followed by the reason.
    QVERIFY2(check.err.startsWith(QStringLiteral("Папка журналов \"%1\" не создана: %2")
                                      .arg(QDir::toNativeSeparators(logs), refusal)),
             qPrintable(check.err));
}

void tst_ImportCommands::refusedWhileAnotherActionRuns_data()
{
    addBackendColumn();
    QTest::addColumn<QStringList>("command");
    for (const QString &backend : testBackends()) {
        // Every bulk command must meet the same refusal.
        QTest::newRow(qPrintable(backend + ": import-load"))
            << backend << QStringList{"import-load"};
        QTest::newRow(qPrintable(backend + ": install-dates"))
            << backend << QStringList{"install-dates"};
        QTest::newRow(qPrintable(backend + ": snapshot take"))
            << backend << QStringList{"snapshot", "take"};
    }
}

// A load running in another program: every bulk action of zivede-admin is
// refused at once, names it, changes nothing and exits with 1.
void tst_ImportCommands::refusedWhileAnotherActionRuns()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, command);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    const TableDump before = dumpTables(*session, equipmentTables);
    session->disconnectFromDatabase();
    // Holds the bulk action lock as a "load" with writers excluded for the rest of the test.
    const BulkActionLock running(reg.settings(), QStringLiteral("load"),
                                 BulkActionLock::Writers::Excluded);

    QStringList arguments = command;
    if (command.first() == QLatin1String("import-load"))
        arguments << copyOf(QStringLiteral("arms.xlsx")) << "--confirm"
                  << RegisterLoad::confirmationCode(QDate::currentDate()) << "--logs"
                  << m_logs.path();
    const Outcome outcome = admin(arguments + QStringList{"--db", reg.settings().url});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(
        outcome.err.startsWith(QStringLiteral("Реестр занят: уже идёт загрузка реестра из книги")),
        qPrintable(outcome.err));
    QVERIFY2(!outcome.out.contains(QLatin1String("snapshot=")) &&
                 !outcome.out.contains(QLatin1String("Сделан снимок")),
             qPrintable(outcome.out));
    QCOMPARE(dumpTables(*session, equipmentTables), before);
    // No snapshot was taken, not even by "snapshot take".
    QVERIFY(snapshotNames(reg).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ImportCommands)
#include "tst_importcommands.moc"
