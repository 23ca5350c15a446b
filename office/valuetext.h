#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Cell values and their text.
namespace ValueText {

// The general value-to-text conversion, in the default QLocale: "" for
// empty, whole numbers without separators, other numbers with up to 15
// significant digits and the locale's decimal point, dates in the locale's
// short format (with the time when there is one), "True"/"False".
QString toText(const QVariant &value);

// A value as the sheet keeps it: empty (invalid), qlonglong, double, bool,
// QString, QDateTime. Throws OfficeError for anything else, and for numbers
// that are not finite.
QVariant normalized(const QVariant &value);

// Serial day numbers of the spreadsheet's date systems and back.
QDateTime fromSerial(double serial, bool date1904);
double toSerial(const QDateTime &dateTime, bool date1904 = false);

} // namespace ValueText
