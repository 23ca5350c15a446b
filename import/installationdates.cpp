/*
 * Sets the installation date of every device record in the register from the accounting table,
 * using two reads and one pass. readDevices lists each device with its inventory number, and
 * readAccountingDates turns the accounting table into a hash keyed by number. accountingDate then
 * parses each listed value. count() only compares the two reads. apply() takes the bulk lock,
 * decides every date before touching anything, lets the before-change hook take a snapshot, then
 * updates every device in one transaction and writes one history row.
 */
#include "installationdates.h"

#include "bulkactionlock.h"
#include "dberror.h"
#include "importerror.h"
#include "registerhistory.h"
#include "registersnapshots.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString devicesSql =
    QStringLiteral(" SELECT DEVID, INVNUM FROM ZEM_DEVELOPER.INVENT_DEVREESTR@PROD ");
// The accounting table is read once, in its own order, instead of one
// statement per device over the link.
const QString accountingDatesSql =
    QStringLiteral(" SELECT INUM, INSTDAT FROM ZEM_DEVELOPER.INVENT_DATES@PROD ");
const QString updateSql = QStringLiteral(
    " update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set INSDATE=:INSDATE where DEVID=:DEVID ");

struct Device
{
    qint64 id = 0;
    QString number; // empty when the device has none
};

std::vector<Device> readDevices(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(devicesSql);
    query.open();
    std::vector<Device> devices;
    // Devices keep the order the server returns; apply() pairs chosen with them by the same
    // positions.
    for (; !query.eof(); query.next()) {
        devices.push_back({query.fieldAsInteger(QStringLiteral("DEVID")),
                           query.fieldAsString(QStringLiteral("INVNUM"))});
    }
    return devices;
}

// Number -> the value of its first row.
QHash<QString, QVariant> readAccountingDates(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(accountingDatesSql);
    query.open();
    QHash<QString, QVariant> dates;
    for (; !query.eof(); query.next()) {
        // A row without a number can match no device, so it is skipped.
        if (query.fieldIsNull(QStringLiteral("INUM")))
            continue;
        const QString number = query.fieldAsString(QStringLiteral("INUM"));
        // The first row for a number wins; later rows for that number are ignored, even when only
        // they hold a usable date.
        if (!dates.contains(number))
            dates.insert(number, query.fieldValue(1));
    }
    return dates;
}

} // namespace

InstallationDates::InstallationDates(TOraSession &session)
    : m_session(session)
{
}

