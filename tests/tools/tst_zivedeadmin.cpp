/*
 * Drives the zivede-admin binary end to end, as a child process, checking exit codes, standard
 * output and standard error. Every run goes through admin(), which sets a temporary home, config
 * and data folder and clears ZIVEDE_DB, optionally running the tool as an unprivileged user;
 * exec() is the shorthand for the exec command with --db and --sql. Expected output is built with
 * headerAndRows, and snapshot() fingerprints a folder so tests can prove a refused or failing run
 * changed no file. Exit code 2 marks a command line the tool refuses, 1 a failure while running.
 * Tests that write the shared config file remove it before their checks so later tests start
 * without it.
 */
#include "stallingrelay.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <unistd.h>

namespace {

// Result of one tool run; exitCode stays -1 when the process timed out or crashed, and err then
// carries the reason.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Every file under a folder with its size and checksum, and the folder's
// own presence: what must not change when a register is refused.
QStringList snapshot(const QString &root)
{
    // The first entry records whether the root exists at all, so creating a missing folder also
    // shows as a change.
    QStringList entries{QFileInfo::exists(root) ? QStringLiteral("exists")
                                                : QStringLiteral("none")};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Directories, and files that cannot be opened for reading, are recorded as "dir" instead
        // of a SHA-256 hex digest.
        QByteArray sum = "dir";
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        entries << QDir(root).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(sum);
    }
    // Sorting makes the comparison independent of the order QDirIterator visits entries in.
    entries.sort();
    return entries;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; empty bytes give a zero-byte file
    // and still return true.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString headerAndRows(const QStringList &header, const QList<QStringList> &rows)
{
    // Every line, the header included, ends in a newline; {"N"} with {{"0"}} gives "N\n0\n", and
    // no rows gives just the header line.
    QString text = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QStringList &row : rows)
        text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

} // namespace

class tst_ZivedeAdmin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initCommand_data();
    void initCommand();
    void demo_data() { addBackendRows(); }
    void demo();
    void queryOutput_data() { addBackendRows(); }
    void queryOutput();
    void change_data();
    void change();
    void parameters_data();
    void parameters();
    void connectionSource_data();
    void connectionSource();
    void failures_data();
    void failures();
    void badRegisterFolders_data();
    void badRegisterFolders();
    void badSettingsFileStopsTheTool();
    void silentServerIsGivenUp();
    void argumentsNameTheProblem_data();
    void argumentsNameTheProblem();
    void badCommandLines_data();
    void badCommandLines();

private:
    // Runs zivede-admin with no configuration file and no ZIVEDE_DB, unless given.
    // As an unprivileged user when asUser is set and the test runs as root,
    // since file permissions do not stop root.
    Outcome admin(const QStringList &arguments, const QString &environmentDb = {},
                  bool asUser = false);
    Outcome exec(const TestRegister &reg, const QString &sql, const QStringList &more = {});

    // One temporary home shared by every test function of the object, so config files written by
    // one test must be removed before the next.
    QTemporaryDir m_home;
};

Outcome tst_ZivedeAdmin::admin(const QStringList &arguments, const QString &environmentDb,
                               bool asUser)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so ZIVEDE_DB is set only when a test asks for it and never inherited.
    env.remove(QStringLiteral("ZIVEDE_DB"));
    if (!environmentDb.isEmpty())
        env.insert(QStringLiteral("ZIVEDE_DB"), environmentDb);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    // The data folder is where the tool would place a default register; several tests check
    // nothing appears under it.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    // runuser drops to "nobody" only when the tests run as root; otherwise asUser has no effect
    // and the binary starts directly.
    if (asUser && geteuid() == 0) {
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                  QStringLiteral("--"), QStringLiteral(ZIVEDE_ADMIN_BINARY)} +
                          arguments);
    } else {
        process.start(QStringLiteral(ZIVEDE_ADMIN_BINARY), arguments);
    }
    Outcome outcome;
    // The timeout is 300000 ms, five minutes; output is read only after a normal exit.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        outcome.err = QStringLiteral("zivede-admin did not finish: ") + process.errorString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

