/*
 * Checks ReportDefinition and the ReportCriteria list helpers without a database: the literal
 * lists built from departments, types and models, the query text each report fills in from the
 * criteria, report 3's layout as the chosen types change, and what an out-of-range report number
 * gives. Every test starts from sampleCriteria, a fixed set: departments 12 and 40, system units
 * and printers, one mixed-case model with a space, written-off devices included, and April to May
 * 2013. Queries are checked only by fragments they must, or must not, contain.
 */
#include "reportdefinition.h"

#include <QTest>

namespace {

ReportCriteria sampleCriteria()
{
    ReportCriteria criteria;
    criteria.terrsIn = ReportCriteria::departmentList({12, 40});
    criteria.typesIn = ReportCriteria::typeList(true, false, true, false);
    criteria.modelsIn = ReportCriteria::modelList({QStringLiteral("Acer x1")});
    criteria.accUtiledIn = QStringLiteral("1");
    criteria.dateBegin = QDate(2013, 4, 1);
    criteria.dateEnd = QDate(2013, 5, 31);
    // The flags are set to match typeList's units and printers. Headers and count columns follow
    // the flags, as typeColumns shows by changing only the flags.
    criteria.systemUnits = true;
    criteria.printers = true;
    return criteria;
}

} // namespace

class tst_ReportDefinition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lists_data();
    void lists();
    void filledQuery_data();
    void filledQuery();
    void quotedModelStaysOneLiteral();
    void typeColumns_data();
    void typeColumns();
    void noReport();
};

void tst_ReportDefinition::lists_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    // Each list has a fixed entry, first for departments and models and last for types, so it is
    // never empty. With no choice, that entry alone is left.
    QTest::newRow("no department") << ReportCriteria::departmentList({}) << "9999";
    QTest::newRow("two departments") << ReportCriteria::departmentList({12, 40}) << "9999, 12, 40";
    // Type numbers are joined with bare commas, and the others with ", ".
    QTest::newRow("no type") << ReportCriteria::typeList(false, false, false, false) << "0";
    QTest::newRow("units and printers")
        << ReportCriteria::typeList(true, false, true, false) << "1,3,0";
    QTest::newRow("no model") << ReportCriteria::modelList({}) << "'z_*!*'";
    QTest::newRow("two models") << ReportCriteria::modelList({"A", "B"}) << "'z_*!*', 'A', 'B'";
    // Each quote is doubled, so each name stays one quoted literal, the second one included.
    QTest::newRow("quotes doubled") << ReportCriteria::modelList({"O'NEIL", "x' OR '1'='1"})
                                    << "'z_*!*', 'O''NEIL', 'x'' OR ''1''=''1'";
}

void tst_ReportDefinition::lists()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void tst_ReportDefinition::filledQuery_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QStringList>("contained");
    // Report 1 reads workstations and their devices, and filters on the department list just as
    // built.
    QTest::newRow("1") << 1
                       << QStringList{"FROM ZEM_DEVELOPER.INVENT_ARMS@PROD A",
                                      "FROM ZEM_DEVELOPER.INVENT_ARMDEVS@PROD WHERE",
                                      "A.TERDEPT IN (9999, 12, 40)"};
    // Dates as dd.mm.yyyy texts, model names in their own case after the
    // upper-casing, the automatic names' pattern and substitute.
    QTest::newRow("2") << 2
                       << QStringList{"INSDATE BETWEEN '01.04.2013' AND '31.05.2013'",
                                      "MODEL IN ('z_*!*', 'Acer x1')",
                                      "UTLFLAG <= 1",
                                      "DEVTYPE IN (1,3,0)",
                                      "LIKE 'AUTOSB$DEVID%'",
                                      "THEN '*БЕЗ_ИМЕНИ*'",
                                      "FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD S"};
    // The LEFT JOIN keeps devices that have no configuration. The aliased filters show where the
    // written-off and type conditions apply.
    QTest::newRow("4") << 4
                       << QStringList{"LEFT JOIN ZEM_DEVELOPER.INVENT_SHIPS@PROD S",
                                      "AD.UTLFLAG <= 1", "DVR.DEVTYPE IN (1,3,0)",
                                      "ORDER BY TDNAME, FIO, DTYPE DESC, UTLFLAG"};
}