QDate InstallationDates::accountingDate(const QVariant &value)
{
    // A null value gives an invalid date, which apply() reports as unusable.
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // Any other value is parsed from its trimmed text, first as a date-time and then as a plain
    // date; the first format that parses wins, and the time part is dropped.
    const QString text = value.toString().trimmed();
    // "h:mm:ss" accepts a one-digit hour, which "hh:mm:ss" rejects.
    static const QStringList dateTimeFormats = {
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
        QStringLiteral("dd.MM.yyyy hh:mm:ss"), QStringLiteral("dd.MM.yyyy h:mm:ss"),
        QStringLiteral("dd.MM.yyyy hh:mm"),
    };
    for (const QString &format : dateTimeFormats) {
        const QDateTime dateTime = QDateTime::fromString(text, format);
        if (dateTime.isValid())
            return dateTime.date();
    }
    static const QStringList dateFormats = {QStringLiteral("yyyy-MM-dd"),
                                            QStringLiteral("dd.MM.yyyy")};
    for (const QString &format : dateFormats) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

std::optional<InstallationDates::Matches> InstallationDates::count()
{
    const std::vector<Device> devices = readDevices(m_session);
    // An empty register gives no result at all rather than zero matches.
    if (devices.empty())
        return std::nullopt;
    const QHash<QString, QVariant> dates = readAccountingDates(m_session);
    Matches result;
    result.devices = int(devices.size());
    for (const Device &device : devices) {
        // Only whether the number is listed is counted; a listed value that apply() would find
        // unusable still counts here as a match.
        if (!device.number.isEmpty() && dates.contains(device.number))
            ++result.matches;
    }
    return result;
}

int InstallationDates::apply()
{
    // Cleared first, so snapshot() stays empty when this run returns or throws before the hook is
    // called.
    m_snapshot.clear();
    // One bulk action at a time; other users' changes wait for the end.
    const BulkActionLock lock(m_session.settings(), QStringLiteral("dates"),
                              BulkActionLock::Writers::Excluded, &m_session);
    if (m_progress)
        m_progress(0);
    const std::vector<Device> devices = readDevices(m_session);
    // With no devices there is no update, no snapshot and no history row.
    if (devices.empty())
        return 0;
    const QHash<QString, QVariant> dates = readAccountingDates(m_session);

    // chosen[i] is the date for devices[i], and the update loop relies on that pairing.
    std::vector<QDate> chosen;
    chosen.reserve(devices.size());
    QStringList unusable;
    for (const Device &device : devices) {
        if (device.number.isEmpty()) {
            chosen.push_back(noNumberDate());
            continue;
        }
        const auto listed = dates.constFind(device.number);
        if (listed == dates.cend()) {
            chosen.push_back(unlistedDate());
            continue;
        }
        const QDate date = accountingDate(*listed);
        // Each unusable number is listed once, even when several devices share it.
        if (!date.isValid() && !unusable.contains(device.number))
            unusable << device.number;
        chosen.push_back(date);
    }
    // Thrown before the snapshot hook and before any update, so one bad accounting row changes
    // nothing.
    if (!unusable.isEmpty()) {
        throw ImportError(QStringLiteral("В данных учета ОС нет пригодной даты установки для "
                                         "инвентарных номеров: %1.\r\nДаты установки не изменены.")
                              .arg(unusable.join(QStringLiteral(", "))));
    }

    if (m_beforeChange) {
        try {
            // Any std::exception from the hook becomes ImportError; exceptions of other types pass
            // through unchanged.
            m_snapshot = m_beforeChange(m_session, QStringLiteral("dates"));
        } catch (const std::exception &error) {
            throw ImportError(QStringLiteral("Снимок реестра не сделан, даты установки не "
                                             "изменены.\r\n%1")
                                  .arg(failureText(error)));
        }
    }

    // One row in the register's history for the whole action.
    const HistoryBulkScope history(m_session);
    TransactionGuard transaction(m_session);
    TOraQuery update(&m_session);
    update.setSql(updateSql);
    int changed = 0;
    const double total = double(devices.size());
    int shown = 0;
    size_t done = 0;
    try {
        for (; done < devices.size(); ++done) {
            // startOfDay stores the chosen date at midnight.
            update.setParamAsDateTime(QStringLiteral("INSDATE"), chosen[done].startOfDay());
            update.setParamAsInteger(QStringLiteral("DEVID"), devices[done].id);
            update.execute();
            // A device with several installation records adds each of them and one with none adds
            // 0, so the result can differ from the device count.
            changed += update.rowsAffected();
            // Percent after device done + 1. With 400 devices, the first gives lround(0.25) = 0,
            // which equals shown and is not reported; the second gives lround(0.5) = 1, which is
            // reported.
            const int percent = int(std::lround((done + 1) * 100.0 / total));
            if (m_progress && percent != shown) {
                shown = percent;
                m_progress(percent);
            }
        }
        transaction.commit();
    } catch (const DbError &) {
        // Any other database error is rethrown as it stands. In the message below, done + 1 is the
        // device being updated, and min keeps it at the device count when the failure comes from
        // the commit, after done has reached the end.
        if (!m_session.isConnectionLost())
            throw;
        // The server undid the transaction: nothing of this run stays.
        QString text = QStringLiteral("Связь с базой данных потеряна: проставление дат прервано "
                                      "на устройстве %1 из %2. Сервер отменил все изменения "
                                      "этого запуска, даты установки не изменены.")
                           .arg(std::min(done + 1, devices.size()))
                           .arg(devices.size());
        // The restore command is offered only when the hook produced a snapshot name.
        if (!m_snapshot.isEmpty())
            text += QStringLiteral("\r\nСнимок реестра перед изменением дат: %1. Вернуть его: %2")
                        .arg(m_snapshot,
                             RegisterSnapshots::restoreCommand(m_session.settings(), m_snapshot));
        throw ImportError(text);
    }
    // The dates are set; a history that cannot be written does not undo them.
    RegisterHistory::recordBulk(m_session, {QLatin1String(RegisterHistory::datesAction),
                                            QStringLiteral("INVENT_DATES"), m_snapshot,
                                            QStringLiteral("updated=%1").arg(changed)});
    return changed;
}