Outcome tst_ZivedeAdmin::exec(const TestRegister &reg, const QString &sql, const QStringList &more)
{
    // --db and --sql always come right after "exec", with any extra options such as --param or
    // --rollback after them.
    return admin(QStringList{QStringLiteral("exec"), QStringLiteral("--db"), reg.settings().url,
                             QStringLiteral("--sql"), sql} +
                 more);
}

void tst_ZivedeAdmin::initCommand_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("force");
    // Three rows for each backend: init into an empty place, into a used register without --force,
    // and with it.
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": empty place")) << backend << false << false;
        QTest::newRow(qPrintable(backend + ": existing refused")) << backend << true << false;
        QTest::newRow(qPrintable(backend + ": existing forced")) << backend << true << true;
    }
}

void tst_ZivedeAdmin::initCommand()
{
    QFETCH(QString, backend);
    QFETCH(bool, existing);
    QFETCH(bool, force);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    QString url = reg.settings().url;
    QString emptyDatabase;
    if (existing) {
        // One user row makes the register non-empty, so init without --force must refuse it.
        reg.exec(QStringLiteral("insert into OPER@PROD (OPER_ID, NAME, PWD) values (5, 'A', 'B')"));
    } else if (backend == QLatin1String("sqlite")) {
        // For SQLite the target is a folder that does not exist yet below the test register's
        // place.
        url += QStringLiteral("/new/register");
    } else {
        QString error;
        // For a server backend a separate empty database is created and its URL used instead of
        // the test register.
        emptyDatabase = TestRegister::createDatabase(QStringLiteral("C.UTF-8"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        url = emptyDatabase;
    }

    QStringList arguments{QStringLiteral("init"), QStringLiteral("--db"), url};
    if (force)
        arguments << QStringLiteral("--force");
    const Outcome outcome = admin(arguments);
    // Only an existing register without --force is refused: exit 1 with a message, while the other
    // two cases succeed silently.
    const bool refused = existing && !force;
    QCOMPARE(outcome.exitCode, refused ? 1 : 0);
    QCOMPARE(outcome.err.isEmpty(), !refused);

    const Outcome users =
        admin({QStringLiteral("exec"), QStringLiteral("--db"), url, QStringLiteral("--sql"),
               QStringLiteral("select count(*) N from OPER@PROD")});
    // The database is dropped before the comparisons, since a failing QCOMPARE returns from the
    // function and would otherwise leave it behind.
    if (!emptyDatabase.isEmpty())
        TestRegister::dropDatabase(emptyDatabase);
    QCOMPARE(users.exitCode, 0);
    // The refused register keeps its one inserted user; a fresh or forced init leaves zero.
    QCOMPARE(users.out, headerAndRows({QStringLiteral("N")}, {{refused ? "1" : "0"}}));
}

void tst_ZivedeAdmin::demo()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const QStringList demoArguments{QStringLiteral("demo"), QStringLiteral("--db"),
                                    reg.settings().url};
    const Outcome filled = admin(demoArguments);
    // The exit code is checked with QVERIFY2 so a failure prints the tool's own error.
    QVERIFY2(filled.exitCode == 0, qPrintable(filled.err));

    // The users the README names, with their passwords and privileges.
    const Outcome users =
        exec(reg, QStringLiteral(
                      "select O.OPER_ID, UPPER(O.NAME) UNAME, O.PWD, "
                      "(select count(distinct TERDEPT) from ZEM_DEVELOPER.INVENT_USPRIVS@PROD P "
                      "where P.USERID = O.OPER_ID and P.ADMIN = 0) DEPTS, "
                      "(select sum(ADMIN) from ZEM_DEVELOPER.INVENT_USPRIVS@PROD P "
                      "where P.USERID = O.OPER_ID and P.TERDEPT = 0) ISADMIN "
                      "from OPER@PROD O where O.OPER_ID <= 3 order by O.OPER_ID"));
    QCOMPARE(users.exitCode, 0);
    // DEPTS counts distinct departments granted without ADMIN; ISADMIN sums ADMIN grants on
    // department 0, and a sum over no rows is NULL, printed as an empty cell.
    QCOMPARE(users.out, headerAndRows({"OPER_ID", "UNAME", "PWD", "DEPTS", "ISADMIN"},
                                      {{"1", "ADMIN", "ADMIN1", "0", "1"},
                                       {"2", "PETROVA", "PETROVA1", "2", ""},
                                       {"3", "SIDOROV", "SIDOROV1", "0", ""}}));

    // Department names are Cyrillic in mixed case; UPPER turns them as Qt does.
    const Outcome depts = exec(
        reg, QStringLiteral(
                 "select DEPT_NAME, UPPER(DEPT_NAME) UNAME from ZEM_DEVELOPER.INVENT_DEPTS@PROD"));
    QCOMPARE(depts.exitCode, 0);
    QStringList lines = depts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), QStringLiteral("DEPT_NAME\tUNAME"));
    // At least ten departments, each with exactly two cells, a name and its upper-cased form.
    QVERIFY(lines.size() >= 10);
    int changed = 0;
    for (const QString &line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 2);
        QCOMPARE(cells.at(1), cells.at(0).toUpper());
        changed += cells.at(1) != cells.at(0) ? 1 : 0;
    }
    // Every name must change when upper-cased, so the comparison above cannot pass on names that
    // were already upper case.
    QCOMPARE(changed, lines.size());

    const Outcome again = admin(demoArguments);
    // Filling demo data twice is refused with exit 1 and a message.
    QCOMPARE(again.exitCode, 1);
    QVERIFY(!again.err.isEmpty());
}

