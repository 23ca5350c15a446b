/*
 * Checks zivede-admin's report command, mostly run as a child process, and also calls
 * ReportCommand and CriteriaLists directly. initTestCase fills one demo register per configured
 * engine through the program's demo command and keeps it in m_registers. Most tests read that
 * register and do not change it; modelsAndTypes writes its own data into a fresh TestRegister.
 * Built workbooks are read back with readWorkbook and compared by cells and maxRow. Row counts are
 * cross-checked by running equipmentCountSql directly on the register. Exit code 2 means a refused
 * command line and 3 a report with no data.
 */
#include "criterialists.h"
#include "reportcommand.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"
#include "workbookreader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Only ZIVEDE_DB is dropped; HOME is left as it is. A run that does not finish normally returns
// exitCode -1 with empty out and err.
Outcome admin(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZIVEDE_DB"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZIVEDE_ADMIN_BINARY), arguments);
    Outcome outcome;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Installation rows report 4 lists by default: at workstations of departments
// and branches, in service, with a model that is not an automatic one.
const char equipmentCountSql[] =
    "select count(*) N from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD AD "
    "join ZEM_DEVELOPER.INVENT_ARMS@PROD A on A.ARMID = AD.ARMID "
    "join ZEM_DEVELOPER.INVENT_DEPTS@PROD D on D.DEPT_ID = A.TERDEPT "
    "join ZEM_DEVELOPER.INVENT_DEVREESTR@PROD R on R.DEVID = AD.DEVID "
    "left join ZEM_DEVELOPER.INVENT_SHIPS@PROD S on S.SHIPID = R.SHIPID "
    "where D.FIL_FLAG in (0, 1) and AD.UTLFLAG <= %1 and "
    "(case when R.DEVTYPE = 1 then S.NAME else R.MODEL end) is not null and "
    "(case when R.DEVTYPE = 1 then S.NAME else R.MODEL end) not like '%2'";

// The SQL must name its count column N, as equipmentCountSql does. In that text %1 is the highest
// UTLFLAG kept and %2 a LIKE pattern of models left out. Passing " " excludes only a model that is
// a single space.
qint64 count(const TestRegister &reg, const QString &sql)
{
    const auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    query.setSql(sql);
    query.open();
    return query.fieldAsInteger(QStringLiteral("N"));
}

} // namespace

class tst_ReportCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void demoReports_data() { addBackendRows(); }
    void demoReports();
    void dateForms();
    void noData();
    void badLine_data();
    void badLine();
    void modelsAndTypes_data();
    void modelsAndTypes();
    void progressOnATerminal_data() { addBackendRows(); }
    void progressOnATerminal();
    void everyModelAsListed_data();
    void everyModelAsListed();

private:
    // The demo register on each engine, made once.
    std::map<QString, std::unique_ptr<TestRegister>> m_registers;
    // Holds every workbook built by the shared-register tests, named by backend and report so that
    // engines do not overwrite each other's files.
    QTemporaryDir m_folder;
};

void tst_ReportCommand::initTestCase()
{
    for (const QString &backend : testBackends()) {
        auto reg = std::make_unique<TestRegister>(backend);
        if (reg->notConfigured())
            continue; // its rows are skipped
        // Only a register that was made and filled by demo is stored, so tests look in m_registers
        // before using it.
        QVERIFY2(reg->isValid(), qPrintable(reg->error()));
        const Outcome demo =
            admin({QStringLiteral("demo"), QStringLiteral("--db"), reg->settings().url});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        m_registers[backend] = std::move(reg);
    }
}

