/*
 * Builds and runs the two SQL statements that the report criteria lists are read from. Each
 * statement is glued from fixed fragments around value lists, and the comma and parenthesis rules
 * below keep every IN list closed. The static builders need no session, so their text can be made
 * and checked without a connection. departments() and models() each pass that text to a query on
 * the held session and copy every row, in query order, into a value struct; no rows gives an empty
 * list.
 */
#include "criterialists.h"

#include "toraquery.h"

namespace {

// The text ends at DEPT_ID, so the scope clause appended next must complete the condition on that
// column.
const QString departmentsHead =
    QStringLiteral(" select DEPT_ID AS TDEPTID, UPPER(DEPT_NAME) AS TDEPTNAME from "
                   "ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID");
const QString departmentsKinds = QStringLiteral(" AND FIL_FLAG IN (");
// 2 is a kind no row has: with neither box ticked the list is empty.
const QString departmentsTail = QStringLiteral("2) order by FIL_FLAG, TDEPTNAME");

const QString modelsHead = QStringLiteral(
    "SELECT DISTINCT DECODE(DEVTYPE, 1,'СБ', 2,'МОНИТОР', 3,'ПРИНТЕР', 4,'UPS' ) DEVICE, MODEL "
    "FROM (SELECT D.DEVTYPE, CASE WHEN D.DEVTYPE = 1 THEN (SELECT NAME FROM "
    "ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE SHIPID = D.SHIPID) ELSE D.MODEL END AS MODEL FROM "
    "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D ");
const QString modelsTypes = QStringLiteral(" WHERE D.DEVTYPE in (");
// The "0)" closes the type list, whose items each end with a comma: no ticked type gives "IN (0)".
// The department list opens with 9999 so that the chosen ids can each add ", id".
const QString modelsDepartments = QStringLiteral(
    "0) AND D.DEVID IN (select DEVID from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD  where ARMID in "
    "(select ARMID from ZEM_DEVELOPER.INVENT_ARMS@PROD  where TERDEPT IN (9999");
// Closes the department list and starts a second condition on TERDEPT, which the scope clause
// completes.
const QString modelsScope = QStringLiteral(") AND  TERDEPT ");
// Opens the NOT LIKE literal. The pattern or blank goes in next, and modelsTail's leading quote
// closes it.
const QString modelsPattern = QStringLiteral(" ))) WHERE MODEL IS NOT NULL AND MODEL NOT LIKE '");
const QString modelsTail = QStringLiteral("' ORDER BY DEVICE desc, MODEL");

// A blank matches no stored name, so every automatic configuration stays.
const QString automaticPattern = QStringLiteral("AUTOSB$DEVID%");

} // namespace

CriteriaLists::CriteriaLists(TOraSession &session)
    : m_session(session)
{
}

QString CriteriaLists::departmentsSql(const QString &scopeClause, bool departments, bool branches)
{
    // Each ticked kind adds "n, ", so the list always ends at the tail's 2: both ticked gives
    // "FIL_FLAG IN ( 0,  1, 2)".
    QString kinds;
    if (departments)
        kinds += QStringLiteral(" 0, ");
    if (branches)
        kinds += QStringLiteral(" 1, ");
    return departmentsHead + scopeClause + departmentsKinds + kinds + departmentsTail;
}

QList<ReportDepartment> CriteriaLists::departments(const QString &scopeClause, bool departments,
                                                   bool branches)
{
    TOraQuery query(&m_session); // TDQuery
    query.setSql(departmentsSql(scopeClause, departments, branches));
    query.open();
    QList<ReportDepartment> rows;
    // The row loop ends on eof, so a query with no rows leaves the list empty.
    for (; !query.eof(); query.next()) {
        rows.append({query.fieldAsInteger(QStringLiteral("TDEPTID")),
                     query.fieldAsString(QStringLiteral("TDEPTNAME"))});
    }
    return rows;
}

QString CriteriaLists::modelsSql(const QString &scopeClause, const QList<qint64> &chosenIds,
                                 const DeviceTypes &types, bool withAutomatic)
{
    QString typeList;
    if (types.systemUnits)
        typeList += QStringLiteral("1,");
    if (types.monitors)
        typeList += QStringLiteral("2,");
    if (types.printers)
        typeList += QStringLiteral("3,");
    if (types.upsUnits)
        typeList += QStringLiteral("4,");
    QString chosen;
    // Ids {12, 40} give ", 12, 40", so the statement reads "TERDEPT IN (9999, 12, 40) AND  TERDEPT
    // " followed by the scope clause.
    for (const qint64 id : chosenIds)
        chosen += QStringLiteral(", ") + QString::number(id);
    // Monitors and printers ticked gives " WHERE D.DEVTYPE in (2,3,0) AND ...".
    return modelsHead + modelsTypes + typeList + modelsDepartments + chosen + modelsScope +
           scopeClause + modelsPattern + (withAutomatic ? QStringLiteral(" ") : automaticPattern) +
           modelsTail;
}

QList<ReportModel> CriteriaLists::models(const QString &scopeClause, const QList<qint64> &chosenIds,
                                         const DeviceTypes &types, bool withAutomatic)
{
    TOraQuery query(&m_session); // ModelsQuery
    query.setSql(modelsSql(scopeClause, chosenIds, types, withAutomatic));
    query.open();
    QList<ReportModel> rows;
    for (; !query.eof(); query.next()) {
        rows.append({query.fieldAsString(QStringLiteral("DEVICE")),
                     query.fieldAsString(QStringLiteral("MODEL"))});
    }
    return rows;
}