void tst_ZivedeAdmin::queryOutput()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    struct Row
    {
        int armId;
        QString surname;
        // An empty QString is bound as the parameter value and must come back as an empty cell.
        QString patronymic; // empty: NULL
        QDateTime installed;
    };
    // The rows mix Cyrillic with Ё, an apostrophe, a missing patronymic and a missing
    // installation, and dates are printed in yyyy-MM-dd hh:mm:ss form.
    const Row rows[] = {
        {7, QStringLiteral("ЁЖИКОВ"), QStringLiteral("ИВАНОВИЧ"),
         QDateTime({2013, 4, 20}, {10, 5, 0})},
        {8, QStringLiteral("O'HARA"), QString(), QDateTime({2010, 1, 1}, {0, 0})},
        {9, QStringLiteral("ПЕТРОВ"), QString(), QDateTime()},
    };
    {
        auto session = reg.openSession();
        TOraQuery arm(session.get());
        arm.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD "
                                  "(ARMID, OWNFAM, OWNFAT) values (:ARMID, :OWNFAM, :OWNFAT)"));
        TOraQuery link(session.get());
        link.setSql(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD "
                                   "(ARMID, DEVID, INSDATE) values (:ARMID, 1, :INSDATE)"));
        for (const Row &row : rows) {
            arm.setParamAsInteger(QStringLiteral("ARMID"), row.armId);
            arm.setParamAsString(QStringLiteral("OWNFAM"), row.surname);
            arm.setParamAsString(QStringLiteral("OWNFAT"), row.patronymic);
            arm.execute();
            // Row 9 gets no INVENT_ARMDEVS row, so the left join yields NULL INSDATE; an invalid
            // QDateTime formats to an empty string, matching it.
            if (row.installed.isValid()) {
                link.setParamAsInteger(QStringLiteral("ARMID"), row.armId);
                link.setParamAsDateTime(QStringLiteral("INSDATE"), row.installed);
                link.execute();
            }
        }
        // Committed inside the block so the session is closed before the tool reads the rows.
        session->commit();
    }

    const Outcome outcome =
        exec(reg,
             QStringLiteral("select A.ARMID, A.OWNFAM, A.OWNFAT, L.INSDATE from "
                            "ZEM_DEVELOPER.INVENT_ARMS@PROD A left join "
                            "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD L on L.ARMID = A.ARMID "
                            "where A.ARMID >= :LOW order by A.ARMID"),
             {QStringLiteral("--param"), QStringLiteral("low=int:8")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QList<QStringList> expected;
    for (const Row &row : rows) {
        if (row.armId >= 8)
            expected << QStringList{QString::number(row.armId), row.surname, row.patronymic,
                                    row.installed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
    }
    QCOMPARE(outcome.out, headerAndRows({"ARMID", "OWNFAM", "OWNFAT", "INSDATE"}, expected));
}

void tst_ZivedeAdmin::change_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("rollback");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": committed")) << backend << false;
        QTest::newRow(qPrintable(backend + ": rolled back")) << backend << true;
    }
}

