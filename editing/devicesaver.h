#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TOraQuery;
class TOraSession;

// What the device dialog holds when the user saves it, as typed.
struct DeviceInput
{
    QString model;
    QString invNum;
    QDate instDate;
    bool writtenOff = false;
    QString confName; // the chosen configuration; "" when none is chosen
    QString cpu;
    QString ram;
    QString hdd;
};

// The values of one configuration row.
struct ConfigurationValues
{
    qint64 cpu = 0;
    qint64 ram = 0;
    qint64 hdd = 0;
};

// The device dialog's dealings with the register, without any widget: the
// configuration list, the values of a chosen configuration, the value
// checks, every way a device is saved and the deletion of a device. It runs
// everything on one query of the given session and never commits: its
// writes join the workstation editor's transaction. Failures are thrown.
class DeviceSaver
{
public:
    enum class Check { Ok, Cpu, Ram, Hdd };

    static const QString noName; // the list's choice that means: own values

    static const QString armDevUpdateSql;
    static const QString armDevInsertSql;
    static const QString unitUpdateSql;
    static const QString deviceUpdateSql;
    static const QString newDevIdSql;
    static const QString devInsertSql;
    static const QString shipNameSql;
    static const QString shipNameForMoveSql;
    static const QString autoUpdateSql;
    static const QString newShipIdSql;
    static const QString autoInsertSql;
    static const QString shipDeleteSql;
    static const QString shipIdByNameSql;
    static const QString unitShipSql;
    static const QString devDeleteSql;
    static const QString valuesByNameSql;
    static const QString valuesByIdSql;
    static const QString storedSql;
    static const QString storedLockSql;

    // The device's values as the register holds them, as the user reads
    // them: what another user's save may have changed.
    struct Stored
    {
        QString invNum;
        QString model;
        QString configuration; // a system unit's; "*БЕЗ_ИМЕНИ*" for its own values
        QString cpu;
        QString ram;
        QString hdd;
        QString insDate;    // dd.mm.yyyy
        QString writtenOff; // "да" or "нет"

        bool operator==(const Stored &other) const = default;
    };

    DeviceSaver(TOraSession &session, qint64 devId, int devType, bool editMode, qint64 shipId);
    ~DeviceSaver();
    DeviceSaver(const DeviceSaver &) = delete;
    DeviceSaver &operator=(const DeviceSaver &) = delete;

    qint64 devId() const { return m_devId; }
    int devType() const { return m_devType; }
    bool editMode() const { return m_editMode; }
    qint64 shipId() const { return m_shipId; }

    // A number typed by the user; -1 for text that is no number. Negative
    // numbers are no sizes and count as -1 too.
    static qint64 toValue(const QString &text);
    static bool isNoName(const QString &confName);
    static bool isAutomatic(const QString &shipName);
    // The first value that is not acceptable, in the order processor,
    // memory, disk; only a system unit with own values is examined.
    Check check(const DeviceInput &input) const;
    static QString message(Check check);

    // The named configurations, sorted by name, automatic ones left out.
    QStringList configurationNames();
    // The values of the chosen configuration: by name for a named one, by
    // the unit's configuration number for "*БЕЗ_ИМЕНИ*"; nothing when no
    // row is found.
    std::optional<ConfigurationValues> configurationValues(const QString &chosen);

    // Writes the device: a new device gets its number and register row,
    // a system unit its configuration, then the register and link rows.
    // The input must have passed check().
    void save(qint64 armId, const DeviceInput &input);
    // Deletes the device and its automatic configuration; its link row stays.
    void deleteDevice(qint64 devId);

    // The device's values now; nothing when it is gone.
    std::optional<Stored> stored();
    // The same, read after taking the device's row for the open transaction
    // (opening one if needed), so that they stay true until the commit.
    std::optional<Stored> lockedStored();
    // The device was deleted meanwhile: the next save adds it anew.
    void becomeNew()
    {
        m_editMode = false;
        m_shipId = 0;
    }

private:
    int saveOwnValues(const DeviceInput &input);
    int saveNamedConfiguration(const QString &confName);
    std::optional<QString> shipName(const QString &sql, qint64 shipId);
    qint64 drawNumber(const QString &sql, const QString &field);

    TOraSession &m_session;
    std::unique_ptr<TOraQuery> m_devQuery;
    qint64 m_devId;
    int m_devType;
    bool m_editMode;
    qint64 m_shipId;
};
