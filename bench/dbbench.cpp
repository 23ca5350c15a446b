// Measures what the access layer adds to the workstation list's statement:
// TOraQuery opening and walking it, beside the engines' own command-line
// clients running the same translated statement, and the translation itself;
// and what the register's history adds to a saved change.

#include "armliststate.h"
#include "benchregister.h"
#include "mainwindow.h"
#include "postgresengine.h"
#include "sqliteengine.h"
#include "toraquery.h"
#include "torasession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The scope clause that ArmListState puts after the list's department column; ">=0" admits every
// department number from zero up.
const QString fullScope = QStringLiteral(" >=0");

// The list is taken by value and sorted as a copy. For an even count the upper middle wins:
// {3,1,4,2} sorts to {1,2,3,4} and gives 3. An empty list gives 0, so a figure that was never
// taken prints as zero.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Opens the list's statement (empty filters, full scope) and reads every row.
double walkList(TOraSession &session, int fetchRows, int *rows)
{
    // The timer covers building the statement, its translation, execution and fetching; fetchRows
    // goes to TOraQuery unchanged, and main passes 0 and 500.
    TOraQuery query(&session);
    query.setFetchRows(fetchRows);
    QElapsedTimer timer;
    timer.start();
    ArmListState().applyTo(query, MainWindow::baseListSqlText, fullScope);
    query.open();
    int count = 0;
    // Every field of every row is read and dropped, so the time includes turning each value into a
    // result.
    for (query.first(); !query.eof(); query.next()) {
        for (int i = 0; i < query.fieldCount(); ++i)
            query.fieldValue(i);
        ++count;
    }
    *rows = count;
    // Nanoseconds to milliseconds: 12,500,000 ns gives 12.5 ms.
    return timer.nsecsElapsed() / 1e6;
}

// The translated statement straight through Qt SQL, reading every value: what
// the layer itself adds is the difference to walkList.
double walkQtSql(TOraSession &session, int *rows)
{
    // This session-less query only builds the SQL text. The timer starts after translation, so
    // this figure leaves out both building and translating.
    TOraQuery listQuery(nullptr);
    ArmListState().applyTo(listQuery, MainWindow::baseListSqlText, fullScope);
    const TranslatedStatement &statement = session.dialect().translate(listQuery.sql());
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(session.database());
    query.setForwardOnly(true);
    query.prepare(statement.text);
    // Each parameter the translation produced is bound to "%%", the value the list's empty filters
    // come to (see nativeListText).
    for (int i = 0; i < statement.params.size(); ++i)
        query.bindValue(i, QStringLiteral("%%"));
    query.exec();
    int count = 0;
    while (query.next()) {
        // Only the first four columns are read on this path.
        for (int i = 0; i < 4; ++i)
            query.value(i);
        ++count;
    }
    *rows = count;
    return timer.nsecsElapsed() / 1e6;
}

// The statement as the engine runs it, its string parameters written in.
QString nativeListText(const SqlDialect &dialect)
{
    // The same statement walkList runs, translated by the engine's dialect, with its placeholders
    // turned into literals.
    TOraQuery query(nullptr);
    ArmListState().applyTo(query, MainWindow::baseListSqlText, fullScope);
    QString text = dialect.translate(query.sql()).text;
    // Every '?' in the translated text becomes the quoted literal '%%', so the client filters the
    // way the layer binds.
    text.replace(QLatin1Char('?'), QLatin1String("'%%'")); // every parameter is "%" + "" + "%"
    return text;
}