void tst_ZivedeAdmin::change()
{
    QFETCH(QString, backend);
    QFETCH(bool, rollback);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Four workstations with ARMID 1 to 4; firstFloor counts rooms below 200, so 101, 102 and 103
    // give 3.
    const int rooms[] = {101, 102, 103, 205};
    for (int i = 0; i < int(std::size(rooms)); ++i) {
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, ROOM) "
                                "values (%1, '%2')")
                     .arg(i + 1)
                     .arg(rooms[i]));
    }
    const int firstFloor =
        int(std::count_if(std::begin(rooms), std::end(rooms), [](int room) { return room < 200; }));

    QStringList more;
    if (rollback)
        more << QStringLiteral("--rollback");
    // Only rooms starting with "10" match, the same three; for a changing statement the tool
    // prints the affected row count, "3\n".
    const Outcome outcome = exec(reg,
                                 QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD "
                                                "set ROOM = 'X' where ROOM like '10%'"),
                                 more);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString::number(firstFloor) + QLatin1Char('\n'));

    const Outcome left =
        exec(reg, QStringLiteral("select count(*) N from "
                                 "ZEM_DEVELOPER.INVENT_ARMS@PROD where ROOM = 'X'"));
    // With --rollback nothing stays changed and the count is 0, otherwise it is 3.
    QCOMPARE(left.out, headerAndRows({"N"}, {{QString::number(rollback ? 0 : firstFloor)}}));
}

void tst_ZivedeAdmin::parameters_data()
{
    addBackendColumn();
    // The "D." or "L." prefix picks the table and is stripped with mid(2) for the column name.
    QTest::addColumn<QString>("column"); // of INVENT_ARMDEVS or INVENT_DEPTS
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("shown");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": int")) << backend << "D.FIL_FLAG"
                                                     << "V=int:-5"
                                                     << "-5";
        QTest::newRow(qPrintable(backend + ": str")) << backend << "D.DEPT_NAME"
                                                     << "V=str:Жук; 'a'"
                                                     << "Жук; 'a'";
        QTest::newRow(qPrintable(backend + ": date")) << backend << "L.INSDATE"
                                                      << "V=date:2013-04-20"
                                                      << "2013-04-20 00:00:00";
        QTest::newRow(qPrintable(backend + ": datetime")) << backend << "L.INSDATE"
                                                          << "V=datetime:2013-04-20T10:00:09"
                                                          << "2013-04-20 10:00:09";
    }
}

void tst_ZivedeAdmin::parameters()
{
    QFETCH(QString, backend);
    QFETCH(QString, column);
    QFETCH(QString, parameter);
    QFETCH(QString, shown);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const bool dept = column.startsWith(QLatin1String("D."));
    const QString sql = dept ? QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                                              "(DEPT_ID, %1) values (1, :V)")
                             : QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD "
                                              "(ARMID, DEVID, %1) values (1, 1, :V)");
    const Outcome written = exec(reg, sql.arg(column.mid(2)), {"--param", parameter});
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    // One inserted row prints "1\n".
    QCOMPARE(written.out, QStringLiteral("1\n"));

    // The select filters on the same bound value, so the row comes back only if the stored value
    // compares equal to it.
    const Outcome read = exec(reg,
                              QStringLiteral("select %1 from %2 where %1 = :V")
                                  .arg(column, dept ? "ZEM_DEVELOPER.INVENT_DEPTS@PROD D"
                                                    : "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD L"),
                              {"--param", parameter});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    QCOMPARE(read.out, headerAndRows({column.mid(2)}, {{shown}}));
}

