/*
 * Writes one device of a workstation through a single reusable query: its register row, its link
 * row to the workstation and, for a system unit, its configuration. A configuration is either a
 * shared named one or an automatic one owned by the unit, named with the automatic prefix and the
 * device id. Each helper closes the query, sets SQL and parameters, runs it and closes again, so
 * any order of calls leaves the query ready. Nothing is committed here; every write joins the
 * session's open transaction. After save() the saver is in edit mode with the configuration id
 * just written, so a later save updates the same rows.
 */
#include "devicesaver.h"

#include "systemunitconfiguration.h"
#include "toraquery.h"
#include "torasession.h"

// Compared case-insensitively through isNoName, so "*без_имени*" matches too.
const QString DeviceSaver::noName = QStringLiteral("*БЕЗ_ИМЕНИ*");

const QString DeviceSaver::armDevUpdateSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set INSDATE=:INSDATE, "
                   "UTLFLAG=:UTLFLAG where ARMID=:ARMID AND DEVID=:DEVID");
const QString DeviceSaver::armDevInsertSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, "
                   "UTLFLAG) values(:ARMID, :DEVID, :INSDATE, :UTLFLAG)");
const QString DeviceSaver::unitUpdateSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_DEVREESTR@PROD set INVNUM=:INVNUM, "
                   "DEVTYPE=:DEVTYPE, SHIPID=:SHIPID where DEVID=:DEVID");
const QString DeviceSaver::deviceUpdateSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_DEVREESTR@PROD set INVNUM=:INVNUM, "
                   "DEVTYPE=:DEVTYPE, MODEL=:MODEL where DEVID=:DEVID");
// Both id statements read the next value of a sequence; drawNumber takes it from the single row
// they return.
const QString DeviceSaver::newDevIdSql =
    QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual");
const QString DeviceSaver::devInsertSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE) values "
                   "(:DEVID, :DEVTYPE)");
const QString DeviceSaver::shipNameSql =
    QStringLiteral("SELECT NAME FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE SHIPID=:SHIPID");
const QString DeviceSaver::shipNameForMoveSql =
    QStringLiteral("SELECT NAME from ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE SHIPID=:SHIPID ");
const QString DeviceSaver::autoUpdateSql =
    QStringLiteral(" update ZEM_DEVELOPER.INVENT_SHIPS@PROD set NAME=:NAME, CPU=:CPU, "
                   "RAM=:RAM, HDD=:HDD where SHIPID=:SHIPID");
const QString DeviceSaver::newShipIdSql =
    QStringLiteral("SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL");
const QString DeviceSaver::autoInsertSql =
    QStringLiteral(" insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
                   "values(:SHIPID, :NAME, :CPU, :RAM, :HDD)");
const QString DeviceSaver::shipDeleteSql =
    QStringLiteral("DELETE FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE SHIPID=:SHIPID");
const QString DeviceSaver::shipIdByNameSql =
    QStringLiteral("SELECT SHIPID FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE NAME=:NAME");
const QString DeviceSaver::unitShipSql =
    QStringLiteral("SELECT SHIPID FROM ZEM_DEVELOPER.INVENT_DEVREESTR@PROD WHERE "
                   "DEVID=:DEVID AND DEVTYPE=1");
const QString DeviceSaver::devDeleteSql =
    QStringLiteral("delete from ZEM_DEVELOPER.invent_devreestr@PROD where DEVID = :DEVID");
const QString DeviceSaver::valuesByNameSql =
    QStringLiteral("select CPU, RAM, HDD from ZEM_DEVELOPER.invent_ships@PROD where NAME=:NAME");
const QString DeviceSaver::valuesByIdSql = QStringLiteral(
    "select CPU, RAM, HDD from ZEM_DEVELOPER.invent_ships@PROD where SHIPID=:SHIPID");

