#include "a1address.h"

#include <QTest>

class TestA1Address : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columns_data();
    void columns();
    void areas_data();
    void areas();
};

void TestA1Address::columns_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("last of one letter") << 26 << "Z";
    QTest::newRow("first of two") << 27 << "AA";
    QTest::newRow("report's last") << 14 << "N";
    QTest::newRow("last of two") << 702 << "ZZ";
    QTest::newRow("first of three") << 703 << "AAA";
    QTest::newRow("sheet's last") << 16384 << "XFD";
}

// Both ways, and the name in small letters too.
void TestA1Address::columns()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(A1::columnName(number), name);
    QCOMPARE(A1::columnNumber(name), number);
    QCOMPARE(A1::columnNumber(name.toLower()), number);
    QCOMPARE(A1::cellName(12, number), name + QStringLiteral("12"));
}

void TestA1Address::areas_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<int>>(
        "area"); // first row, first column, last row, last column; empty: refused
    QTest::newRow("one cell") << "B2" << QList<int>{2, 2, 2, 2};
    QTest::newRow("row range") << "A4:K4" << QList<int>{4, 1, 4, 11};
    QTest::newRow("absolute, small letters") << "$a$1:$c$3" << QList<int>{1, 1, 3, 3};
    QTest::newRow("corners swapped") << "K9:A4" << QList<int>{4, 1, 9, 11};
    QTest::newRow("sheet's last cell")
        << "XFD1048576" << QList<int>{1048576, 16384, 1048576, 16384};
    QTest::newRow("column past the sheet") << "XFE1" << QList<int>{};
    QTest::newRow("four letters") << "AAAA1" << QList<int>{};
    QTest::newRow("row 0") << "A0" << QList<int>{};
    QTest::newRow("row past the sheet") << "A1048577" << QList<int>{};
    QTest::newRow("no row") << "A" << QList<int>{};
    QTest::newRow("no column") << "12" << QList<int>{};
    QTest::newRow("cyrillic letter") << "Ж1" << QList<int>{};
    QTest::newRow("empty") << "" << QList<int>{};
}

void TestA1Address::areas()
{
    QFETCH(QString, address);
    QFETCH(QList<int>, area);
    const std::optional<CellArea> parsed = A1::parseArea(address);
    QCOMPARE(parsed.has_value(), !area.isEmpty());
    if (parsed) {
        QCOMPARE((QList<int>{parsed->firstRow, parsed->firstColumn, parsed->lastRow,
                             parsed->lastColumn}),
                 area);
    }
    // Out of range, a column has no name.
    QCOMPARE(A1::columnName(0), QString());
    QCOMPARE(A1::columnName(16385), QString());
}

QTEST_GUILESS_MAIN(TestA1Address)
#include "tst_a1address.moc"
