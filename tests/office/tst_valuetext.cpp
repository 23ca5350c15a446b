/*
 * Checks ValueText's conversions: rendering a QVariant as cell text under the current default
 * locale, turning spreadsheet serial numbers into UTC date-times and back in both the 1900 and
 * 1904 date systems, and normalizing values, where unsupported ones throw. The text rows switch
 * QLocale's default per row and put it back to C afterwards, so the conversion is expected to read
 * the default locale rather than take one as an argument.
 */
#include "valuetext.h"

#include <QLocale>
#include <QTest>

class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void toText_data();
    void toText();
    void serialDates_data();
    void serialDates();
    void unsupportedValueIsRefused();
};

void TestValueText::toText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const QString ru = QStringLiteral("ru_RU");
    const QString en = QStringLiteral("en_US");
    QTest::newRow("empty") << ru << QVariant() << QString();
    QTest::newRow("text kept") << ru << QVariant(QStringLiteral(" 007 "))
                               << QStringLiteral(" 007 ");
    QTest::newRow("whole number, no separators") << ru << QVariant(1234567.0) << "1234567";
    QTest::newRow("integer") << ru << QVariant(qlonglong(-42)) << "-42";
    QTest::newRow("decimal comma") << ru << QVariant(3.25) << "3,25";
    QTest::newRow("decimal point") << en << QVariant(3.25) << "3.25";
    // 0.1 + 0.2 is 0.30000000000000004; rounded to 15 significant digits it prints as 0,3.
    QTest::newRow("15 significant digits") << ru << QVariant(0.1 + 0.2) << "0,3";
    QTest::newRow("large whole double") << ru << QVariant(12345678901234.0) << "12345678901234";
    QTest::newRow("bool") << ru << QVariant(true) << "True";
    QTest::newRow("date") << ru << QVariant(QDateTime(QDate(2013, 8, 9), QTime(0, 0), Qt::UTC))
                          << "09.08.2013";
    QTest::newRow("date and time")
        << ru << QVariant(QDateTime(QDate(2013, 8, 9), QTime(14, 30, 5), Qt::UTC))
        << "09.08.2013 14:30:05";
    QTest::newRow("time alone") << ru
                                << QVariant(QDateTime(QDate(1899, 12, 30), QTime(6, 0), Qt::UTC))
                                << "06:00:00";
}

void TestValueText::toText()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(ValueText::toText(value), text);
    QLocale::setDefault(QLocale::c());
}

void TestValueText::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDateTime>("dateTime");

    // 41495 days in the 1900 system and 40033 in the 1904 system name the same day, so the two
    // systems differ by 1462.
    QTest::newRow("1900 system") << 41495.0 << false
                                 << QDateTime(QDate(2013, 8, 9), {0, 0}, Qt::UTC);
    // Serials 59 and 61 sit on either side of serial 60, the nonexistent 29 February 1900 that the
    // 1900 system counts, so they land on 28 February and 1 March.
    QTest::newRow("before the false leap day")
        << 59.0 << false << QDateTime(QDate(1900, 2, 28), {0, 0}, Qt::UTC);
    QTest::newRow("after it") << 61.0 << false << QDateTime(QDate(1900, 3, 1), {0, 0}, Qt::UTC);
    QTest::newRow("1904 system") << 40033.0 << true
                                 << QDateTime(QDate(2013, 8, 9), {0, 0}, Qt::UTC);
    QTest::newRow("noon") << 41495.5 << false << QDateTime(QDate(2013, 8, 9), {12, 0}, Qt::UTC);
}

void TestValueText::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDateTime, dateTime);
    QCOMPARE(ValueText::fromSerial(serial, date1904), dateTime);
    // Each row is checked both ways, so the two conversions must be exact inverses at whole days
    // and at noon.
    QCOMPARE(ValueText::toSerial(dateTime, date1904), serial);
}

void TestValueText::unsupportedValueIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(std::exception, ValueText::normalized(QVariant(QPoint(1, 2))));
    QVERIFY_THROWS_EXCEPTION(std::exception, ValueText::normalized(QVariant(qQNaN())));
    // A plain int comes back widened to qlonglong.
    QCOMPARE(ValueText::normalized(QVariant(5)).typeId(), int(QMetaType::LongLong));
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
