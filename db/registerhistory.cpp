/*
 * Reads, prunes and writes the register's history table INVENT_HISTORY. isKept() probes whether
 * that table can be read at all. read() builds its statement by appending one clause per filter
 * field that is set, then binds exactly those parameters. recordBulk() chains isKept(), prune()
 * and one insert. It commits or rolls back only a transaction it opened itself, and it reports a
 * failure as text rather than throwing.
 */
#include "registerhistory.h"

#include "appconfig.h"
#include "dberror.h"
#include "toraquery.h"
#include "torasession.h"

namespace {

// "where 1=0" returns no rows, so the statement only tests that the table can be reached.
const QString keptSql =
    QStringLiteral("select count(*) N from ZEM_DEVELOPER.INVENT_HISTORY@PROD where 1=0");
// :ARMID is used twice: it matches rows of the workstation and rows of any device linked to it.
const QString byWorkstation =
    QStringLiteral(" and (H.ARMID = :ARMID or H.DEVID in (select D.DEVID from "
                   "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD D where D.ARMID = :ARMID))");
const QString byDevice = QStringLiteral(" and H.DEVID = :DEVID");
// Comparing both sides in upper case makes the user match ignore case.
const QString byUser = QStringLiteral(" and UPPER(H.USERNAME) = UPPER(:USERNAME)");
const QString fromTime = QStringLiteral(" and H.CHANGED >= :FROMTIME");
// The end is exclusive; read() binds the day after filter.to, so the whole last day is included.
const QString toTime = QStringLiteral(" and H.CHANGED < :TOTIME");
const QString byField = QStringLiteral(" and H.FIELD = :FIELD");
const QString byTable = QStringLiteral(" and H.TABLENAME = :TABLENAME");
const QString byDepartment = QStringLiteral(" and H.DEPT_ID = :DEPT_ID");
// Ends at the column. filter.scopeClause must supply the rest of the condition.
const QString inScope = QStringLiteral(" and H.DEPT_ID");
const QString oldestFirst = QStringLiteral(" order by H.HISTID");
const QString newestFirst = QStringLiteral(" order by H.HISTID desc");
// The values' places in readSql's select list.
constexpr int oldValueColumn = 7;
constexpr int newValueColumn = 8;

} // namespace

// Any DbError from the probe means the history is not kept, and the error is not passed on.
bool RegisterHistory::isKept(TOraSession &session)
{
    TOraQuery query(&session);
    query.setSql(keptSql);
    try {
        query.open();
    } catch (const DbError &) {
        return false;
    }
    return true;
}

