/*
 * Runs the list statement that ArmListState builds against the test register of each backend, and
 * compares the workstation numbers it returns. The state is built from four filter texts, a
 * department scope and a series of clicks on sort markers. Each row loads the same workstation
 * fixture, builds a fresh state, applies it to a query over the main window's base statement and
 * reads the ARMID of every row. The filter rows also check that the typed texts are bound rather
 * than written into the SQL, and that filters alone add no ORDER BY. The sort rows check the order
 * text on its own and that it closes the statement.
 */
#include "armfixture.h"
#include "armliststate.h"
#include "dberror.h"
#include "mainwindow.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QTest>

#include <algorithm>

// The list's statement as the filter row and the sort markers build it, run
// on real rows of each engine.
class tst_ArmListState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filters_data();
    void filters();
    void sortMarkers_data();
    void sortMarkers();

private:
    static QList<int> listedIds(const ArmListState &state, const QString &scope,
                                const TestRegister &reg, QString *sql = nullptr);
};

// Opens its own session on the register for every call. The statement text is taken before open,
// exactly as applyTo left it, so callers can inspect what was sent. The ARMID of each row is then
// read from first to last.
QList<int> tst_ArmListState::listedIds(const ArmListState &state, const QString &scope,
                                       const TestRegister &reg, QString *sql)
{
    const auto session = reg.openSession();
    TOraQuery query(session.get());
    state.applyTo(query, MainWindow::baseListSqlText, scope);
    if (sql)
        *sql = query.sql();
    query.open();
    QList<int> ids;
    for (query.first(); !query.eof(); query.next())
        ids << int(query.fieldAsInteger(QStringLiteral("ARMID")));
    return ids;
}

void tst_ArmListState::filters_data()
{
    addBackendColumn();
    QTest::addColumn<QStringList>("filters"); // number, department, name, room
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QList<int>>("expected");
    // The scope is the tail placed after the department column. " >=0" admits every department, "
    // <0" admits none, and " IN (1, 3)" admits just those two.
    const QString all = QStringLiteral(" >=0");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(name)));
        };
        // Empty filters give "%%", which NULL never matches: the workstation
        // without a room drops out.
        row("no filter") << b << QStringList{"", "", "", ""} << all
                         << QList<int>{7, 12, 21, 30, 112, 120};
        // Each text is matched anywhere in the value, as the expected rows show: "12" lists 12,
        // 112 and 120.
        row("number as text") << b << QStringList{"12", "", "", ""} << all
                              << QList<int>{12, 112, 120};
        // With the text wrapped in % on both sides, "2%1" needs a 2 with a 1 somewhere after it.
        // Only 21 has that; 12 and 112 have the 1 first.
        row("number, % wildcard") << b << QStringList{"2%1", "", "", ""} << all << QList<int>{21};
        // "_" stands for exactly one character. Among 7, 12, 21, 30, 112 and 120, only 120 has a
        // 1, any one character, then a 0.
        row("number, _ wildcard") << b << QStringList{"1_0", "", "", ""} << all << QList<int>{120};
        row("room, _ wildcard") << b << QStringList{"", "", "", "2_1"} << all
                                << QList<int>{21, 30, 112};
        row("room, literal % matches too")
            << b << QStringList{"", "", "", "5%"} << all << QList<int>{7};
        row("name in surname, first name or patronymic, any case")
            << b << QStringList{"", "", "иван", ""} << all << QList<int>{7, 12, 21, 30, 112};
        row("name with no patronymic")
            << b << QStringList{"", "", "АННА", ""} << all << QList<int>{120};
        row("department, stored in mixed case")
            << b << QStringList{"", "бух", "", ""} << all << QList<int>{30, 112};
        row("department and name")
            << b << QStringList{"", "ОТДЕЛ", "ИВАН", ""} << all << QList<int>{7, 12};
        row("scope of two departments")
            << b << QStringList{"", "", "", ""} << QStringLiteral(" IN (1, 3)")
            << QList<int>{7, 12, 21, 120};
        // " <0" matches no department, so even the empty filters list nothing.
        row("no privileges") << b << QStringList{"", "", "", ""} << QStringLiteral(" <0")
                             << QList<int>{};
        row("nothing matches") << b << QStringList{"999", "", "", ""} << all << QList<int>{};
    }
}