// The time covers starting the process, feeding it input and the whole run. It gives up after
// 600000 ms, ten minutes. A timeout or a nonzero exit prints the client's stderr and returns -1,
// which enters the median like any other figure.
double runClient(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// Runs the list's statement through the engine's own command-line client over the register at
// settings.
double clientTime(const QString &backend, const ConnectionSettings &settings, const QString &text)
{
    if (backend == QLatin1String("sqlite")) {
        const QDir dir(settings.sqliteFolder());
        // The script attaches register.db under ZEM_DEVELOPER beside zivede.db, makes LIKE compare
        // case exactly, and sends every row to /dev/null, so printing costs nothing in the figure.
        const QByteArray script =
            (QStringLiteral("ATTACH '%1' AS ZEM_DEVELOPER;\nPRAGMA case_sensitive_like=ON;\n"
                            ".output /dev/null\n%2;\n")
                 .arg(dir.filePath(QStringLiteral("register.db")), text))
                .toUtf8();
        return runClient(QStringLiteral("sqlite3"),
                         {QStringLiteral("-batch"), dir.filePath(QStringLiteral("zivede.db"))},
                         script);
    }
    // search_path lets names without a schema resolve in zem_developer first.
    const QByteArray script = (QStringLiteral("SET search_path TO zem_developer, public;\n") +
                               text + QStringLiteral(";\n"))
                                  .toUtf8();
    // -X skips the user's psqlrc; -q, -A and -t drop messages, alignment and headers; and -o
    // /dev/null throws the rows away.
    return runClient(QStringLiteral("psql"),
                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                      QStringLiteral("-t"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                      QStringLiteral("-d"), settings.url},
                     script);
}

// Milliseconds per saved change of a workstation's room: one update and
// its commit, as the workstation editor's save makes it.
double saveRoomMs(TOraSession &session, int changes, int round)
{
    // The statement is written in the layer's form, with its schema and @PROD link, for the
    // session to translate. It updates ARMIDs 1 to changes, each committed on its own.
    TOraQuery update(&session);
    update.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = :ROOM where "
                                 "ARMID = :ARMID"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < changes; ++i) {
        // Round and index make each value distinct: round -1, i 3 gives "R-1-3".
        update.setParamAsString(QStringLiteral("ROOM"), QStringLiteral("R%1-%2").arg(round).arg(i));
        update.setParamAsInteger(QStringLiteral("ARMID"), 1 + i);
        update.execute();
        session.commit();
    }
    // The total is divided by changes, so changes must be above zero: 60 ms over 200 saves gives
    // 0.3 ms.
    return timer.nsecsElapsed() / 1e6 / changes;
}

// A saved change on the register with its history, and on a register of the
// same size without any history, their runs taken in turn so that both meet
// the machine alike: the ratio is what the history costs an editor's save.
void historyFigures(const QString &backend, const BenchRegister &reg, int workstations, int runs)
{
    // A second register of the same size, built and filled apart from reg. Its database name
    // differs, because BenchRegister numbers each one it makes.
    BenchRegister plain(backend, workstations);
    if (!plain.isValid()) {
        std::printf("%-10s history figures skipped: %s\n", qPrintable(backend),
                    qPrintable(plain.error()));
        return;
    }
    // dropHistory throws DbError, which is not caught here.
    plain.dropHistory();
    const int changes = 200;
    TOraSession withSession;
    TOraSession withoutSession;
    withSession.setSettings(reg.settings());
    withoutSession.setSettings(plain.settings());
    QList<double> with, without;
    // Each session gets its history user before it connects, then one discarded pass of saves.
    for (TOraSession *session : {&withSession, &withoutSession}) {
        session->setHistoryUser(QStringLiteral("BENCH"));
        session->connectToDatabase();
        saveRoomMs(*session, changes, -1); // warm the caches
    }
    for (int run = 0; run < runs; ++run) {
        with << saveRoomMs(withSession, changes, run);
        without << saveRoomMs(withoutSession, changes, run);
    }
    const double withMs = median(with);
    const double withoutMs = median(without);
    std::printf("%-10s saved change of a room (update and commit): with history %.3f ms, "
                "without %.3f ms, ratio %.2f\n",
                qPrintable(backend), withMs, withoutMs, withoutMs > 0 ? withMs / withoutMs : 0.0);
}

// Each round uses a fresh dialect, so every translation starts from an empty cache. A single
// dialect warmed with all the statements then answers 100000 lookups in turn, with i % size
// choosing the statement.
template<typename Dialect>
void translationFigures(const char *engine, const QStringList &statements)
{
    const int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        Dialect fresh; // an empty cache each round
        for (const QString &sql : statements)
            fresh.translate(sql);
    }
    // With 4 statements and 200 rounds, the elapsed time is divided over 800 translations, in
    // microseconds.
    const double uncachedUs = timer.nsecsElapsed() / 1e3 / (rounds * statements.size());

    Dialect cached;
    for (const QString &sql : statements)
        cached.translate(sql);
    const int lookups = 100000;
    timer.restart();
    for (int i = 0; i < lookups; ++i)
        cached.translate(statements.at(i % statements.size()));
    const double cachedUs = timer.nsecsElapsed() / 1e3 / lookups;
    std::printf("translation %-10s first time %8.1f us/statement, cached %6.2f us/statement\n",
                engine, uncachedUs, cachedUs);
}

