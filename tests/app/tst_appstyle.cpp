/*
 * Checks that every font the windows ask for, once the program's font substitutions are installed,
 * resolves to a family listed for Cyrillic. It also checks that the resolved family draws each
 * test letter. Each data row is one font from AppStyle.
 */
#include "appstyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

// The fonts the windows name are Windows fonts; wherever the program runs
// they must still show Cyrillic text.
class tst_AppStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The substitutions go in before any data row builds its font, so QFontInfo below already
    // resolves to the substituted family.
    void initTestCase() { AppStyle::installFontSubstitutions(); }
    void cyrillicRendered_data();
    void cyrillicRendered();
};

void tst_AppStyle::cyrillicRendered_data()
{
    QTest::addColumn<QFont>("font");
    QTest::newRow("window font, MS Sans Serif") << AppStyle::windowFont();
    QTest::newRow("grid font, Arial") << AppStyle::gridFont();
    QTest::newRow("title font, Arial") << AppStyle::titleFont();
}

void tst_AppStyle::cyrillicRendered()
{
    QFETCH(QFont, font);
    // QFontInfo gives the family actually chosen for the font, not the family it asks for. That
    // chosen family is the one that has to cover Cyrillic.
    const QString family = QFontInfo(font).family();
    QVERIFY2(QFontDatabase::families(QFontDatabase::Cyrillic).contains(family), qPrintable(family));
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("ЖЩЁжщё№"))
        QVERIFY2(metrics.inFont(letter), qPrintable(family + QLatin1String(": ") + letter));
}

QTEST_MAIN(tst_AppStyle)
#include "tst_appstyle.moc"
