/*
 * Runs the zivede-admin binary as a child process to check its snapshot command from the shell,
 * the way a user would take it. Each test goes through admin(), which always appends "--db" and
 * the test register's URL after the snapshot arguments. It reads the exit code and the UTF-8 text
 * of both output streams into an Outcome. wayBack chains list, take, restore and drop on one
 * register, parsing each command's printed text to feed the next. usageErrors checks that
 * malformed snapshot lines exit with code 2.
 */
#include "registerprovisioner.h"
#include "registersnapshots.h"
#include "testregister.h"
#include "torasession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of one tool run; exitCode stays -1 and out stays empty when the process timed out or
// crashed, and err then carries the reason.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The snapshot names in a list's output, oldest first.
QStringList listedNames(const QString &listOutput)
{
    QStringList names;
    const QStringList lines = listOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        names << lines.at(i).section(QLatin1Char('\t'), 0, 0);
    return names;
}

} // namespace

class tst_SnapshotCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wayBack_data() { addBackendRows(); }
    void wayBack();
    void usageErrors_data();
    void usageErrors();

private:
    // Runs "snapshot <arguments> --db <register URL>" and waits for it to end.
    Outcome admin(const TestRegister &reg, const QStringList &arguments);

    // One temporary home shared by every test function of the object; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_home;
};

Outcome tst_SnapshotCommand::admin(const TestRegister &reg, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The register comes only from the appended --db, never from an inherited environment
    // variable.
    env.remove(QStringLiteral("ZIVEDE_DB"));
    // Home and config folders point into the temporary directory, so no settings of the user
    // running the tests reach the tool.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    // Arguments end up as, for example, "snapshot restore NAME --db URL", which is also the shape
    // restore prints back.
    process.start(QStringLiteral(ZIVEDE_ADMIN_BINARY),
                  QStringList{QStringLiteral("snapshot")} + arguments +
                      QStringList{QStringLiteral("--db"), reg.settings().url});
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

// A wrong reload, then the way back as a user takes it from the shell.
void tst_SnapshotCommand::wayBack()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    {
        // The session lives only in this block, so the demo data is in place and the session is
        // closed before the tool opens the register.
        auto session = reg.openSession();
        RegisterProvisioner::fillDemo(*session);
    }

    // A freshly filled register has no snapshots: the listing is just the header, whose columns
    // are name, time, action and the five tables.
    const Outcome empty = admin(reg, {QStringLiteral("list")});
    QCOMPARE(empty.exitCode, 0);
    QCOMPARE(empty.out, QStringLiteral("Снимок\tВремя\tДействие\tINVENT_DEPTS\tINVENT_ARMS\t"
                                       "INVENT_SHIPS\tINVENT_DEVREESTR\tINVENT_ARMDEVS\n"));

    const Outcome taken = admin(reg, {QStringLiteral("take")});
    QCOMPARE(taken.exitCode, 0);
    // take prints a line ending in ": NAME"; section 1 takes everything after the first separator
    // and trimmed drops the newline.
    const QString name = taken.out.section(QStringLiteral(": "), 1).trimmed();
    QVERIFY2(!name.isEmpty(), qPrintable(taken.out));

    // The wrong reload: all installations go and only workstations with ARMID up to 10 stay.
    reg.exec(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD"));
    reg.exec(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID > 10"));

    // restore itself takes another snapshot first and prints the command that returns to it, which
    // the next lines parse.
    const Outcome restored = admin(reg, {QStringLiteral("restore"), name});
    QCOMPARE(restored.exitCode, 0);
    QVERIFY2(restored.err.isEmpty(), qPrintable(restored.err));
    // "... вернуть его: zivede-admin snapshot restore NAME --db URL"
    const QString command = restored.out.section(QStringLiteral("вернуть его: "), 1).trimmed();
    // Split on spaces, field 3 is that snapshot's name and field 4 must be "--db"; field 3 must
    // differ from the restored name.
    QVERIFY2(command.startsWith(QStringLiteral("zivede-admin snapshot restore ")) &&
                 command.section(QLatin1Char(' '), 4, 4) == QLatin1String("--db"),
             qPrintable(restored.out));
    const QString before = command.section(QLatin1Char(' '), 3, 3);
    QVERIFY2(!before.isEmpty() && before != name, qPrintable(restored.out));

    const Outcome listed = admin(reg, {QStringLiteral("list")});
    QCOMPARE(listed.exitCode, 0);
    // Oldest first: the manual snapshot, then the one restore made of the damaged state.
    QCOMPARE(listedNames(listed.out), (QStringList{name, before}));
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // name, time, action, then the rows of the five tables.
    const QStringList first = lines.at(1).split(QLatin1Char('\t'));
    const QStringList second = lines.at(2).split(QLatin1Char('\t'));
    // Eight tab-separated cells: name, time, action, then a row count for each of the five tables
    // in header order.
    QCOMPARE(first.size(), 8);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                 .match(first.at(1))
                 .hasMatch(),
             qPrintable(first.at(1)));
    QCOMPARE(first.at(2), QStringLiteral("manual"));
    // Worked numbers: 300 workstations at the manual snapshot, 10 left after the delete (cell 4),
    // and 0 installations (cell 7) in the one taken before restoring.
    QCOMPARE(first.at(4), QStringLiteral("300"));
    QCOMPARE(second.at(2), QStringLiteral("restore"));
    QCOMPARE(second.at(4), QStringLiteral("10"));
    QCOMPARE(second.at(7), QStringLiteral("0"));
    // The demo's installations are back.
    QCOMPARE(first.at(7).toInt() > 300, true);

    const Outcome dropped = admin(reg, {QStringLiteral("drop"), name});
    // After dropping the manual snapshot only the one made by restore is listed.
    QCOMPARE(dropped.exitCode, 0);
    QCOMPARE(listedNames(admin(reg, {QStringLiteral("list")}).out), QStringList{before});

    const Outcome again = admin(reg, {QStringLiteral("restore"), name});
    // Restoring a dropped name exits 1, and the error text must contain the "not found" wording.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("не найден")), qPrintable(again.err));
}

void tst_SnapshotCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("no action") << QStringList{} << QStringLiteral("list, take");
    QTest::newRow("unknown action") << QStringList{"undo"} << QStringLiteral("\"undo\"");
    QTest::newRow("restore without name")
        << QStringList{"restore"} << QStringLiteral("snapshot restore нужно имя");
    QTest::newRow("drop without name")
        << QStringList{"drop"} << QStringLiteral("snapshot drop нужно имя");
    QTest::newRow("name for list") << QStringList{"list", "x"} << QStringLiteral("\"x\"");
}

void tst_SnapshotCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentioned);
    // Each row is run once against a SQLite register only; every row must end with exit code 2 and
    // name its problem on standard error.
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const Outcome outcome = admin(reg, arguments);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains(mentioned), qPrintable(outcome.err));
}

QTEST_GUILESS_MAIN(tst_SnapshotCommand)
#include "tst_snapshotcommand.moc"
