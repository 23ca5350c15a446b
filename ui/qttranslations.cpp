#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QString installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QLocale &candidate : {locale, QLocale(QLocale::Russian, QLocale::Russia)}) {
        // English is Qt's own language: nothing to load, and nothing to replace.
        if (candidate.language() == QLocale::English)
            return QStringLiteral("en");
        auto translator = std::make_unique<QTranslator>(&app);
        if (translator->load(candidate, QStringLiteral("qt"), QStringLiteral("_"), folder) ||
            translator->load(candidate, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            app.installTranslator(translator.release());
            return QLocale::languageToCode(candidate.language());
        }
    }
    return {};
}
