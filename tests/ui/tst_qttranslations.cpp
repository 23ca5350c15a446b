#include "qttranslations.h"

#include <QCoreApplication>
#include <QTest>

// Qt's own words are checked against the Russian the user sees in Qt's
// dialogs, as Debian's qt6-translations-l10n carries it.
class tst_QtTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void russianByDefault_data();
    void russianByDefault();
};

void tst_QtTranslations::russianByDefault_data()
{
    QTest::addColumn<QLocale>("environment"); // the locale the session starts with
    QTest::newRow("Russian user") << QLocale(QLocale::Russian, QLocale::Russia);
    QTest::newRow("C locale") << QLocale::c();
    QTest::newRow("English user") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German user") << QLocale(QLocale::German, QLocale::Germany);
}

void tst_QtTranslations::russianByDefault()
{
    QFETCH(QLocale, environment);
    QLocale::setDefault(environment);
    QCOMPARE(installQtTranslations(*QCoreApplication::instance()), QStringLiteral("ru"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // Calendars, dates and numbers follow the default locale.
    QCOMPARE(QLocale().language(), QLocale::Russian);
    QCOMPARE(QLocale().standaloneMonthName(3), QStringLiteral("март"));
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1\u00a0234,5"));
}

QTEST_GUILESS_MAIN(tst_QtTranslations)
#include "tst_qttranslations.moc"
