/*
 * Reads and writes the named system-unit configurations of INVENT_SHIPS through one reused query,
 * which every method closes before giving it new SQL. A save trims the name, looks it up, refuses
 * the reserved prefix for new names only, checks the three figures, draws a number from the
 * sequence when the name is new, then updates or inserts and commits. A deletion checks the name
 * and the admin flag, deletes only a row that exists, and commits either way. The message methods
 * turn each result into the text the window shows.
 */
#include "configurationcatalogue.h"

#include "dberror.h"
#include "systemunitconfiguration.h"
#include "torasession.h"

namespace {

// New names may not even look like an automatic configuration's.
const QString reservedPrefix = QStringLiteral("AUTOSB");

const QString valuesSql =
    QStringLiteral("select CPU, RAM, HDD from ZEM_DEVELOPER.invent_ships@PROD where NAME=:NAME");
const QString findSql =
    QStringLiteral(" SELECT SHIPID FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE NAME=:NAME");
const QString updateSql =
    QStringLiteral(" UPDATE ZEM_DEVELOPER.INVENT_SHIPS@PROD SET NAME=:NAME, CPU=:CPU, HDD=:HDD, "
                   "RAM=:RAM WHERE SHIPID=:SHIPID");
// A new row's SHIPID comes from this sequence, drawn before the insert; an existing row keeps its
// own.
const QString nextIdSql = QStringLiteral(" SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL");
const QString insertSql =
    QStringLiteral(" INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, HDD, RAM) "
                   "VALUES (:SHIPID, :NAME, :CPU, :HDD, :RAM)");
const QString existsSql =
    QStringLiteral("select 1 from ZEM_DEVELOPER.invent_ships@PROD where NAME=:NAME");
const QString deleteSql =
    QStringLiteral("delete from ZEM_DEVELOPER.invent_ships@PROD where name=:name");

} // namespace

// The query is bound to the session; the session is kept as well because saves and deletions
// commit on it.
ConfigurationCatalogue::ConfigurationCatalogue(TOraSession &session)
    : m_session(session)
    , m_query(&session)
{
}

QStringList ConfigurationCatalogue::names(bool withAutomatic)
{
    // One query serves every method, so it is closed first in case an earlier call left it open.
    m_query.close();
    m_query.setSql(SystemUnitConfiguration::listSql(withAutomatic));
    m_query.open();
    QStringList result;
    for (; !m_query.eof(); m_query.next())
        result << m_query.fieldValue(0).toString();
    m_query.close();
    return result;
}

ConfigurationCatalogue::Values ConfigurationCatalogue::values(const QString &name)
{
    m_query.close();
    m_query.setSql(valuesSql);
    m_query.setParamAsString(QStringLiteral("NAME"), name);
    m_query.open();
    Values values;
    if (!m_query.eof()) {
        values.cpu = m_query.fieldAsString(QStringLiteral("CPU"));
        values.ram = m_query.fieldAsString(QStringLiteral("RAM"));
        values.hdd = m_query.fieldAsString(QStringLiteral("HDD"));
    }
    m_query.close();
    return values;
}