// The left joins keep one row for a device that has no configuration or no link row; the missing
// columns come back empty.
const QString DeviceSaver::storedSql = QStringLiteral(
    "select D.INVNUM, D.MODEL, S.NAME SHIPNAME, S.CPU, S.RAM, S.HDD, AD.INSDATE, AD.UTLFLAG "
    "from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D LEFT JOIN ZEM_DEVELOPER.INVENT_SHIPS@PROD S ON "
    "D.SHIPID = S.SHIPID LEFT JOIN ZEM_DEVELOPER.INVENT_ARMDEVS@PROD AD ON AD.DEVID = D.DEVID "
    "where D.DEVID = :DEVID");
// Sets the key to itself: the row is locked without being changed, and the lock lasts until the
// session commits or rolls back.
const QString DeviceSaver::storedLockSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_DEVREESTR@PROD set DEVID=DEVID where DEVID=:DEVID");

DeviceSaver::DeviceSaver(TOraSession &session, qint64 devId, int devType, bool editMode,
                         qint64 shipId)
    : m_session(session)
    , m_devQuery(std::make_unique<TOraQuery>(&session))
    , m_devId(devId)
    , m_devType(devType)
    , m_editMode(editMode)
    , m_shipId(shipId)
{
}

DeviceSaver::~DeviceSaver() = default;

// Trimmed text gives its value, and anything that is not a non-negative integer gives -1. For
// example, " 12 " gives 12, "0" gives 0, and "-3", "" and "1.5" give -1.
qint64 DeviceSaver::toValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

bool DeviceSaver::isNoName(const QString &confName)
{
    return confName.toUpper() == noName.toUpper();
}

// Case-insensitive prefix match, so an automatic configuration is recognised however its name is
// cased.
bool DeviceSaver::isAutomatic(const QString &shipName)
{
    return shipName.toUpper().startsWith(SystemUnitConfiguration::automaticPrefix.toUpper());
}

// Only a system unit on the no-name choice is checked, because a named configuration brings its
// own values. The fields are tested CPU, RAM, HDD, and the first bad one is the result.
DeviceSaver::Check DeviceSaver::check(const DeviceInput &input) const
{
    if (m_devType != 1 || !isNoName(input.confName))
        return Check::Ok;
    if (toValue(input.cpu) == -1)
        return Check::Cpu;
    if (toValue(input.ram) == -1)
        return Check::Ram;
    if (toValue(input.hdd) == -1)
        return Check::Hdd;
    return Check::Ok;
}

// Empty for Ok, and for any value the switch does not list.
QString DeviceSaver::message(Check check)
{
    switch (check) {
    case Check::Cpu:
        return SystemUnitConfiguration::cpuMessage;
    case Check::Ram:
        return SystemUnitConfiguration::ramMessage;
    case Check::Hdd:
        return SystemUnitConfiguration::hddMessage;
    case Check::Ok:
        break;
    }
    return {};
}

// Returns the first column of each row of the configuration list, in the query's order, and leaves
// the query closed.
QStringList DeviceSaver::configurationNames()
{
    QStringList names;
    m_devQuery->close();
    m_devQuery->setSql(SystemUnitConfiguration::listSql(false));
    m_devQuery->open();
    for (; !m_devQuery->eof(); m_devQuery->next())
        names << m_devQuery->fieldValue(0).toString();
    m_devQuery->close();
    return names;
}

// Returns nullopt when no configuration row matches, which for the no-name choice includes a
// shipId of 0.
std::optional<ConfigurationValues> DeviceSaver::configurationValues(const QString &chosen)
{
    m_devQuery->close();
    if (!isNoName(chosen)) {
        m_devQuery->setSql(valuesByNameSql);
        m_devQuery->setParamAsString(QStringLiteral("NAME"), chosen);
    } else {
        m_devQuery->setSql(valuesByIdSql);
        m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), m_shipId);
    }
    m_devQuery->open();
    std::optional<ConfigurationValues> values;
    if (!m_devQuery->eof()) {
        values = ConfigurationValues{m_devQuery->fieldAsInteger(QStringLiteral("CPU")),
                                     m_devQuery->fieldAsInteger(QStringLiteral("RAM")),
                                     m_devQuery->fieldAsInteger(QStringLiteral("HDD"))};
    }
    m_devQuery->close();
    return values;
}

