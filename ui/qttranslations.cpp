#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QString installQtTranslations(QCoreApplication &app)
{
    // The program speaks Russian whatever the environment's locale: dates,
    // numbers and calendars follow the default locale, Qt's own words its
    // translations.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>(&app);
    if (translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        app.installTranslator(translator.release());
        return QLocale::languageToCode(russian.language());
    }
    return {};
}
