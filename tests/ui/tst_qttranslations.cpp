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
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("Russian user") << QLocale(QLocale::Russian, QLocale::Russia) << "ru";
    QTest::newRow("C locale") << QLocale::c() << "ru";
}

void tst_QtTranslations::russianByDefault()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, language);
    QCOMPARE(installQtTranslations(*QCoreApplication::instance(), locale), language);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

QTEST_GUILESS_MAIN(tst_QtTranslations)
#include "tst_qttranslations.moc"
