/*
 * Checks that each font WindowLook hands out still shows Cyrillic once installFontSubstitutions
 * has run. initTestCase installs the substitutions before any row is built. For each font, the
 * family actually matched must be listed by the font database as a Cyrillic family, and its
 * metrics must contain every letter of a sample.
 */
#include "windowlook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

// The fonts the windows name are Windows fonts; wherever the program runs
// they must still show Cyrillic text.
class tst_WindowLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { WindowLook::installFontSubstitutions(); }
    void cyrillicRendered_data();
    void cyrillicRendered();
};

void tst_WindowLook::cyrillicRendered_data()
{
    QTest::addColumn<QFont>("font");
    QTest::newRow("window font, MS Sans Serif") << WindowLook::windowFont();
    QTest::newRow("grid font, Arial") << WindowLook::arial(12);
    QTest::newRow("title font, Arial") << WindowLook::arial(11);
    QTest::newRow("required fields, Arial bold") << WindowLook::arial(15, true);
}

void tst_WindowLook::cyrillicRendered()
{
    QFETCH(QFont, font);
    // QFontInfo reports the family the font resolved to after substitution, not the Windows name
    // that was asked for.
    const QString family = QFontInfo(font).family();
    QVERIFY2(QFontDatabase::families(QFontDatabase::Cyrillic).contains(family), qPrintable(family));
    const QFontMetrics metrics(font);
    // The sample mixes capitals and small letters, including Ё and ё, and adds №, which lies
    // outside the Cyrillic block, so each character is checked on its own.
    for (const QChar letter : QStringLiteral("ЖЩЁжщё№"))
        QVERIFY2(metrics.inFont(letter), qPrintable(family + QLatin1String(": ") + letter));
}

QTEST_MAIN(tst_WindowLook)
#include "tst_windowlook.moc"