void tst_ArmListState::filters()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, filters);
    QFETCH(QString, scope);
    QFETCH(QList<int>, expected);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    ArmFixture::load(reg);

    ArmListState state;
    // The index into filters is passed as the column number, so the data's order (number,
    // department, name, room) has to follow ArmListState's columns.
    for (int column = 0; column < filters.size(); ++column)
        state.setFilterText(column, filters[column]);
    QString sql;
    QList<int> ids;
    try {
        ids = listedIds(state, scope, reg, &sql);
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.serverText()));
    }
    // No ORDER BY is added here, so the server may return rows in any order. The ids are therefore
    // sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, expected);
    // The texts are bound, never written into the statement.
    for (const QString &filter : filters) {
        if (!filter.isEmpty())
            QVERIFY2(!sql.contains(filter), qPrintable(sql));
    }
    QVERIFY(!sql.contains(QLatin1String("ORDER BY")));
}

void tst_ArmListState::sortMarkers_data()
{
    addBackendColumn();
    QTest::addColumn<QList<int>>("clicks"); // column titles clicked, in order
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("expected");
    // Each click moves a column from unmarked to ascending, then to DESC, then back to unmarked. A
    // column that gets marked is placed after the columns already marked.
    const int number = ArmListState::ArmIdColumn;
    const int dept = ArmListState::DeptColumn;
    const int name = ArmListState::NameColumn;
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text)));
        };
        row("none") << b << QList<int>{} << QString() << QList<int>{};
        row("number down") << b << QList<int>{number} << QStringLiteral(" ORDER BY ARMID ")
                           << QList<int>{7, 12, 21, 30, 112, 120};
        row("number up") << b << QList<int>{number, number}
                         << QStringLiteral(" ORDER BY ARMID DESC ")
                         << QList<int>{120, 112, 30, 21, 12, 7};
        row("number back to none")
            << b << QList<int>{number, number, number} << QString() << QList<int>{};
        row("department up, then number down") << b << QList<int>{dept, dept, number}
                                               << QStringLiteral(" ORDER BY TERNAM DESC , ARMID ")
                                               << QList<int>{21, 120, 7, 12, 30, 112};
        row("number down, then department up") << b << QList<int>{number, dept, dept}
                                               << QStringLiteral(" ORDER BY ARMID , TERNAM DESC ")
                                               << QList<int>{7, 12, 21, 30, 112, 120};
        // Traced: dept gives TERNAM; number gives TERNAM, ARMID; dept again gives TERNAM DESC,
        // ARMID; a fourth dept unmarks it, leaving ARMID. The last dept marks it again, now after
        // ARMID.
        row("a column marked again goes last")
            << b << QList<int>{dept, number, dept, dept, dept}
            << QStringLiteral(" ORDER BY ARMID , TERNAM ") << QList<int>{7, 12, 21, 30, 112, 120};
        row("department down, name up")
            << b << QList<int>{dept, name, name} << QStringLiteral(" ORDER BY TERNAM , FIO DESC ")
            << QList<int>{112, 30, 7, 12, 120, 21};
    }
}

void tst_ArmListState::sortMarkers()
{
    QFETCH(QString, backend);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, order);
    QFETCH(QList<int>, expected);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    ArmFixture::load(reg);

    ArmListState state;
    for (int column : clicks)
        state.cycleMarker(column);
    // The order text is compared by itself first, before any statement is built.
    QCOMPARE(state.orderText(), order);
    QString sql;
    QList<int> ids;
    try {
        // The scope " >=0" admits every department, so only the markers shape the result.
        ids = listedIds(state, QStringLiteral(" >=0"), reg, &sql);
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.serverText()));
    }
    // The order is appended to the text read back, after its line break.
    QVERIFY2(sql.endsWith(QLatin1Char('\n') + order), qPrintable(sql));
    // Six, not seven: a state whose filters were never set still drops the workstation without a
    // room.
    if (order.isEmpty())
        QCOMPARE(ids.size(), 6); // the server's order stands
    else
        QCOMPARE(ids, expected);
}

QTEST_GUILESS_MAIN(tst_ArmListState)
#include "tst_armliststate.moc"
