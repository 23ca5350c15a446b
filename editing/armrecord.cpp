/*
 * Reads and writes workstation rows and the department list through one TOraQuery kept for the
 * object's life. Each method first closes that query, then sets its statement and parameters,
 * opens or executes it, reads what it needs and closes it again. So no result stays open between
 * calls, and a method that calls another (insertNew, lockedRow) finishes with the query before
 * handing it on. The statements reach the tables over the PROD database link.
 */
#include "armrecord.h"

#include "toraquery.h"

// The caller's scope clause is spliced verbatim between this head and the tail. It must finish the
// DEPT_ID condition and bring its own spaces on both sides, since neither part adds one.
const QString ArmRecord::deptListSqlHead =
    QStringLiteral(" select UPPER(DEPT_NAME), FIL_FLAG from ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                   "WHERE DEPT_ID");
const QString ArmRecord::deptListSqlTail = QStringLiteral("order by FIL_FLAG, DEPT_NAME");
const QString ArmRecord::namesSql = QStringLiteral(
    "select OWNFAM, OWNNAM, OWNFAT from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=:ARMID");
const QString ArmRecord::placeSql =
    QStringLiteral("select (SELECT UPPER(DEPT_NAME) FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE "
                   "DEPT_ID = TERDEPT) TERNAM, ROOM from ZEM_DEVELOPER.INVENT_ARMS@PROD where "
                   "ARMID=:ARMID");
const QString ArmRecord::newArmIdSql =
    QStringLiteral("select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual");
const QString ArmRecord::armInsertSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID) values (:ARMID)");
const QString ArmRecord::deptIdSql =
    QStringLiteral("select distinct dept_id from ZEM_DEVELOPER.INVENT_DEPTS@PROD where "
                   "UPPER(DEPT_NAME) like :DEPT_NAME");
const QString ArmRecord::armUpdateSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set TERDEPT=:TERDEPT, OWNFAM=:OWNFAM, "
                   "OWNNAM=:OWNNAM, OWNFAT=:OWNFAT, ROOM=:ROOM where ARMID=:ARMID");

const QString ArmRecord::rowSql = QStringLiteral(
    "select TERDEPT, (SELECT UPPER(DEPT_NAME) FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE "
    "DEPT_ID = TERDEPT) TERNAM, ROOM, OWNFAM, OWNNAM, OWNFAT from "
    "ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=:ARMID");
const QString ArmRecord::rowLockSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ARMID=ARMID where ARMID=:ARMID");

ArmRecord::ArmRecord(TOraSession &session)
    : m_listQuery(std::make_unique<TOraQuery>(&session))
{
}

ArmRecord::~ArmRecord() = default;

QStringList ArmRecord::departments(const QString &scopeClause)
{
    m_listQuery->close();
    m_listQuery->setSql(deptListSqlHead + scopeClause + deptListSqlTail);
    m_listQuery->open();
    QStringList names;
    // Column 0 is the upper-cased department name. The rows come ordered by FIL_FLAG, then by
    // name.
    for (; !m_listQuery->eof(); m_listQuery->next())
        names << m_listQuery->fieldValue(0).toString();
    m_listQuery->close();
    return names;
}

ArmRecord::Names ArmRecord::names(qint64 armId)
{
    m_listQuery->close();
    m_listQuery->setSql(namesSql);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->open();
    Names result{m_listQuery->fieldAsString(QStringLiteral("OWNFAM")),
                 m_listQuery->fieldAsString(QStringLiteral("OWNNAM")),
                 m_listQuery->fieldAsString(QStringLiteral("OWNFAT"))};
    m_listQuery->close();
    return result;
}

ArmRecord::Place ArmRecord::place(qint64 armId)
{
    m_listQuery->close();
    m_listQuery->setSql(placeSql);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->open();
    Place result{m_listQuery->fieldAsString(QStringLiteral("TERNAM")),
                 m_listQuery->fieldAsString(QStringLiteral("ROOM"))};
    m_listQuery->close();
    return result;
}

int ArmRecord::insertNew()
{
    m_listQuery->close();
    m_listQuery->setSql(newArmIdSql);
    m_listQuery->open();
    // The sequence value is read and the query closed before insertRow reuses the same query. The
    // new row carries only ARMID until update fills in its other columns.
    const qint64 armId = m_listQuery->fieldAsInteger(QStringLiteral("ARMID"));
    m_listQuery->close();
    insertRow(armId);
    return armId;
}

std::optional<ArmRecord::Row> ArmRecord::row(qint64 armId)
{
    m_listQuery->close();
    m_listQuery->setSql(rowSql);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->open();
    std::optional<Row> result;
    // An id with no row gives an empty optional rather than a Row of empty fields.
    if (!m_listQuery->eof()) {
        result = Row{m_listQuery->fieldAsInteger(QStringLiteral("TERDEPT")),
                     m_listQuery->fieldAsString(QStringLiteral("TERNAM")),
                     m_listQuery->fieldAsString(QStringLiteral("ROOM")),
                     m_listQuery->fieldAsString(QStringLiteral("OWNFAM")),
                     m_listQuery->fieldAsString(QStringLiteral("OWNNAM")),
                     m_listQuery->fieldAsString(QStringLiteral("OWNFAT"))};
    }
    m_listQuery->close();
    return result;
}

std::optional<ArmRecord::Row> ArmRecord::lockedRow(qint64 armId)
{
    // The update sets ARMID to itself, which changes nothing but takes the row's lock in the
    // session's transaction. The row read after it cannot then be changed by another session until
    // that transaction commits or rolls back.
    m_listQuery->close();
    m_listQuery->setSql(rowLockSql);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->execute();
    return row(armId);
}

void ArmRecord::insertRow(qint64 armId)
{
    m_listQuery->close();
    m_listQuery->setSql(armInsertSql);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->execute();
}

int ArmRecord::departmentId(const QString &deptName)
{
    m_listQuery->close();
    m_listQuery->setSql(deptIdSql);
    m_listQuery->setParamAsString(QStringLiteral("DEPT_NAME"), deptName);
    m_listQuery->open();
    // Yields 0 when no department name matches the LIKE pattern. Should several match, the first
    // row's id is taken. acceptable treats 0 as no department.
    const int id = m_listQuery->eof() ? 0 : m_listQuery->fieldAsInteger(QStringLiteral("dept_id"));
    m_listQuery->close();
    return id;
}

bool ArmRecord::acceptable(qint64 deptId, const Input &input)
{
    // The patronymic (fat) is the one field that may be left blank.
    return deptId != 0 && !input.fam.trimmed().isEmpty() && !input.nam.trimmed().isEmpty() &&
           !input.room.trimmed().isEmpty();
}

int ArmRecord::update(qint64 armId, qint64 deptId, const Input &input)
{
    m_listQuery->close();
    m_listQuery->setSql(armUpdateSql);
    m_listQuery->setParamAsInteger(QStringLiteral("TERDEPT"), deptId);
    m_listQuery->setParamAsString(QStringLiteral("OWNFAM"), input.fam);
    m_listQuery->setParamAsString(QStringLiteral("OWNNAM"), input.nam);
    m_listQuery->setParamAsString(QStringLiteral("OWNFAT"), input.fat);
    m_listQuery->setParamAsString(QStringLiteral("ROOM"), input.room);
    m_listQuery->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_listQuery->execute();
    // Gives 0 when no row has that ARMID.
    return m_listQuery->rowsAffected();
}