void tst_ReportCommand::demoReports()
{
    QFETCH(QString, backend);
    if (!m_registers.count(backend))
        QSKIP(postgresNotConfigured);
    const TestRegister &reg = *m_registers.at(backend);
    const QStringList titles = {
        QStringLiteral("Количество автоматизированных рабочих мест по отделам ТАРВИС и филиалам"),
        QStringLiteral("Количество устройств различных категорий и моделей "),
        QStringLiteral("Количество устройств по отделам ТАРВИС и филиалам"),
        QStringLiteral("Перечень средств вычислительной техники")};
    // Reports 1 to 4 each go to their own file. A2 holds the report's title and A4 the first
    // header cell.
    for (int report = 1; report <= 4; ++report) {
        const QString file =
            m_folder.filePath(QStringLiteral("%1-%2.xlsx").arg(backend).arg(report));
        const Outcome built =
            admin({QStringLiteral("report"), QString::number(report), QStringLiteral("--db"),
                   reg.settings().url, QStringLiteral("--out"), file});
        QVERIFY2(built.exitCode == 0, qPrintable(built.err));
        QString error;
        const QJsonObject book = readWorkbook(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(cellAt(book, QStringLiteral("A2"))[QStringLiteral("value")].toString(),
                 titles.at(report - 1));
        QCOMPARE(cellAt(book, QStringLiteral("A4"))[QStringLiteral("value")].toString(),
                 QStringLiteral("№№"));
        // The row count is maxRow less the four rows above the table and, for reports 1 to 3, one
        // more row after it. For example, maxRow 20 gives 15 for report 2 and 16 for report 4. The
        // output must quote that count.
        const int rows = book[QStringLiteral("maxRow")].toInt() - 4 - (report == 4 ? 0 : 1);
        QVERIFY(built.out.contains(QStringLiteral("строк %1,").arg(rows)));
        if (report == 4) {
            // By default report 4 keeps only devices with UTLFLAG 0 and a model that does not
            // match AUTOSB$DEVID%.
            QCOMPARE(rows,
                     count(reg, QString::fromLatin1(equipmentCountSql)
                                    .arg(QLatin1String("0"), QLatin1String("AUTOSB$DEVID%"))));
        }
    }
    // With automatic configurations and written-off devices: every row.
    const QString file = m_folder.filePath(backend + QStringLiteral("-all.xlsx"));
    const Outcome all = admin({QStringLiteral("report"), QStringLiteral("4"),
                               QStringLiteral("--db"), reg.settings().url, QStringLiteral("--out"),
                               file, QStringLiteral("--noname"), QStringLiteral("--written-off")});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    QString error;
    // With --noname and --written-off the count is maxRow less 4, which must equal the query with
    // UTLFLAG up to 1 and no model excluded.
    const int rows = readWorkbook(file, &error)[QStringLiteral("maxRow")].toInt() - 4;
    QCOMPARE(
        rows,
        count(reg,
              QString::fromLatin1(equipmentCountSql).arg(QLatin1String("1"), QLatin1String(" "))));
}

// Both date forms name the same day, and a narrower period finds fewer rows.
void tst_ReportCommand::dateForms()
{
    const TestRegister &reg = *m_registers.at(QStringLiteral("sqlite"));
    auto rowsFor = [&](const QString &from, const QString &to) {
        const Outcome built = admin(
            {QStringLiteral("report"), QStringLiteral("4"), QStringLiteral("--db"),
             reg.settings().url, QStringLiteral("--out"),
             m_folder.filePath(QStringLiteral("d.xlsx")), QStringLiteral("--from"), from,
             QStringLiteral("--to"), to, QStringLiteral("--types"), QStringLiteral("mon,prt")});
        // Returns the error text when the run fails, so a refused date form also makes the
        // comparisons below fail.
        return built.exitCode == 0 ? built.out : built.err;
    };
    const QString iso = rowsFor(QStringLiteral("2010-01-01"), QStringLiteral("2012-06-30"));
    // The ISO and dd.MM.yyyy forms of the same period must give the same output, and a shorter
    // period must give a different one.
    QCOMPARE(rowsFor(QStringLiteral("01.01.2010"), QStringLiteral("30.06.2012")), iso);
    QVERIFY(iso.startsWith(QStringLiteral("Отчет 4")));
    QVERIFY(rowsFor(QStringLiteral("01.01.2010"), QStringLiteral("30.06.2011")) != iso);
}

void tst_ReportCommand::noData()
{
    const TestRegister &reg = *m_registers.at(QStringLiteral("sqlite"));
    const QString file = m_folder.filePath(QStringLiteral("none.xlsx"));
    for (const QStringList &criteria :
         {QStringList{QStringLiteral("--depts"), QStringLiteral("99999")},
          QStringList{QStringLiteral("--models"), QStringLiteral("НЕТ ТАКОЙ")},
          QStringList{QStringLiteral("--to"), QStringLiteral("01.01.1990")}}) {
        const Outcome none =
            admin(QStringList{QStringLiteral("report"), QStringLiteral("2"), QStringLiteral("--db"),
                              reg.settings().url, QStringLiteral("--out"), file} +
                  criteria);
        // Each criterion matches nothing. Every run must exit with 3, print the no-data message
        // and leave no file.
        QCOMPARE(none.exitCode, 3);
        QCOMPARE(none.err.trimmed(), QStringLiteral("Нет данных для вывода в отчет"));
        QVERIFY(!QFile::exists(file));
    }
}

void tst_ReportCommand::badLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // named is what the first line of err must contain: the bad option or value, or the allowed
    // range when the report number is missing or out of range.
    QTest::newRow("unknown option") << QStringList{"4", "--bogus"} << "--bogus";
    QTest::newRow("no number") << QStringList{"--out", "x.xlsx"} << "1 до 4";
    QTest::newRow("report 5") << QStringList{"5"} << "1 до 4";
    QTest::newRow("bad date") << QStringList{"4", "--from", "2013-13-01"} << "2013-13-01";
    QTest::newRow("bad type") << QStringList{"4", "--types", "sb,tv"} << "tv";
    QTest::newRow("bad department") << QStringList{"4", "--depts", "12,a"} << "\"a\"";
    QTest::newRow("not xlsx") << QStringList{"4", "--out", "r.pdf"} << "r.pdf";
    QTest::newRow("models file missing")
        << QStringList{"4", "--models-from", "/nonexistent/models.txt"}
        << "/nonexistent/models.txt";
    QTest::newRow("period reversed")
        << QStringList{"4", "--from", "2013-02-01", "--to", "2013-01-01"} << "2013-02-01";
}

