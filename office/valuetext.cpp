/*
 * Converts between QVariant cell values and their displayed text, and between dates and
 * spreadsheet serial numbers. normalized() reduces values to the kinds a sheet stores before they
 * are kept, and toText() renders those kinds with the default QLocale. fromSerial() and toSerial()
 * use the same epochs and the same one-day shift for small 1900-system serials.
 */
#include "valuetext.h"

#include "officeerror.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace ValueText {

namespace {

constexpr qint64 msPerDay = 86400000;

QString numberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Whole values under 1e15 print as integers without grouping: 3.0 gives "3" and 1234567.0
    // gives "1234567". Other values use up to 15 significant digits.
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return locale.toString(qint64(value));
    return locale.toString(value, 'g', 15);
}

QString timeFormat(const QLocale &locale)
{
    // The long time format without the zone: cells carry no time zone.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    // Trimming drops spaces left at either end once the zone letter is gone.
    return format.trimmed();
}

} // namespace

QString toText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // QString::number ignores the locale, so integers never get group separators.
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        const QLocale locale;
        const QString time = locale.toString(dateTime.time(), timeFormat(locale));
        // A serial below 1 is a time of day alone.
        if (dateTime.date() == QDate(1899, 12, 30))
            return time;
        const QString date = locale.toString(dateTime.date(), QLocale::ShortFormat);
        return dateTime.time() == QTime(0, 0) ? date : date + u' ' + time;
    }
    default:
        return value.toString();
    }
}

QVariant normalized(const QVariant &value)
{
    // A null QString stays text, as an empty string, rather than becoming an empty cell; any other
    // null or invalid value gives an invalid QVariant.
    if (!value.isValid() || value.isNull())
        return value.typeId() == QMetaType::QString ? QVariant(QString()) : QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
    // Unsigned 64-bit values go to double, so values beyond the qlonglong range are kept only
    // approximately.
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw OfficeError(QStringLiteral("Недопустимое число для ячейки: %1").arg(number));
        return number;
    }
    case QMetaType::QString:
        return value;
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QDateTime: {
        const QDateTime local = value.toDateTime();
        // The zone is dropped: the wall-clock date and time are kept and labelled UTC, so later
        // conversions do not shift them.
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
    default:
        throw OfficeError(QStringLiteral("Значение типа %1 нельзя записать в ячейку")
                              .arg(QString::fromLatin1(value.typeName())));
    }
}

QDateTime fromSerial(double serial, bool date1904)
{
    // The 1900 system counts a 29 February 1900 that never was: serials
    // below 60 are a day later than the epoch below gives.
    QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    if (!date1904 && serial < 61 && serial >= 1)
        epoch = QDate(1899, 12, 31);
    const double days = std::floor(serial);
    // Example: serial 0.25 in the 1900 system gives days 0, epoch 1899-12-30 and ms 21600000, so
    // 06:00:00 on the epoch date, which toText() shows as the time alone.
    qint64 ms = qint64(std::llround((serial - days) * double(msPerDay)));
    // Times are kept to the second, as the spreadsheet shows them.
    ms = (ms + 500) / 1000 * 1000;
    QDateTime result(epoch.addDays(qint64(days)), QTime(0, 0), Qt::UTC);
    return result.addMSecs(ms);
}

double toSerial(const QDateTime &dateTime, bool date1904)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = double(epoch.daysTo(dateTime.date()));
    // Mirrors fromSerial()'s shift: 1900-01-01 is 2 days after the epoch and gives serial 1.
    if (!date1904 && days < 61 && days >= 1)
        days -= 1;
    return days + double(dateTime.time().msecsSinceStartOfDay()) / double(msPerDay);
}

} // namespace ValueText