QList<HistoryEntry> RegisterHistory::read(TOraSession &session, const HistoryFilter &filter)
{
    QString sql = QLatin1String(readSql);
    if (filter.armId != 0)
        sql += byWorkstation;
    if (filter.devId != 0)
        sql += byDevice;
    if (!filter.user.isEmpty())
        sql += byUser;
    if (filter.from.isValid())
        sql += fromTime;
    if (filter.to.isValid())
        sql += toTime;
    if (!filter.field.isEmpty())
        sql += byField;
    if (!filter.table.isEmpty())
        sql += byTable;
    if (filter.deptId != 0)
        sql += byDepartment;
    // Users with full access see every department whatever the clause says.
    if (!filter.fullAccess && !filter.scopeClause.isEmpty())
        sql += inScope + filter.scopeClause;
    sql += filter.newestFirst ? newestFirst : oldestFirst;

    TOraQuery query(&session);
    query.setSql(sql);
    // Each parameter is bound under the same test that appended its clause above; the two lists
    // must stay in step.
    if (filter.armId != 0)
        query.setParamAsInteger(QStringLiteral("ARMID"), filter.armId);
    if (filter.devId != 0)
        query.setParamAsInteger(QStringLiteral("DEVID"), filter.devId);
    if (!filter.user.isEmpty())
        query.setParamAsString(QStringLiteral("USERNAME"), filter.user);
    if (filter.from.isValid())
        query.setParamAsDateTime(QStringLiteral("FROMTIME"), filter.from.startOfDay());
    // Example: filter.to on day D binds midnight at the start of day D+1, matching the exclusive
    // toTime.
    if (filter.to.isValid())
        query.setParamAsDateTime(QStringLiteral("TOTIME"), filter.to.addDays(1).startOfDay());
    if (!filter.field.isEmpty())
        query.setParamAsString(QStringLiteral("FIELD"), filter.field);
    if (!filter.table.isEmpty())
        query.setParamAsString(QStringLiteral("TABLENAME"), filter.table);
    if (filter.deptId != 0)
        query.setParamAsInteger(QStringLiteral("DEPT_ID"), filter.deptId);
    query.setFetchAll(true);
    query.open();

    QList<HistoryEntry> entries;
    for (query.first(); !query.eof(); query.next()) {
        HistoryEntry entry;
        entry.id = query.fieldAsInteger(QStringLiteral("HISTID"));
        entry.changed = query.fieldAsDateTime(QStringLiteral("CHANGED"));
        entry.user = query.fieldAsString(QStringLiteral("USERNAME"));
        entry.action = query.fieldAsString(QStringLiteral("ACTION"));
        entry.table = query.fieldAsString(QStringLiteral("TABLENAME"));
        entry.key = query.fieldAsString(QStringLiteral("ROWKEY"));
        entry.field = query.fieldAsString(QStringLiteral("FIELD"));
        // As stored: a date stays "yyyy-mm-dd hh:mm:ss" on every engine.
        entry.oldValue = query.fieldValue(oldValueColumn).toString();
        entry.newValue = query.fieldValue(newValueColumn).toString();
        entry.armId = query.fieldAsInteger(QStringLiteral("ARMID"));
        entry.devId = query.fieldAsInteger(QStringLiteral("DEVID"));
        entries << entry;
    }
    return entries;
}

// A keepDays of zero or less keeps everything. Otherwise every row changed before now minus
// keepDays is deleted, and their number is returned.
int RegisterHistory::prune(TOraSession &session, int keepDays, const QDateTime &now)
{
    if (keepDays <= 0)
        return 0;
    TOraQuery query(&session);
    query.setSql(QLatin1String(pruneSql));
    query.setParamAsDateTime(QStringLiteral("BEFORE"), now.addDays(-keepDays));
    query.execute();
    return query.rowsAffected();
}

QString RegisterHistory::recordBulk(TOraSession &session, const BulkAction &bulk, int keepDays)
{
    // A negative keepDays means the configured value. A configuration that is not valid gives 0,
    // which prunes nothing.
    if (keepDays < 0) {
        const AppConfig config = AppConfig::load();
        keepDays = config.isValid() ? config.historyKeepDays : 0;
    }
    // Someone's unsaved work stays theirs: nothing is pruned inside it.
    const bool ownTransaction = !session.inTransaction();
    try {
        // With no history table, nothing is recorded and no message is returned.
        if (!isKept(session))
            return {};
        const QDateTime now = QDateTime::currentDateTime();
        if (ownTransaction)
            prune(session, keepDays, now);
        TOraQuery insert(&session);
        insert.setSql(QLatin1String(insertBulkSql));
        insert.setParamAsDateTime(QStringLiteral("CHANGED"), now);
        // An empty history user is written as outsideUser.
        insert.setParamAsString(QStringLiteral("USERNAME"), session.historyUser().isEmpty()
                                                                ? QString::fromUtf8(outsideUser)
                                                                : session.historyUser());
        insert.setParamAsString(QStringLiteral("ACTION"), bulk.action);
        insert.setParamAsString(QStringLiteral("ROWKEY"), bulk.source);
        insert.setParamAsString(QStringLiteral("OLDVALUE"), bulk.snapshot);
        insert.setParamAsString(QStringLiteral("NEWVALUE"), bulk.counts);
        insert.execute();
        if (ownTransaction)
            session.commit();
    } catch (const DbError &error) {
        if (ownTransaction) {
            try {
                session.rollback();
            } catch (const DbError &) {
                // the first failure is the one to tell
            }
        }
        // On failure the caller gets this message; an empty string means recorded or not kept.
        return QStringLiteral("Запись о действии \"%1\" не внесена в историю реестра: %2")
            .arg(bulk.action, error.serverText());
    }
    return {};
}
