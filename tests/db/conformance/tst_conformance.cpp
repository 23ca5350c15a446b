// Every statement of the system, run through the access layer on each engine
// against one small register, must give the rows Oracle gives. The statements,
// the register and the expected rows are data: fixture.sql and *.cases in this
// folder.

#include "conformancecases.h"
#include "dberror.h"
#include "sqldialect.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

// The folder is fixed at build time by ZIVEDE_CONFORMANCE_DIR; fixture.sql and the *.cases files
// are read from it.
QString dataDir()
{
    return QStringLiteral(ZIVEDE_CONFORMANCE_DIR);
}

// A register with the fixture loaded, and the session the cases run on.
struct Engine
{
    std::unique_ptr<TestRegister> reg;
    std::unique_ptr<TOraSession> session;
    // Empty unless the register, the session or the fixture failed; once set, every case of that
    // backend fails with it.
    QString error;
};

} // namespace

class tst_Conformance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void statements_data();
    void statements();

private:
    Engine &engine(const QString &backend);
    QString translated(TOraSession &session, const QString &sql) const;
    QString runQuery(TOraSession &session, const QString &sql, const QList<TypedParameter> &params,
                     const ExpectedRows &expected) const;
    QString runCase(TOraSession &session, const ConformanceCase &c) const;

    QList<ConformanceCase> m_cases;
    QList<FixtureStatement> m_fixture;
    // One Engine per backend, made on that backend's first case and kept to the end, so the
    // fixture loads once per backend; std::map keeps the returned references valid as other
    // engines are added.
    std::map<QString, Engine> m_engines;
};

// QTest runs this before statements_data, so m_cases is filled when the rows are made. Case files
// are read in name order and appended, so a row's index follows file order, then order within a
// file.
void tst_Conformance::initTestCase()
{
    QString error;
    QVERIFY2(
        conformance::parseFixture(dataDir() + QLatin1String("/fixture.sql"), m_fixture, &error),
        qPrintable(error));
    const QStringList files =
        QDir(dataDir()).entryList({QStringLiteral("*.cases")}, QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(QLatin1String("no case files in ") + dataDir()));
    for (const QString &file : files) {
        QVERIFY2(conformance::parseCaseFile(dataDir() + QLatin1Char('/') + file, m_cases, &error),
                 qPrintable(error));
    }
}

void tst_Conformance::cleanupTestCase()
{
    // Disconnects before destroying the session, and destroys the session before the register it
    // came from.
    for (auto &[backend, e] : m_engines) {
        if (e.session)
            e.session->disconnectFromDatabase();
        e.session.reset();
        e.reg.reset();
    }
}

// A failed Engine stays in the map with its error and is returned as it is, so later cases of the
// backend fail at once with the same message instead of setting it up again.
Engine &tst_Conformance::engine(const QString &backend)
{
    auto it = m_engines.find(backend);
    if (it != m_engines.end())
        return it->second;
    Engine &e = m_engines[backend];
    e.reg = std::make_unique<TestRegister>(backend);
    if (!e.reg->isValid()) {
        e.error = QLatin1String("register: ") + e.reg->error();
        return e;
    }
    e.session = e.reg->openSession();
    int number = 0;
    try {
        for (const FixtureStatement &statement : std::as_const(m_fixture)) {
            // number is the 1-based position of the running statement, so on failure value(number
            // - 1) finds its SQL for the report.
            ++number;
            TOraQuery query(e.session.get());
            query.setSql(statement.sql);
            conformance::applyParams(query, statement.params);
            query.execute();
        }
        // One commit after the whole fixture; each case's rollback returns to this state.
        e.session->commit();
    } catch (const DbError &failure) {
        e.error = QStringLiteral("fixture statement %1 failed: %2\n%3\ntranslated: %4")
                      .arg(number)
                      .arg(failure.serverText(), failure.statement(),
                           translated(*e.session, m_fixture.value(number - 1).sql));
    }
    return e;
}

QString tst_Conformance::translated(TOraSession &session, const QString &sql) const
{
    // Used for reports: a DbError here becomes part of the returned text instead of leaving the
    // report half built.
    try {
        session.connectToDatabase();
        const TranslatedStatement &statement = session.dialect().translate(sql);
        if (!statement.sequenceName.isEmpty())
            return QStringLiteral("(drawn from sequence %1 as %2)")
                .arg(statement.sequenceName, statement.sequenceAlias);
        return statement.text;
    } catch (const DbError &error) {
        return QLatin1String("(not translated: ") + error.serverText() + QLatin1Char(')');
    }
}

