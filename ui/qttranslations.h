#pragma once

#include <QLocale>

class QCoreApplication;

// Qt's own texts (the buttons of message boxes, the find dialog's words) in
// the user's language: Qt's translations for the locale, and Russian, the
// language of the rest of the interface, when Qt has none for it.
// Returns the language loaded; empty when no translation was found.
QString installQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale());