void tst_ZivedeAdmin::connectionSource_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("source");
    for (const QString &backend : testBackends()) {
        // Two rows per backend: the URL comes from ZIVEDE_DB or from the config file, never from
        // --db.
        for (const char *source : {"environment", "config file"})
            QTest::newRow(qPrintable(backend + ": " + source)) << backend << source;
    }
}

void tst_ZivedeAdmin::connectionSource()
{
    QFETCH(QString, backend);
    QFETCH(QString, source);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    reg.exec(QStringLiteral("insert into OPER@PROD (OPER_ID, NAME) values (77, 'Z')"));
    // The config file lies under XDG_CONFIG_HOME as admin() sets it, in the zivede folder.
    const QString configFile = m_home.filePath(QStringLiteral("config/zivede/zivede.conf"));
    QString environment;
    if (source == QLatin1String("environment")) {
        environment = reg.settings().url;
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(configFile).absolutePath()));
        // The QFile is local to this branch, so it is closed and its text flushed before the tool
        // starts.
        QFile file(configFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Database]\nUrl=" + reg.settings().url.toUtf8() + "\n");
    }
    const Outcome outcome = admin({QStringLiteral("exec"), QStringLiteral("--sql"),
                                   QStringLiteral("select OPER_ID from OPER@PROD")},
                                  environment);
    // Removed before the checks so a failing comparison does not leave it for later tests.
    QFile::remove(configFile);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.out, headerAndRows({"OPER_ID"}, {{"77"}}));
}

void tst_ZivedeAdmin::failures_data()
{
    // Each row puts the command first; the test inserts --db and the register URL right after it.
    QTest::addColumn<QStringList>("arguments"); // after the register's --db
    QTest::addColumn<int>("exitCode");
    // Rows with 2 are command lines refused before running; rows with 1 reach the register and
    // fail there.
    QTest::newRow("unknown command") << QStringList{"drop"} << 2;
    QTest::newRow("exec without sql") << QStringList{"exec"} << 2;
    QTest::newRow("unknown parameter kind")
        << QStringList{"exec", "--sql", "select 1 from dual", "--param", "A=float:1"} << 2;
    QTest::newRow("integer that is not")
        << QStringList{"exec", "--sql", "select 1 from dual", "--param", "A=int:x"} << 2;
    QTest::newRow("bad date") << QStringList{"exec", "--sql", "select 1 from dual", "--param",
                                             "A=date:20.04.2013"}
                              << 2;
    QTest::newRow("force outside init") << QStringList{"demo", "--force"} << 2;
    QTest::newRow("server refuses") << QStringList{"exec", "--sql", "select NOPE from dual"} << 1;
    QTest::newRow("no such table")
        << QStringList{"exec", "--sql", "delete from ZEM_DEVELOPER.INVENT_NONE@PROD"} << 1;
}

void tst_ZivedeAdmin::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const Outcome outcome =
        admin(arguments.mid(0, 1) + QStringList{"--db", reg.settings().url} + arguments.mid(1));
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(!outcome.err.trimmed().isEmpty());
    // A failing run must print only to standard error.
    QVERIFY(outcome.out.isEmpty());
}