// A wrong line is refused before anything runs, naming what is wrong.
void tst_ReportCommand::badLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const TestRegister &reg = *m_registers.at(QStringLiteral("sqlite"));
    QStringList line = QStringList{QStringLiteral("report")} + arguments;
    // Rows that give their own --out keep it. The others write to bad.xlsx, which must not be
    // created.
    if (!line.contains(QStringLiteral("--out")))
        line << QStringLiteral("--out") << m_folder.filePath(QStringLiteral("bad.xlsx"));
    line << QStringLiteral("--db") << reg.settings().url;
    const Outcome refused = admin(line);
    QCOMPARE(refused.exitCode, 2);
    // Only the first line of err is searched for the named text.
    QVERIFY2(refused.err.section(QLatin1Char('\n'), 0, 0).contains(named), qPrintable(refused.err));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("bad.xlsx"))));
}

namespace {

// Two monitors whose models differ only by what follows a ";".
void writeMonitors(const TestRegister &reg)
{
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                            "FIL_FLAG) values (1, 'ОТДЕЛ', 0)"));
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM) "
                            "values (1, 1, 'ИВАНОВ')"));
    // M2 and M3 share a model with a part after ";", while M1 has only the part before it. All
    // three are installed at workstation 1 in department 1.
    const char *monitors[] = {"(1, 2, 'M1', 'ЖК')", "(2, 2, 'M2', 'ЖК;22\"')",
                              "(3, 2, 'M3', 'ЖК;22\"')"};
    for (const char *values : monitors) {
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, "
                                "INVNUM, MODEL) values %1")
                     .arg(QString::fromUtf8(values)));
    }
    for (int devId = 1; devId <= 3; ++devId) {
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                                "INSDATE, UTLFLAG) values (1, %1, '2013-04-20 00:00:00', 0)")
                     .arg(devId));
    }
}

} // namespace