ConfigurationCatalogue::SaveResult ConfigurationCatalogue::save(const QString &typedName,
                                                                const QString &cpuText,
                                                                const QString &ramText,
                                                                const QString &hddText)
{
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return SaveResult::EmptyName;

    m_query.close();
    m_query.setSql(findSql);
    m_query.setParamAsString(QStringLiteral("NAME"), name);
    m_query.open();
    const bool exists = !m_query.eof();
    // When the name is new this stays 0 and is replaced by a sequence value below.
    const qint64 existingId = exists ? m_query.fieldAsInteger(QStringLiteral("SHIPID")) : 0;
    m_query.close();

    // Only new names are examined: an automatic configuration shown in the
    // list may still have its values corrected.
    if (!exists && name.startsWith(reservedPrefix))
        return SaveResult::AutomaticName;

    // A negative figure is no size at all, whether typed or made of text that
    // is no number.
    const int cpu = toNumber(cpuText.trimmed());
    // Empty text fails too: toNumber("") gives -1, so a blank field is rejected, while "0" is
    // accepted.
    if (cpu < 0)
        return SaveResult::BadCpu;
    const int ram = toNumber(ramText.trimmed());
    if (ram < 0)
        return SaveResult::BadRam;
    const int hdd = toNumber(hddText.trimmed());
    if (hdd < 0)
        return SaveResult::BadHdd;

    qint64 shipId = existingId;
    if (!exists) {
        m_query.setSql(nextIdSql);
        m_query.open();
        shipId = m_query.fieldAsInteger(QStringLiteral("SHIPID"));
        m_query.close();
    }
    // The update and the insert name the same five parameters, so one set of bindings serves
    // whichever statement is chosen.
    m_query.setSql(exists ? updateSql : insertSql);
    m_query.setParamAsInteger(QStringLiteral("SHIPID"), shipId);
    m_query.setParamAsString(QStringLiteral("NAME"), name);
    m_query.setParamAsInteger(QStringLiteral("CPU"), cpu);
    m_query.setParamAsInteger(QStringLiteral("RAM"), ram);
    m_query.setParamAsInteger(QStringLiteral("HDD"), hdd);
    try {
        m_query.execute();
    } catch (const DbError &error) {
        // The failed statement is undone alone; the transaction stays as it was.
        m_failure = error.serverText();
        return SaveResult::Failed;
    }
    // The commit runs only after the statement succeeded; a failure returns before it.
    m_session.commit();
    return SaveResult::Saved;
}

ConfigurationCatalogue::DeleteResult ConfigurationCatalogue::remove(const QString &name,
                                                                    bool isAdmin)
{
    // The checks come in this order, so a user without admin rights who gave no name is told about
    // the name.
    if (name.isEmpty())
        return DeleteResult::EmptyName;
    if (!isAdmin)
        return DeleteResult::NotAdmin;

    m_query.close();
    m_query.setSql(existsSql);
    m_query.setParamAsString(QStringLiteral("NAME"), name);
    m_query.open();
    const bool exists = !m_query.eof();
    m_query.close();
    if (exists) {
        m_query.setSql(deleteSql);
        // The lower-case parameter matches the :name written in deleteSql.
        m_query.setParamAsString(QStringLiteral("name"), name);
        m_query.execute();
    }
    // The commit runs whether or not a row was found; Unknown tells the caller nothing was
    // deleted.
    m_session.commit();
    return exists ? DeleteResult::Deleted : DeleteResult::Unknown;
}

// Saved maps to empty text; the return after the switch covers any value outside the enum.
QString ConfigurationCatalogue::message(SaveResult result)
{
    switch (result) {
    case SaveResult::Saved:
        return {};
    case SaveResult::EmptyName:
        return QStringLiteral("Задайте наименование модели системного блока.");
    case SaveResult::AutomaticName:
        return QStringLiteral(
            "Наименование модели системного блока не может начинаться с 'AUTOSB'.");
    case SaveResult::BadCpu:
        return SystemUnitConfiguration::cpuMessage;
    case SaveResult::BadRam:
        return SystemUnitConfiguration::ramMessage;
    case SaveResult::BadHdd:
        return SystemUnitConfiguration::hddMessage;
    case SaveResult::Failed:
        return QStringLiteral("Ошибка сохранения конфигурации системного блока.");
    }
    return {};
}

QString ConfigurationCatalogue::message(DeleteResult result)
{
    switch (result) {
    case DeleteResult::Deleted:
        return {};
    case DeleteResult::EmptyName:
        return QStringLiteral("Задайте наименование конфигурации системного блока.");
    case DeleteResult::NotAdmin:
        return QStringLiteral("Конфигурации системных блоков могут удалять только пользователи "
                              "с административными полномочиями.");
    case DeleteResult::Unknown:
        return QStringLiteral("В БД нет такой конфигурации системного блока.");
    }
    return {};
}

// For example, "42" gives 42, while "4.2", "12a" and "99999999999" (too large for an int) all fail
// toInt and give -1.
int ConfigurationCatalogue::toNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}