void tst_ZivedeAdmin::badRegisterFolders_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("exitCode");
    // Empty means the message names the register folder itself.
    QTest::addColumn<QString>("named"); // the file or folder the message names
    QTest::addColumn<QString>("says");

    const QString count = QStringLiteral("select count(*) N from ZEM_DEVELOPER.INVENT_ARMS@PROD");
    const QString draw = QStringLiteral("select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual");
    const QString change =
        QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = '1' where ARMID = 1");
    // Each row names one way to damage a copy of the SQLite register, the statement to try, the
    // expected exit code, and the text the error must contain.
    QTest::newRow("no folder") << "no folder" << count << 1 << ""
                               << "не найдена";
    QTest::newRow("empty folder") << "empty folder" << count << 1 << ""
                                  << "нет реестра";
    QTest::newRow("zero-byte register.db") << "empty register.db" << count << 1 << "register.db"
                                           << "пуст";
    QTest::newRow("zero-byte zivede.db") << "empty zivede.db" << count << 1 << "zivede.db"
                                         << "пуст";
    QTest::newRow("zero-byte sequences.db") << "empty sequences.db" << draw << 1 << "sequences.db"
                                            << "пуст";
    QTest::newRow("truncated register.db") << "truncated register.db" << count << 1 << "register.db"
                                           << "повреждён";
    QTest::newRow("text as register.db") << "text register.db" << count << 1 << "register.db"
                                         << "не является файлом реестра";
    QTest::newRow("database without tables as register.db")
        << "foreign register.db" << count << 1 << "register.db"
        << "нет таблиц INVENT_ARMS";
    QTest::newRow("missing zivede.db") << "no zivede.db" << count << 1 << "zivede.db"
                                       << "нет файла";
    // Reading from a read-only register still works and exits 0; only writes and drawing a
    // sequence key fail.
    QTest::newRow("read-only folder: reading") << "read-only" << count << 0 << ""
                                               << "";
    QTest::newRow("read-only folder: a change") << "read-only" << change << 1 << ""
                                                << "только для чтения";
    QTest::newRow("read-only folder: a key") << "read-only" << draw << 1 << ""
                                             << "только для чтения";
}

void tst_ZivedeAdmin::badRegisterFolders()
{
    QFETCH(QString, damage);
    QFETCH(QString, sql);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    QFETCH(QString, says);

    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    // The damaged register is a copy built beside the test register, so the test register itself
    // stays intact.
    const QString source = reg.settings().sqliteFolder();
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("register"));
    auto copy = [&](const char *name) {
        return QFile::copy(QDir(source).filePath(QLatin1String(name)),
                           QDir(folder).filePath(QLatin1String(name)));
    };
    const QString registerFile = QDir(folder).filePath(QStringLiteral("register.db"));
    // "no folder" creates nothing, "empty folder" only the folder, "no zivede.db" all files except
    // zivede.db; every other case starts from all three copies.
    if (damage != QLatin1String("no folder")) {
        QVERIFY(QDir().mkpath(folder));
        if (damage != QLatin1String("empty folder")) {
            QVERIFY(copy("register.db") && copy("sequences.db"));
            if (damage != QLatin1String("no zivede.db"))
                QVERIFY(copy("zivede.db"));
        }
    }
    // For "empty register.db" mid(6) drops "empty " and leaves "register.db", which is overwritten
    // with zero bytes; "empty folder" does not end in ".db" and is skipped.
    if (damage.startsWith(QLatin1String("empty ")) && damage.endsWith(QLatin1String(".db")))
        QVERIFY(writeFile(QDir(folder).filePath(damage.mid(6)), {}));
    if (damage == QLatin1String("truncated register.db"))
        QVERIFY(QFile::resize(registerFile, QFileInfo(registerFile).size() / 2));
    if (damage == QLatin1String("text register.db"))
        QVERIFY(writeFile(registerFile, "ARMID;ROOM\n1;101\n"));
    if (damage == QLatin1String("foreign register.db")) {
        QVERIFY(QFile::remove(registerFile));
        // A database file from the same register without the INVENT_ARMS tables takes
        // register.db's place.
        QVERIFY(QFile::copy(QDir(source).filePath(QStringLiteral("zivede.db")), registerFile));
    }
    const bool readOnly = damage == QLatin1String("read-only");
    if (readOnly) {
        // Read and traverse rights for everyone, with no write bit anywhere.
        const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther | QFileDevice::ExeOwner |
                              QFileDevice::ExeGroup | QFileDevice::ExeOther;
        // Files become read-only, the folder read and traverse only, and the parent keeps its
        // owner's write bit.
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(QFile::setPermissions(QDir(folder).filePath(name), QFileDevice::ReadOwner |
                                                                           QFileDevice::ReadGroup |
                                                                           QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(folder, readable));
        QVERIFY(QFile::setPermissions(parent.path(), readable | QFileDevice::WriteOwner));
    }

    // Fingerprints of the parent taken around the run must match, so no damage case may create,
    // repair or touch any file, including the missing folder.
    const QStringList before = snapshot(parent.path());
    const Outcome outcome =
        admin({QStringLiteral("exec"), QStringLiteral("--db"), QStringLiteral("sqlite:") + folder,
               QStringLiteral("--sql"), sql},
              {}, readOnly);
    const QStringList after = snapshot(parent.path());
    // Owner write access comes back so the temporary directory can be removed at the end of the
    // test.
    if (readOnly)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);

    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QCOMPARE(after, before);
    if (exitCode == 0) {
        // The copied register holds no workstations, so the successful count reads 0.
        QCOMPARE(outcome.out, headerAndRows({"N"}, {{"0"}}));
        return;
    }
    // The message must quote the native path of the named file, or of the folder when none is
    // named.
    const QString path =
        QDir::toNativeSeparators(named.isEmpty() ? folder : QDir(folder).filePath(named));
    QVERIFY2(outcome.err.contains(QLatin1Char('"') + path + QLatin1Char('"')),
             qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
}