void tst_ReportDefinition::filledQuery()
{
    QFETCH(int, report);
    QFETCH(QStringList, contained);
    const ReportStatements statements = ReportDefinition(report).statements(sampleCriteria());
    for (const QString &part : contained)
        QVERIFY2(statements.query.contains(part), qPrintable(part));
    // No '#' may remain, so markers such as #INSTDATEBEG# have all been filled in. No bare '
    // INVENT_' may appear, so every table carries its schema prefix.
    QVERIFY(!statements.query.contains(QLatin1Char('#')));
    QVERIFY(!statements.query.contains(QStringLiteral(" INVENT_")));
    // Report 4 has no totals query. The others wrap the whole row query as a subquery, so totals
    // are taken over the same rows.
    if (report == 4) {
        QVERIFY(statements.totals.isEmpty());
    } else {
        QVERIFY(statements.totals.contains(QStringLiteral("FROM (") + statements.query +
                                           QStringLiteral(") ")));
    }
}

// Criteria are put in once: a name that reads like a placeholder or a table
// stays as typed, inside its quotes.
void tst_ReportDefinition::quotedModelStaysOneLiteral()
{
    ReportCriteria criteria = sampleCriteria();
    criteria.modelsIn = ReportCriteria::modelList(
        {QStringLiteral("#INSTDATEBEG# INVENT_ARMS"), QStringLiteral("O'NEIL")});
    const QString query = ReportDefinition(2).statements(criteria).query;
    QVERIFY(query.contains(
        QStringLiteral("MODEL IN ('z_*!*', '#INSTDATEBEG# INVENT_ARMS', 'O''NEIL')")));
}

void tst_ReportDefinition::typeColumns_data()
{
    QTest::addColumn<QString>("types");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("countsKept");
    QTest::addColumn<QString>("totalsEnd");
    // With all four types, the totals end on four sums. With fewer, one ' ' column follows the
    // sums, and with none it stands alone.
    QTest::newRow("all")
        << "1234"
        << QStringList{"№№",       "Филиал/отдел ТАРВИС", "Системные блоки", "Мониторы", "Принтеры",
                       "Блоки UPS"}
        << QList<int>{10, 110, 10, 10, 10, 10} << "SBL MON PRT USB"
        << "SUM(SBL), SUM(MON), SUM(PRT), SUM(USB) FROM";
    QTest::newRow("printers") << "3" << QStringList{"№№", "Филиал/отдел ТАРВИС", "Принтеры"}
                              << QList<int>{10, 110, 10} << "PRT"
                              << "SUM(PRT), ' ' FROM";
    QTest::newRow("none") << "" << QStringList{"№№", "Филиал/отдел ТАРВИС"} << QList<int>{10, 110}
                          << ""
                          << "' ' FROM";
}

void tst_ReportDefinition::typeColumns()
{
    QFETCH(QString, types);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);
    QFETCH(QString, countsKept);
    QFETCH(QString, totalsEnd);
    ReportCriteria criteria = sampleCriteria();
    criteria.systemUnits = types.contains(QLatin1Char('1'));
    criteria.monitors = types.contains(QLatin1Char('2'));
    criteria.printers = types.contains(QLatin1Char('3'));
    criteria.upsUnits = types.contains(QLatin1Char('4'));
    const ReportDefinition report(3);
    const ReportLayout layout = report.layout(criteria);
    QCOMPARE(layout.headers, headers);
    QCOMPARE(layout.widths, widths);
    QCOMPARE(layout.columnCount(), int(headers.size()));
    // Column 2, the department name, aligns left whichever types are chosen.
    QCOMPARE(layout.alignments.at(1), QLatin1Char('l'));
    QCOMPARE(layout.orientation, 2);

    const ReportStatements statements = report.statements(criteria);
    // Each count column ends in "END) " plus its alias and must appear exactly when its type is
    // chosen.
    for (const char *alias : {"SBL", "MON", "PRT", "USB"}) {
        QCOMPARE(statements.query.contains(QStringLiteral("END) ") + QLatin1String(alias)),
                 countsKept.contains(QLatin1String(alias)));
    }
    // simplified() folds line breaks and runs of spaces, so the fragment can be matched with
    // single spaces.
    QVERIFY2(statements.totals.simplified().contains(totalsEnd), qPrintable(statements.totals));
}

void tst_ReportDefinition::noReport()
{
    // 0 and 5 lie outside the four reports, and -1 is negative. Each must give an invalid
    // definition with no columns and an empty query.
    for (const int number : {0, 5, -1}) {
        const ReportDefinition report(number);
        QVERIFY(!report.isValid());
        QCOMPARE(report.layout(sampleCriteria()).columnCount(), 0);
        QVERIFY(report.statements(sampleCriteria()).query.isEmpty());
    }
}

QTEST_APPLESS_MAIN(tst_ReportDefinition)
#include "tst_reportdefinition.moc"
