/*
 * Runs the zivede-admin program as a child process against a test register and checks what its
 * history command prints. Each test first fills the register through its own session, then drives
 * the program with exec, snapshot and history commands through admin(). admin() points HOME,
 * XDG_CONFIG_HOME and USER at a temporary home and always appends --db with the register's url.
 * History output is a tab-separated table under one header line; changes() drops that header and
 * splits each row into its seven fields, so the tests can compare the fields one by one.
 */
#include "registerprovisioner.h"
#include "testregister.h"
#include "torasession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one finished run left behind. exitCode stays -1 when the process timed out or crashed; err
// then holds the reason and out stays empty.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The first line of any non-empty history output. plainUpdateShown requires it as a prefix and
// changes() skips it. Its seven column names match the seven fields each row splits into.
const QString header =
    QStringLiteral("CHANGED\tUSERNAME\tTABLENAME\tROWKEY\tFIELD\tOLDVALUE\tNEWVALUE\n");

// The lines after the header, each split at its tabs.
QList<QStringList> changes(const QString &output)
{
    QList<QStringList> lines;
    // SkipEmptyParts drops the empty piece after the final newline. Starting the loop at 1 drops
    // the header. For example, "header\nrow\n" gives texts ["header", "row"] and so one change.
    // Output holding only the header, or nothing at all, gives an empty list.
    const QStringList texts = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < texts.size(); ++i)
        lines << texts.at(i).split(QLatin1Char('\t'));
    return lines;
}

} // namespace

class tst_HistoryCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainUpdateShown_data() { addBackendRows(); }
    void plainUpdateShown();
    void restoreIsOneRow_data() { addBackendRows(); }
    void restoreIsOneRow();
    void usageErrors_data();
    void usageErrors();

private:
    Outcome admin(const TestRegister &reg, const QStringList &arguments);
    QString room(const TestRegister &reg);

    // One temporary home for the whole test object, so the program never reads or writes the real
    // user's configuration.
    QTemporaryDir m_home;
};

Outcome tst_HistoryCommand::admin(const TestRegister &reg, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caller's ZIVEDE_DB is dropped so that the run depends only on the arguments and on the
    // temporary home set here.
    env.remove(QStringLiteral("ZIVEDE_DB"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    // plainUpdateShown expects this user name to appear in the USERNAME column as "zivede-admin
    // (ivanov)".
    env.insert(QStringLiteral("USER"), QStringLiteral("ivanov"));
    process.setProcessEnvironment(env);
    // The register's --db and url always follow the command's own arguments.
    process.start(QStringLiteral(ZIVEDE_ADMIN_BINARY),
                  arguments + QStringList{QStringLiteral("--db"), reg.settings().url});
    Outcome outcome;
    // Waits at most five minutes. On a timeout or crash exitCode keeps -1, so every later
    // comparison on it fails, with err giving the cause.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        outcome.err = QStringLiteral("zivede-admin did not finish: ") + process.errorString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

QString tst_HistoryCommand::room(const TestRegister &reg)
{
    const Outcome select = admin(
        reg, {QStringLiteral("exec"), QStringLiteral("--sql"),
              QStringLiteral("select ROOM from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID = 7")});
    // Section 1 is the second line of the exec output, skipping the first. An empty result means
    // the room could not be read.
    return select.out.section(QLatin1Char('\n'), 1, 1);
}

// The way the register's history is checked: a plain update through exec,
// committed and then rolled back, and the workstation's history after each.
void tst_HistoryCommand::plainUpdateShown()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    {
        // The session is scoped so that it is destroyed before the program runs against the same
        // register.
        auto session = reg.openSession();
        RegisterProvisioner::fillDemo(*session);
    }
    const QStringList history{QStringLiteral("history"), QStringLiteral("--arm"),
                              QStringLiteral("7")};
    // Before any change, the history of workstation 7 prints nothing at all, not even the header.
    const Outcome none = admin(reg, history);
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QString());

    // The room before the update, compared later as OLDVALUE.
    const QString before = room(reg);
    QVERIFY(!before.isEmpty());
    const QStringList update{QStringLiteral("exec"), QStringLiteral("--sql"),
                             QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = "
                                            "'X-42' where ARMID = 7")};
    // With --rollback the update must leave no history row.
    const Outcome rolledBack = admin(reg, update + QStringList{QStringLiteral("--rollback")});
    QCOMPARE(rolledBack.exitCode, 0);
    QCOMPARE(admin(reg, history).out, QString());

    // The same update, this time committed.
    QCOMPARE(admin(reg, update).exitCode, 0);
    const Outcome shown = admin(reg, history);
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.startsWith(header), qPrintable(shown.out));
    const QList<QStringList> lines = changes(shown.out);
    QCOMPARE(lines.size(), 1);
    const QStringList &line = lines.constFirst();
    QCOMPARE(line.size(), 7);
    // CHANGED must be a time to the second in the form yyyy-MM-dd hh:mm:ss. Its value depends on
    // the clock, so it is not compared.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(line.at(0))
                 .hasMatch(),
             qPrintable(line.at(0)));
    // Fields 1 to 6 are USERNAME, TABLENAME, ROWKEY, FIELD, OLDVALUE and NEWVALUE.
    QCOMPARE(line.mid(1), (QStringList{QStringLiteral("zivede-admin (ivanov)"),
                                       QStringLiteral("INVENT_ARMS"), QStringLiteral("ARMID=7"),
                                       QStringLiteral("ROOM"), before, QStringLiteral("X-42")}));

    // Filters that leave the change out.
    for (const QStringList &filter :
         {QStringList{QStringLiteral("--arm"), QStringLiteral("8")},
          QStringList{QStringLiteral("--user"), QStringLiteral("ADMIN")},
          QStringList{QStringLiteral("--from"),
                      QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy"))},
          QStringList{QStringLiteral("--to"),
                      QDate::currentDate().addDays(-1).toString(Qt::ISODate)}}) {
        // Each filter excludes today's change: another workstation, another user, --from tomorrow
        // given as dd.MM.yyyy, or --to yesterday in ISO form. Together they cover both date forms.
        const Outcome filtered = admin(reg, QStringList{QStringLiteral("history")} + filter);
        QCOMPARE(filtered.exitCode, 0);
        QCOMPARE(filtered.out, QString());
    }
    const Outcome today =
        admin(reg, {QStringLiteral("history"), QStringLiteral("--user"),
                    QStringLiteral("ZIVEDE-ADMIN (IVANOV)"), QStringLiteral("--from"),
                    QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--to"),
                    QDate::currentDate().toString(Qt::ISODate)});
    // The user given in capitals still matches, and a period from today to today includes the
    // change. So the output equals the unfiltered output exactly.
    QCOMPARE(today.out, shown.out);
}

