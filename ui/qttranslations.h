#pragma once

#include <QLocale>

class QCoreApplication;

// Makes the program Russian whatever the environment says: the default
// locale (dates, numbers, calendars) and Qt's own texts (the buttons of
// message boxes, the words of its dialogs). Returns the language of the
// translations loaded; empty when none was found.
QString installQtTranslations(QCoreApplication &app);