// Reads the result twice: in batches as the list does (two rows a batch, so
// results end both on a full batch and on a part of one), and whole as the
// reports do (FetchAll, where the record count is the size of the result).
QString tst_Conformance::runQuery(TOraSession &session, const QString &sql,
                                  const QList<TypedParameter> &params,
                                  const ExpectedRows &expected) const
{
    // Decided once from the SQL and used for both passes.
    const bool ordered = conformance::hasTopLevelOrderBy(sql);
    for (const bool fetchAll : {false, true}) {
        TOraQuery query(&session);
        query.setSql(sql);
        conformance::applyParams(query, params);
        query.setFetchAll(fetchAll);
        query.setFetchRows(fetchAll ? 0 : 2);
        query.open();
        // The count is read right after opening, before any row is read; -1 marks the batch pass,
        // where it is not checked.
        const int counted = fetchAll ? query.recordCount() : -1;
        const QList<QStringList> rows = conformance::readRows(query);
        QString difference = conformance::compareRows(expected, query.fieldNames(), rows, ordered);
        // For example, expected groups holding 5 rows and a record count of 4 add a line to the
        // report.
        if (fetchAll && counted != expected.rowCount())
            difference += QStringLiteral("record count after opening: %1\n").arg(counted);
        if (!difference.isEmpty())
            return (fetchAll ? QLatin1String("fetched whole: ") : QLatin1String("in batches: ")) +
                   difference;
    }
    return {};
}

// Runs one case; returns "" when the engine gave what Oracle gives.
QString tst_Conformance::runCase(TOraSession &session, const ConformanceCase &c) const
{
    // Setup runs on the case's session and is not undone here; statements() rolls back after every
    // case.
    for (const QString &statement : c.setup) {
        TOraQuery query(&session);
        query.setSql(statement);
        query.execute();
    }
    switch (c.kind) {
    case ConformanceCase::Kind::Rows:
        return runQuery(session, c.sql, c.params, c.rows);
    case ConformanceCase::Kind::Changed: {
        TOraQuery query(&session);
        query.setSql(c.sql);
        conformance::applyParams(query, c.params);
        query.execute();
        // The change must report exactly the count given in --- changed N.
        if (query.rowsAffected() != c.changed)
            return QStringLiteral("changed %1 rows, expected %2")
                .arg(query.rowsAffected())
                .arg(c.changed);
        for (const CaseCheck &check : c.checks) {
            // Checks run in the same transaction, after the change, so they see it; they are bound
            // with the case's own parameters.
            const QString difference = runQuery(session, check.sql, c.params, check.rows);
            if (!difference.isEmpty())
                return QStringLiteral("check:\n%1\ntranslated:\n%2\n%3")
                    .arg(check.sql, translated(session, check.sql), difference);
        }
        return {};
    }
    case ConformanceCase::Kind::Sequence: {
        qint64 values[2] = {0, 0};
        // Two draws: each must give one column named sequenceColumn, ignoring case, and the second
        // must be the first plus one, so 7 and 8 pass while 7 and 9, or 0 and 1, fail.
        for (qint64 &value : values) {
            TOraQuery query(&session);
            query.setSql(c.sql);
            query.open();
            if (query.fieldCount() != 1 ||
                query.fieldNames().first().compare(c.sequenceColumn, Qt::CaseInsensitive) != 0)
                return QStringLiteral("expected the one column %1, got %2")
                    .arg(c.sequenceColumn, query.fieldNames().join(QLatin1String(", ")));
            value = query.fieldAsInteger(c.sequenceColumn);
        }
        if (values[0] < 1 || values[1] != values[0] + 1)
            return QStringLiteral("draws gave %1 and %2").arg(values[0]).arg(values[1]);
        return {};
    }
    }
    return {};
}

void tst_Conformance::statements_data()
{
    addBackendColumn();
    QTest::addColumn<int>("index");
    // One row per backend and case, tagged backend: file: name; index points into m_cases.
    for (const QString &backend : testBackends()) {
        for (int i = 0; i < m_cases.size(); ++i) {
            const ConformanceCase &c = m_cases.at(i);
            QTest::newRow(
                qPrintable(backend + QLatin1String(": ") + c.file + QLatin1String(": ") + c.name))
                << backend << i;
        }
    }
}

void tst_Conformance::statements()
{
    QFETCH(QString, backend);
    QFETCH(int, index);
    Engine &e = engine(backend);
    REQUIRE_REGISTER(*e.reg);
    QVERIFY2(e.error.isEmpty(), qPrintable(e.error));
    const ConformanceCase &c = m_cases.at(index);
    TOraSession &session = *e.session;

    QString difference;
    try {
        difference = runCase(session, c);
    } catch (const DbError &error) {
        // The statement of the error is added only when it is not the case's own SQL, which the
        // message shows anyway.
        difference = QLatin1String("server: ") + error.serverText() +
                     (error.statement().isEmpty() || error.statement() == c.sql
                          ? QString()
                          : QLatin1String("\nin: ") + error.statement());
    }
    // Changes of a case never reach the next one.
    try {
        // Runs whether or not the case failed; a failing rollback joins the report.
        session.rollback();
    } catch (const DbError &error) {
        difference += QLatin1String("\nrollback failed: ") + error.serverText();
    }
    if (!difference.isEmpty()) {
        // The report shows the case's SQL as written, then as the session's dialect translates it,
        // then the difference.
        const QString message = QStringLiteral("\nOracle text:\n%1\ntranslated:\n%2\n%3")
                                    .arg(c.sql, translated(session, c.sql), difference);
        QFAIL(qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(tst_Conformance)
#include "tst_conformance.moc"