void tst_HistoryCommand::restoreIsOneRow()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    {
        auto session = reg.openSession();
        RegisterProvisioner::fillDemo(*session);
    }
    const Outcome taken = admin(reg, {QStringLiteral("snapshot"), QStringLiteral("take")});
    QCOMPARE(taken.exitCode, 0);
    // The snapshot's name is the last space-separated word of the trimmed output of snapshot take.
    const QString name = taken.out.trimmed().section(QLatin1Char(' '), -1);
    QCOMPARE(admin(reg, {QStringLiteral("exec"), QStringLiteral("--sql"),
                         QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'X-42' "
                                        "where ARMID = 7")})
                 .exitCode,
             0);
    const Outcome restored =
        admin(reg, {QStringLiteral("snapshot"), QStringLiteral("restore"), name});
    QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));

    // The change stays in the history, and the restore of 300 workstations
    // and their devices is one row.
    const QList<QStringList> lines = changes(admin(reg, {QStringLiteral("history")}).out);
    // Two rows: the update first, then the restore.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).mid(2, 3),
             (QStringList{QStringLiteral("INVENT_ARMS"), QStringLiteral("ARMID=7"),
                          QStringLiteral("ROOM")}));
    QCOMPARE(lines.at(1).at(1), QStringLiteral("zivede-admin (ivanov)"));
    // In the restore row TABLENAME is empty, ROWKEY holds the restored snapshot's name and FIELD
    // reads "restore".
    QCOMPARE(lines.at(1).mid(2, 3), (QStringList{QString(), name, QStringLiteral("restore")}));
    // The snapshot the restore took first, which undoes it.
    QVERIFY2(restored.out.contains(lines.at(1).at(5)), qPrintable(lines.at(1).at(5)));
    // That other snapshot, found in NEWVALUE, must be non-empty and must not be the snapshot that
    // was restored.
    QVERIFY(!lines.at(1).at(5).isEmpty() && lines.at(1).at(5) != name);
}

void tst_HistoryCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentioned");
    // Each row pairs history arguments with the text the error must quote: the bad value, or the
    // option itself when its value is missing or the option is unknown.
    QTest::newRow("arm not a number")
        << QStringList{QStringLiteral("--arm"), QStringLiteral("7a")} << QStringLiteral("7a");
    QTest::newRow("bad date") << QStringList{QStringLiteral("--from"), QStringLiteral("31.02.2024")}
                              << QStringLiteral("31.02.2024");
    QTest::newRow("no value") << QStringList{QStringLiteral("--user")} << QStringLiteral("--user");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--table"), QStringLiteral("X")} << QStringLiteral("--table");
}

void tst_HistoryCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentioned);
    // Usage errors do not depend on the engine, so only the sqlite register is used.
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const Outcome outcome = admin(reg, QStringList{QStringLiteral("history")} + arguments);
    // Exit code 2 marks a refused command line, and nothing may reach standard output.
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.out, QString());
    QVERIFY2(outcome.err.contains(mentioned), qPrintable(outcome.err));
}

QTEST_GUILESS_MAIN(tst_HistoryCommand)
#include "tst_historycommand.moc"