void tst_ReportCommand::modelsAndTypes_data()
{
    addBackendColumn();
    QTest::addColumn<QStringList>("options"); // "FILE" stands for the models file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstRow");
    for (const QString &backend : testBackends()) {
        const auto row = [&backend](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(text)));
        };
        // The file names a model with ";" in it, as the window could.
        row("models from a file") << backend << QStringList{"2", "--models-from", "FILE"} << 0
                                  << QStringLiteral("1|МОНИТОР|ЖК;22\"|2");
        // --models splits at ";": the same name reaches only its first part.
        row("models split") << backend << QStringList{"2", "--models", "ЖК;22\""} << 0
                            << QStringLiteral("1|МОНИТОР|ЖК|1");
        // With no device type ticked, report 3 has no data.
        row("report 3 with no type")
            << backend << QStringList{"3", "--types", ""} << 3 << QString();
        // With monitors ticked, report 3 counts all three monitors in the one department.
        row("report 3 with monitors")
            << backend << QStringList{"3", "--types", "mon"} << 0 << QStringLiteral("1|ОТДЕЛ|3");
    }
}

// Models named in a file, one a line, and report 3 with no type ticked.
void tst_ReportCommand::modelsAndTypes()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, firstRow);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeMonitors(reg);
    QTemporaryDir folder;
    const QString modelsFile = folder.filePath(QStringLiteral("models.txt"));
    QFile models(modelsFile);
    QVERIFY(models.open(QIODevice::WriteOnly));
    models.write("\xd0\x96\xd0\x9a;22\"\r\n\n"); // ЖК;22", a Windows line end, an empty line
    models.close();
    // Options that do not use --models-from stay unchanged.
    options.replaceInStrings(QStringLiteral("FILE"), modelsFile);

    const QString out = folder.filePath(QStringLiteral("r.xlsx"));
    const Outcome built = admin(
        QStringList{QStringLiteral("report")} + options +
        QStringList{QStringLiteral("--db"), reg.settings().url, QStringLiteral("--out"), out});
    QCOMPARE(built.exitCode, exitCode);
    if (exitCode != 0) {
        QCOMPARE(built.err.trimmed(), QStringLiteral("Нет данных для вывода в отчет"));
        QVERIFY(!QFile::exists(out));
        return;
    }
    // Not a terminal: no progress line.
    QCOMPARE(built.err, QString());
    QString error;
    const QJsonObject book = readWorkbook(out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Row 5 follows the header row at A4. The number of columns read is one more than the number
    // of "|" in the expected text, for example three for "1|ОТДЕЛ|3".
    QCOMPARE(rowText(book, 5, firstRow.count(u'|') + 1), firstRow);
}

// On a terminal the rows written are counted on one line of err, which is
// cleared before the command's own output.
void tst_ReportCommand::progressOnATerminal()
{
    QFETCH(QString, backend);
    if (!m_registers.count(backend))
        QSKIP(postgresNotConfigured);
    const TestRegister &reg = *m_registers.at(backend);
    auto session = reg.openSession();
    session->connectToDatabase();
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // Runs in process with string streams. setProgressShown(true) turns on the progress line a
    // terminal would get, which a child process's pipe does not.
    ReportCommand command(*session, outStream, errStream);
    command.setProgressShown(true);
    ReportOptions options;
    options.number = 4;
    options.outFile = m_folder.filePath(backend + QStringLiteral("-progress.xlsx"));
    options.withAutomatic = true;
    options.withWrittenOff = true;
    QCOMPARE(command.run(options), 0);
    const int rows = int(count(
        reg, QString::fromLatin1(equipmentCountSql).arg(QLatin1String("1"), QLatin1String(" "))));
    QVERIFY2(err.startsWith(QStringLiteral("\rОтчет 4: записано строк ")), qPrintable(err));
    // Every update begins with "\r" so that it overwrites the last. The final count equals all
    // rows with written-off and automatic devices included. "\r\033[K" then erases the line before
    // the summary goes to out.
    QVERIFY2(err.endsWith(QStringLiteral("\rОтчет 4: записано строк %1\r\033[K").arg(rows)),
             qPrintable(err));
    QVERIFY(out.contains(QStringLiteral("строк %1,").arg(rows)));
}