// Microseconds per short statement, with the server's silence watched (the
// statement on the engine's call thread) or not (ResponseTimeout=0).
double shortStatementMicroseconds(const ConnectionSettings &settings, int responseTimeout)
{
    // A new session is made on each call, so connecting lies outside the timer. i % 10 cycles
    // through ten statement texts.
    ConnectionSettings watched = settings;
    watched.responseTimeoutSeconds = responseTimeout;
    TOraSession session;
    session.setSettings(watched);
    session.connectToDatabase();
    TOraQuery query(&session);
    const int statements = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < statements; ++i) {
        query.setSql(QStringLiteral("select %1 as N from dual").arg(i % 10));
        query.open();
    }
    // Nanoseconds over 2000 statements: 4,000,000 ns gives 2.0 us per statement.
    return timer.nsecsElapsed() / 1000.0 / statements;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Access-layer figures on a generated register"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("workstations"), QStringLiteral("Register size."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per figure (median)."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.process(app);
    // A value that is not a number gives 0 workstations.
    const int workstations = parser.value(QStringLiteral("workstations")).toInt();
    // At least one run, so no median list is ever empty.
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    if (parser.value(QStringLiteral("backend")) != QLatin1String("all"))
        backends = {parser.value(QStringLiteral("backend"))};

    // The statements for the translation figures are built before any register exists; translation
    // needs no connection.
    TOraQuery listQuery(nullptr);
    ArmListState().applyTo(listQuery, MainWindow::baseListSqlText, fullScope);
    const QStringList statements{
        listQuery.sql(),
        MainWindow::baseListSqlText + QStringLiteral(" WHERE TERDEPT >=0 ORDER BY TERNAM, FIO"),
        QStringLiteral("select SUM(ADMIN) AS ISADMIN from ZEM_DEVELOPER.INVENT_USPRIVS@PROD "
                       "where USERID=:USERID"),
        QStringLiteral(" Select decode(FIL_FLAG, 0, 'Отдел ТАРВИС', 1, 'Филиал') AS FFLAG, "
                       "FIL_FLAG, DEPT_NAME TDNAME, DEPT_ID TDID FROM "
                       "ZEM_DEVELOPER.INVENT_DEPTS@PROD ORDER BY FFLAG, DEPT_NAME ")};
    // Both dialects are timed on every run, whatever --backend says.
    translationFigures<SqliteDialect>("sqlite", statements);
    translationFigures<PostgresDialect>("postgresql", statements);

    for (const QString &backend : backends) {
        // On PostgreSQL this register's database is dropped when reg goes out of scope at the end
        // of each pass.
        BenchRegister reg(backend, workstations);
        if (!reg.isValid()) {
            std::printf("%-10s skipped: %s\n", qPrintable(backend), qPrintable(reg.error()));
            continue;
        }
        std::printf("%-10s register of %d workstations filled in %.1f s\n", qPrintable(backend),
                    workstations, reg.fillSeconds());
        TOraSession session;
        session.setSettings(reg.settings());
        session.connectToDatabase();
        const QString nativeText = nativeListText(session.dialect());
        // The short-statement figures are taken only on PostgreSQL, alternating unwatched and
        // watched runs.
        if (backend == QLatin1String("postgresql")) {
            QList<double> unwatched, watched;
            for (int run = 0; run < runs; ++run) {
                unwatched << shortStatementMicroseconds(reg.settings(), 0);
                watched << shortStatementMicroseconds(reg.settings(), 60);
            }
            std::printf("%-10s short statement: %6.1f us unwatched, %6.1f us with the silence "
                        "watched\n",
                        qPrintable(backend), median(unwatched), median(watched));
        }

        {
            QList<double> qt;
            int rows = 0;
            // A first, discarded walk warms the caches before the timed runs.
            walkQtSql(session, &rows);
            for (int run = 0; run < runs; ++run)
                qt << walkQtSql(session, &rows);
            std::printf("%-10s list of %d rows straight through Qt SQL: %8.1f ms\n",
                        qPrintable(backend), rows, median(qt));
        }
        // 0 passes the fetch size unchanged to TOraQuery; 500 gives batches of 500.
        for (const int fetchRows : {0, 500}) {
            QList<double> layer, client;
            int rows = 0;
            walkList(session, fetchRows, &rows); // warm the caches alike
            // The client also gets one discarded run, so both sides start warm.
            clientTime(backend, reg.settings(), nativeText);
            for (int run = 0; run < runs; ++run) {
                layer << walkList(session, fetchRows, &rows);
                client << clientTime(backend, reg.settings(), nativeText);
            }
            const double layerMs = median(layer);
            const double clientMs = median(client);
            std::printf("%-10s list of %d rows, fetch %s: TOraQuery %8.1f ms, %s %8.1f ms, "
                        "ratio %.2f\n",
                        qPrintable(backend), rows,
                        fetchRows ? "in batches of 500" : "whole        ", layerMs,
                        backend == QLatin1String("sqlite") ? "sqlite3" : "psql   ", clientMs,
                        clientMs > 0 ? layerMs / clientMs : 0.0);
        }
        // Closed before historyFigures, which opens sessions of its own and builds a second
        // register.
        session.disconnectFromDatabase();
        historyFigures(backend, reg, workstations, runs);
    }
    // The peak covers everything the process did, every register and backend included.
    std::printf("peak memory %.1f MB\n", peakMemoryMb());
    return 0;
}