void tst_ZivedeAdmin::badSettingsFileStopsTheTool()
{
    // A misspelt section must not send the tool to the default register.
    const QString configFolder = m_home.filePath(QStringLiteral("config/zivede"));
    QVERIFY(QDir().mkpath(configFolder));
    const QString configFile = QDir(configFolder).filePath(QStringLiteral("zivede.conf"));
    QVERIFY(writeFile(configFile, "; the register\n[Databse]\nUrl=sqlite:elsewhere\n"));
    const QString data = m_home.filePath(QStringLiteral("data"));
    // The data folder must stay as it was, so the tool did not fall back to a default register
    // there.
    const QStringList before = snapshot(data);
    const Outcome outcome = admin(
        {QStringLiteral("exec"), QStringLiteral("--sql"), QStringLiteral("select 1 X from dual")});
    const QStringList after = snapshot(data);
    QFile::remove(configFile);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.contains(configFile) && outcome.err.contains(QStringLiteral("строка 2")),
             qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    QCOMPARE(after, before);
}

// A server that stops answering in the middle of a statement: the tool gives
// the connection up after ResponseTimeout seconds of silence, says the
// server does not answer, and ends with exit code 1.
void tst_ZivedeAdmin::silentServerIsGivenUp()
{
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    const QUrl server(reg.settings().url);
    // Traffic goes through a relay in front of the server; the port is taken from the URL, or 5432
    // when the URL gives none.
    StallingRelay relay(server.host(), quint16(server.port(5432)));
    // The statement below carries this marker text, and the config sets a two-second response
    // timeout.
    relay.stallOn("zivede_silence");
    const QString configFile = m_home.filePath(QStringLiteral("config/zivede/zivede.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(configFile).absolutePath()));
    {
        QFile file(configFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Database]\nResponseTimeout=2\n");
    }
    const Outcome outcome = admin({QStringLiteral("exec"), QStringLiteral("--db"),
                                   relay.relayedUrl(reg.settings().url), QStringLiteral("--sql"),
                                   QStringLiteral("select 'zivede_silence' as T from OPER@PROD")});
    // Removed before the checks so later tests run without the two-second timeout.
    QFile::remove(configFile);
    QCOMPARE(outcome.exitCode, 1);
    // The error must contain the two seconds taken from the config.
    QVERIFY2(outcome.err.contains(QStringLiteral("не отвечает 2 с")), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
}

void tst_ZivedeAdmin::argumentsNameTheProblem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("more workstations than generate makes")
        << QStringList{"generate", "--db", "sqlite:gen", "--workstations", "99999999999999"}
        << QStringLiteral("от 1 до 10000000, указано 99999999999999");
    QTest::newRow("workstations not a number")
        << QStringList{"generate", "--db", "sqlite:gen", "--workstations", "many"}
        << QStringLiteral("\"many\" не число");
    QTest::newRow("empty --db") << QStringList{"exec", "--db", "", "--sql", "select 1 from dual"}
                                << QStringLiteral("Пустая строка подключения в параметре --db");
    // 99999 is above the largest TCP port, 65535, so the URL is refused.
    QTest::newRow("port out of range")
        << QStringList{"exec", "--db", "postgresql://u@h:99999/reg", "--sql", "select 1 from dual"}
        << QStringLiteral("неверный порт");
}

// A wrong argument is named for what is wrong with it, and nothing runs.
void tst_ZivedeAdmin::argumentsNameTheProblem()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const Outcome outcome = admin(arguments);
    // Only a non-zero exit is required here; badCommandLines checks for exactly 2.
    QVERIFY(outcome.exitCode != 0);
    QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    // Nothing may be created at the default register place under the data folder.
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("data/zivede/register"))));
}