// Reads the field of the first row without an eof check, which suits the one-row sequence selects
// it is given.
qint64 DeviceSaver::drawNumber(const QString &sql, const QString &field)
{
    m_devQuery->close();
    m_devQuery->setSql(sql);
    m_devQuery->open();
    const qint64 number = m_devQuery->fieldAsInteger(field);
    m_devQuery->close();
    return number;
}

// Returns nullopt when no row has this id, which callers keep apart from a row whose name is
// empty.
std::optional<QString> DeviceSaver::shipName(const QString &sql, qint64 shipId)
{
    m_devQuery->close();
    m_devQuery->setSql(sql);
    m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
    m_devQuery->open();
    std::optional<QString> name;
    if (!m_devQuery->eof())
        name = m_devQuery->fieldAsString(QStringLiteral("NAME"));
    m_devQuery->close();
    return name;
}

void DeviceSaver::save(qint64 armId, const DeviceInput &input)
{
    if (!m_editMode) {
        // The insert gives a new device only its id and type; the update below fills in the rest,
        // so new and existing devices share one path.
        m_devId = int(drawNumber(newDevIdSql, QStringLiteral("DEVID")));
        m_devQuery->setSql(devInsertSql);
        m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), m_devId);
        m_devQuery->setParamAsInteger(QStringLiteral("DEVTYPE"), m_devType);
        m_devQuery->execute();
    }

    // Other types keep 0, which also becomes m_shipId at the end.
    qint64 shipId = 0;
    if (m_devType == 1)
        shipId = isNoName(input.confName) ? saveOwnValues(input)
                                          : saveNamedConfiguration(input.confName);

    m_devQuery->close();
    m_devQuery->setSql(m_devType == 1 ? unitUpdateSql : deviceUpdateSql);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), m_devId);
    // The inventory number and the model are stored trimmed and in upper case.
    m_devQuery->setParamAsString(QStringLiteral("INVNUM"), input.invNum.trimmed().toUpper());
    m_devQuery->setParamAsInteger(QStringLiteral("DEVTYPE"), m_devType);
    if (m_devType == 1)
        m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
    else
        m_devQuery->setParamAsString(QStringLiteral("MODEL"), input.model.trimmed().toUpper());
    m_devQuery->execute();

    // Edit mode updates the existing link row and a new device gets one inserted; written-off is
    // stored as 1 or 0.
    m_devQuery->setSql(m_editMode ? armDevUpdateSql : armDevInsertSql);
    m_devQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), m_devId);
    m_devQuery->setParamAsDate(QStringLiteral("INSDATE"), input.instDate);
    m_devQuery->setParamAsInteger(QStringLiteral("UTLFLAG"), input.writtenOff ? 1 : 0);
    m_devQuery->execute();
    // From now on the device exists with its link row: a second save of the
    // same dialog updates it instead of adding another.
    m_editMode = true;
    m_shipId = shipId;
}

// An existing unit whose configuration is automatic has it updated in place. In every other case
// (new unit, named or missing configuration) a new automatic row gets a fresh id and the name
// prefix plus device id, e.g. devId 1234 gives the prefix followed by "1234". Returns the id the
// unit must point at.
int DeviceSaver::saveOwnValues(const DeviceInput &input)
{
    QString sql;
    QString name;
    qint64 shipId = 0;
    if (m_editMode) {
        name = shipName(shipNameSql, m_shipId).value_or(QString());
        if (isAutomatic(name)) {
            sql = autoUpdateSql;
            shipId = m_shipId;
        }
    }
    if (sql.isEmpty()) {
        shipId = drawNumber(newShipIdSql, QStringLiteral("SHIPID"));
        name = SystemUnitConfiguration::automaticPrefix + QString::number(m_devId);
        sql = autoInsertSql;
    }
    m_devQuery->setSql(sql);
    m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
    m_devQuery->setParamAsString(QStringLiteral("NAME"), name);
    // The values passed check() for the no-name choice, so toValue yields non-negative numbers
    // here.
    m_devQuery->setParamAsInteger(QStringLiteral("CPU"), toValue(input.cpu));
    m_devQuery->setParamAsInteger(QStringLiteral("RAM"), toValue(input.ram));
    m_devQuery->setParamAsInteger(QStringLiteral("HDD"), toValue(input.hdd));
    m_devQuery->execute();
    return int(shipId);
}

