/*
 * Checks that ScopeClause::forDepartments turns a list of department ids into the tail of an SQL
 * condition. The ids are kept in the order given, and repeats are kept. NULL entries and text that
 * is not a number are left out. Values beyond 32 bits and numeric text come through as numbers. An
 * empty result gives " <0".
 */
#include "scopeclause.h"

#include <QTest>

class tst_ScopeClause : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void forDepartments_data();
    void forDepartments();
};

void tst_ScopeClause::forDepartments_data()
{
    QTest::addColumn<QVariantList>("ids");
    QTest::addColumn<QString>("clause");
    // A variant typed as qint64 but holding no value; the rows below expect it dropped, not
    // printed as 0.
    const QVariant null{QMetaType::fromType<qint64>()};
    QTest::newRow("two") << QVariantList{3, 7} << QStringLiteral(" IN (3, 7)");
    QTest::newRow("repeats stay, order kept")
        << QVariantList{7, 3, 7} << QStringLiteral(" IN (7, 3, 7)");
    QTest::newRow("NULL between") << QVariantList{3, null, 7} << QStringLiteral(" IN (3, 7)");
    QTest::newRow("NULL last") << QVariantList{3, null} << QStringLiteral(" IN (3)");
    QTest::newRow("only NULL") << QVariantList{null} << QStringLiteral(" <0");
    QTest::newRow("none") << QVariantList{} << QStringLiteral(" <0");
    QTest::newRow("beyond 32 bits")
        << QVariantList{QVariant(qint64(5000000000))} << QStringLiteral(" IN (5000000000)");
    // Only the whole number 4 survives; the text is neither quoted nor spliced into the list.
    QTest::newRow("text is not a number")
        << QVariantList{QStringLiteral("3) OR (1=1"), 4} << QStringLiteral(" IN (4)");
    QTest::newRow("numeric text from an engine")
        << QVariantList{QStringLiteral("12")} << QStringLiteral(" IN (12)");
}

void tst_ScopeClause::forDepartments()
{
    QFETCH(QVariantList, ids);
    QFETCH(QString, clause);
    QCOMPARE(ScopeClause::forDepartments(ids), clause);
}

QTEST_GUILESS_MAIN(tst_ScopeClause)
#include "tst_scopeclause.moc"