void tst_ZivedeAdmin::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // Builds the expected first line for an argument the command does not know, quoting the
    // argument and naming the command.
    const auto unknown = [](const char *argument, const char *command) {
        return QStringLiteral("Неизвестный параметр \"%1\" команды %2")
            .arg(QLatin1String(argument), QLatin1String(command));
    };
    // Builds the expected first line for an option given last with no value after it.
    const auto noValue = [](const char *option) {
        return QStringLiteral("После %1 нужно значение").arg(QLatin1String(option));
    };
    QTest::newRow("init: unknown option")
        << QStringList{"init", "--bogus"} << unknown("--bogus", "init");
    QTest::newRow("init: single dash") << QStringList{"init", "-x"} << unknown("-x", "init");
    // A value attached to a switch is refused as a whole unknown argument.
    QTest::newRow("init: value given to a switch")
        << QStringList{"init", "--force=yes"} << unknown("--force=yes", "init");
    QTest::newRow("demo: argument") << QStringList{"demo", "extra"} << unknown("extra", "demo");
    QTest::newRow("upgrade: option of init")
        << QStringList{"upgrade", "--force"} << unknown("--force", "upgrade");
    QTest::newRow("generate: no value")
        << QStringList{"generate", "--workstations"} << noValue("--workstations");
    QTest::newRow("exec: no value after --db")
        << QStringList{"exec", "--sql", "select 1 from dual", "--db"} << noValue("--db");
    QTest::newRow("exec: option of install-dates")
        << QStringList{"exec", "--sql", "select 1 from dual", "--count"}
        << unknown("--count", "exec");
    QTest::newRow("report: no value") << QStringList{"report", "4", "--out"} << noValue("--out");
    QTest::newRow("report: second number")
        << QStringList{"report", "4", "5", "--out", "r.xlsx"} << unknown("5", "report");
    QTest::newRow("snapshot: option of init")
        << QStringList{"snapshot", "take", "--force"} << unknown("--force", "snapshot");
    QTest::newRow("snapshot: second name")
        << QStringList{"snapshot", "drop", "a", "b"} << unknown("b", "snapshot");
    QTest::newRow("import-check: second file")
        << QStringList{"import-check", "a.xlsx", "b.xlsx"} << unknown("b.xlsx", "import-check");
    QTest::newRow("import-check: option of import-load")
        << QStringList{"import-check", "a.xlsx", "--confirm", "1"}
        << unknown("--confirm", "import-check");
    QTest::newRow("import-load: no code")
        << QStringList{"import-load", "a.xlsx", "--confirm"} << noValue("--confirm");
    QTest::newRow("install-dates: argument")
        << QStringList{"install-dates", "all"} << unknown("all", "install-dates");
    QTest::newRow("history: no value") << QStringList{"history", "--from"} << noValue("--from");
    QTest::newRow("help: unknown option")
        << QStringList{"help", "--all"} << unknown("--all", "help");
}

// A line the commands cannot take is refused in Russian, naming the argument
// at fault, followed by the usage; nothing runs.
void tst_ZivedeAdmin::badCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const Outcome outcome = admin(arguments);
    // Exit code 2, with the first line of standard error exactly equal to the expected text.
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.err.section(QLatin1Char('\n'), 0, 0), said);
    // A blank line then the usage heading follow the message.
    QVERIFY2(outcome.err.contains(QStringLiteral("\n\nИспользование:\n")), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("data/zivede/register"))));
}

QTEST_GUILESS_MAIN(tst_ZivedeAdmin)
#include "tst_zivedeadmin.moc"
