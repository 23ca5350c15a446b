/*
 * Checks, without a GUI, how ImportRow and its helpers turn sheet texts into values: deviceTypeOf
 * matches a whole device word regardless of case, wholeNumberOr0 accepts only plain digits and
 * gives 0 for anything else, and upperCased upper-cases every text, Cyrillic included.
 */
#include "importrow.h"

#include <QTest>

class tst_ImportRow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deviceType_data();
    void deviceType();
    void wholeNumber_data();
    void wholeNumber();
    void upperCased();
};

void tst_ImportRow::deviceType_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("type");
    QTest::newRow("SB") << "SB" << 1;
    QTest::newRow("sb in lower case") << "sb" << 1;
    QTest::newRow("MON") << "MON" << 2;
    QTest::newRow("PRT") << "Prt" << 3;
    QTest::newRow("UPS") << "UPS" << 4;
    // A word outside the known list maps to 0, and so does a known word with a blank before it,
    // because the match is exact apart from case.
    QTest::newRow("unknown word") << "PROJ" << 0;
    QTest::newRow("blank around") << " SB" << 0;
}

void tst_ImportRow::deviceType()
{
    QFETCH(QString, word);
    QFETCH(int, type);
    QCOMPARE(deviceTypeOf(word), type);
}

void tst_ImportRow::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "512" << 512;
    // Neither decimal separator is accepted, and neither is a trailing unit: each gives 0, the
    // same as an empty text.
    QTest::newRow("decimal comma") << "2,5" << 0;
    QTest::newRow("decimal point") << "2.5" << 0;
    QTest::newRow("unit after") << "3000 MHz" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_ImportRow::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(wholeNumberOr0(text), value);
}

void tst_ImportRow::upperCased()
{
    const ImportRow row = ImportRow::fromTexts(
        {"иванов", "пётр", "", "отдел", "12a", "sb", "core i5", "inv-1", "", "", "hdd"});
    // Cyrillic, the letter ё and mixed letters with digits are all upper-cased, and empty texts
    // stay empty.
    QCOMPARE(row.upperCased().texts(), (QStringList{"ИВАНОВ", "ПЁТР", "", "ОТДЕЛ", "12A", "SB",
                                                    "CORE I5", "INV-1", "", "", "HDD"}));
    // Eleven empty texts make an empty row; a row holding a single blank is not empty, so blanks
    // count as content.
    QVERIFY(ImportRow::fromTexts(QStringList(11)).isEmpty());
    QVERIFY(!ImportRow::fromTexts({"", "", " "}).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ImportRow)
#include "tst_importrow.moc"
