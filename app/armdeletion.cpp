/*
 * Removes a workstation by running three DELETE statements through the list query, each bound to
 * the same ARMID, inside one transaction.
 */
#include "armdeletion.h"

#include "toraquery.h"
#include "torasession.h"

// Must run first: its subquery finds devices of type 1 through INVENT_DEVREESTR and
// INVENT_ARMDEVS, so it has to run while those rows still exist; only configurations whose names
// match the AUTOSB$DEVID pattern are removed.
const QString ArmDeletion::shipsSql = QStringLiteral(
    "DELETE FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE SHIPID in (SELECT SHIPID FROM "
    "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD WHERE DEVID IN (SELECT DEVID FROM "
    "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD WHERE ARMID = :ARMID) AND DEVTYPE=1) AND NAME LIKE "
    "'AUTOSB$DEVID%'");
const QString ArmDeletion::devicesSql = QStringLiteral(
    "DELETE FROM ZEM_DEVELOPER.INVENT_DEVREESTR@PROD WHERE DEVID IN (SELECT DEVID FROM "
    "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD WHERE ARMID = :ARMID)");
const QString ArmDeletion::armSql =
    QStringLiteral("DELETE FROM ZEM_DEVELOPER.INVENT_ARMS@PROD WHERE ARMID = :ARMID");

void ArmDeletion::run(TOraSession &session, TOraQuery &listQuery, qint64 armId)
{
    TransactionGuard transaction(session);
    // The list query is closed so it can carry the statements; the rows it held are gone until the
    // list is reopened.
    listQuery.close();
    for (const QString *sql : {&shipsSql, &devicesSql, &armSql}) {
        listQuery.setSql(*sql);
        listQuery.setParamAsInteger(QStringLiteral("ARMID"), armId);
        listQuery.execute();
    }
    transaction.commit();
}