// Looks up the configuration the unit had by m_shipId; when it was automatic, that row is deleted.
// Returns the id of the named configuration, or 0 when no row has that name.
int DeviceSaver::saveNamedConfiguration(const QString &confName)
{
    const std::optional<QString> previous = shipName(shipNameForMoveSql, m_shipId);
    if (previous && isAutomatic(*previous)) {
        // The unit leaves its own configuration before it points elsewhere.
        m_devQuery->setSql(shipDeleteSql);
        m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), m_shipId);
        m_devQuery->execute();
    }
    m_devQuery->close();
    m_devQuery->setSql(shipIdByNameSql);
    m_devQuery->setParamAsString(QStringLiteral("NAME"), confName);
    m_devQuery->open();
    const qint64 shipId =
        m_devQuery->eof() ? 0 : m_devQuery->fieldAsInteger(QStringLiteral("SHIPID"));
    m_devQuery->close();
    return shipId;
}

// Returns nullopt when the device row is gone. An automatic configuration is reported as the
// no-name choice, so it matches what the dialog's list shows. Fields that do not belong to the
// device's type are empty, an invalid date becomes an empty string, and a flag of 1 gives "да"
// while anything else gives "нет".
std::optional<DeviceSaver::Stored> DeviceSaver::stored()
{
    m_devQuery->close();
    m_devQuery->setSql(storedSql);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), m_devId);
    m_devQuery->open();
    std::optional<Stored> result;
    if (!m_devQuery->eof()) {
        auto text = [this](const char *field) {
            return m_devQuery->fieldAsString(QLatin1String(field));
        };
        QString configuration = text("SHIPNAME");
        if (isAutomatic(configuration))
            configuration = noName;
        const QDateTime insDate = m_devQuery->fieldAsDateTime(QStringLiteral("INSDATE"));
        result = Stored{
            text("INVNUM"),
            m_devType == 1 ? QString() : text("MODEL"),
            m_devType == 1 ? configuration : QString(),
            m_devType == 1 ? text("CPU") : QString(),
            m_devType == 1 ? text("RAM") : QString(),
            m_devType == 1 ? text("HDD") : QString(),
            insDate.isValid() ? insDate.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
            m_devQuery->fieldAsInteger(QStringLiteral("UTLFLAG")) == 1 ? QStringLiteral("да")
                                                                       : QStringLiteral("нет")};
    }
    m_devQuery->close();
    return result;
}

// Locks the device row first, so the state it returns cannot change until the transaction ends.
std::optional<DeviceSaver::Stored> DeviceSaver::lockedStored()
{
    m_devQuery->close();
    m_devQuery->setSql(storedLockSql);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), m_devId);
    m_devQuery->execute();
    return stored();
}

// Reads the unit's configuration id first; the DEVTYPE=1 filter gives 0 for any other device. An
// automatic configuration is deleted, and then the device row. Named configurations stay, since
// other units can share them.
void DeviceSaver::deleteDevice(qint64 devId)
{
    m_devQuery->close();
    m_devQuery->setSql(unitShipSql);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), devId);
    m_devQuery->open();
    const qint64 shipId =
        m_devQuery->eof() ? 0 : m_devQuery->fieldAsInteger(QStringLiteral("SHIPID"));
    m_devQuery->close();

    const std::optional<QString> name = shipName(shipNameSql, shipId);
    if (name && isAutomatic(*name)) {
        m_devQuery->setSql(shipDeleteSql);
        m_devQuery->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
        m_devQuery->execute();
    }
    m_devQuery->setSql(devDeleteSql);
    m_devQuery->setParamAsInteger(QStringLiteral("DEVID"), devId);
    m_devQuery->execute();
}