void tst_ReportCommand::everyModelAsListed_data()
{
    addBackendColumn();
    QTest::addColumn<int>("report");
    QTest::addColumn<bool>("noname");
    for (const QString &backend : testBackends()) {
        for (const int report : {2, 3, 4}) {
            for (const bool noname : {false, true}) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1: report %2%3")
                                   .arg(backend)
                                   .arg(report)
                                   .arg(noname ? QStringLiteral(", --noname") : QString())))
                    << backend << report << noname;
            }
        }
    }
}

// Every model, the default, is taken without listing the models: the report
// must hold exactly the rows it holds when every model the list offers is
// named, automatic configurations left out unless --noname.
void tst_ReportCommand::everyModelAsListed()
{
    QFETCH(QString, backend);
    QFETCH(int, report);
    QFETCH(bool, noname);
    if (!m_registers.count(backend))
        QSKIP(postgresNotConfigured);
    const TestRegister &reg = *m_registers.at(backend);

    const auto session = reg.openSession();
    session->connectToDatabase();
    CriteriaLists lists(*session);
    // The same scope text is passed to both list calls below.
    const QString scope = QStringLiteral(" >=0");
    QList<qint64> departments;
    for (const ReportDepartment &department : lists.departments(scope, true, true))
        departments << department.id;
    QByteArray names;
    int listed = 0;
    // Every model the list offers for those departments and for all device types, including
    // automatic configurations only with noname. They are written one per line into the models
    // file.
    for (const ReportModel &model : lists.models(scope, departments, DeviceTypes::all(), noname)) {
        names += model.model.toUtf8() + '\n';
        ++listed;
    }
    // At least two models, so the named run really lists several.
    QVERIFY(listed > 1);
    QTemporaryDir folder;
    const QString modelsFile = folder.filePath(QStringLiteral("models.txt"));
    QFile file(modelsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(names);
    file.close();

    QStringList common{QStringLiteral("report"), QString::number(report), QStringLiteral("--db"),
                       reg.settings().url, QStringLiteral("--written-off")};
    if (noname)
        common << QStringLiteral("--noname");
    const QString every = folder.filePath(QStringLiteral("every.xlsx"));
    const QString named = folder.filePath(QStringLiteral("named.xlsx"));
    const Outcome everyBuilt = admin(common + QStringList{QStringLiteral("--out"), every});
    QVERIFY2(everyBuilt.exitCode == 0, qPrintable(everyBuilt.err));
    const Outcome namedBuilt =
        admin(common + QStringList{QStringLiteral("--models-from"), modelsFile,
                                   QStringLiteral("--out"), named});
    QVERIFY2(namedBuilt.exitCode == 0, qPrintable(namedBuilt.err));
    QString error;
    const QJsonObject everyBook = readWorkbook(every, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject namedBook = readWorkbook(named, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // More than five rows rules out an empty table. The books must then match in size and cell for
    // cell.
    QVERIFY(everyBook[u"maxRow"].toInt() > 5);
    QCOMPARE(everyBook[u"maxRow"].toInt(), namedBook[u"maxRow"].toInt());
    QCOMPARE(everyBook[u"cells"].toObject(), namedBook[u"cells"].toObject());
}

QTEST_GUILESS_MAIN(tst_ReportCommand)
#include "tst_reportcommand.moc"
