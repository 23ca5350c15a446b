/*
 * Reads and writes the departments table for the departments window through two queries on one
 * session. m_listQuery only fills the list, while m_editQuery serves every other call, each of
 * which closes it and sets its own SQL first. Saves and deletes commit at once. An edit of an
 * existing row runs lockedRow before save, so the row stays held until save commits; a new
 * department takes its number from nextId, and save moves on to another number when that one is
 * taken.
 */
#include "departmentstore.h"

#include "dberror.h"
#include "torasession.h"

namespace {

// FFLAG is null for any FIL_FLAG other than 0 or 1, and the list is sorted by this text before the
// name.
const QString listSql =
    QStringLiteral(" Select decode(FIL_FLAG, 0, 'Отдел ТАРВИС', 1, 'Филиал') AS FFLAG, FIL_FLAG, "
                   "DEPT_NAME TDNAME, DEPT_ID TDID FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                   "ORDER BY FFLAG, DEPT_NAME ");
// On an empty table max() gives null, which nextId turns into firstId.
const QString nextIdSql =
    QStringLiteral("Select max(DEPT_ID)+1 NEWTDID FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD ");
const QString existsSql =
    QStringLiteral("SELECT 1 FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID=:TDID");
const QString insertSql =
    QStringLiteral(" insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
                   "values (:DEPTID, :DTNAME, :FFLAG) ");
const QString updateSql =
    QStringLiteral(" update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME=:DTNAME, "
                   "FIL_FLAG=:FFLAG WHERE DEPT_ID=:DEPTID ");
const QString deleteSql =
    QStringLiteral(" delete from ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID=:DEPTID ");
// Changes nothing; the update only takes the row lock, which lasts until the session commits or
// rolls back.
const QString rowLockSql = QStringLiteral(
    " update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_ID=DEPT_ID WHERE DEPT_ID=:DEPTID ");
const QString rowSql = QStringLiteral(
    "SELECT DEPT_NAME, FIL_FLAG FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID=:DEPTID");
const QString workstationCountSql = QStringLiteral(
    "select count(*) as CNT from ZEM_DEVELOPER.INVENT_ARMS@PROD where TERDEPT=:DEPTID");

// How often a new department looks for a free number when other users keep
// taking the one it found.
constexpr int insertAttempts = 5;

} // namespace

DepartmentStore::DepartmentStore(TOraSession &session)
    : m_session(session)
    , m_listQuery(&session)
    , m_editQuery(&session)
{
}

QList<DepartmentRow> DepartmentStore::list()
{
    m_listQuery.close();
    m_listQuery.setSql(listSql);
    m_listQuery.open();
    QList<DepartmentRow> rows;
    for (; !m_listQuery.eof(); m_listQuery.next()) {
        DepartmentRow row;
        row.kindText = m_listQuery.fieldAsString(QStringLiteral("FFLAG"));
        // A null FIL_FLAG leaves filFlag an invalid QVariant, which the window tells apart from 0.
        if (!m_listQuery.fieldIsNull(QStringLiteral("FIL_FLAG")))
            row.filFlag = m_listQuery.fieldAsInteger(QStringLiteral("FIL_FLAG"));
        row.name = m_listQuery.fieldAsString(QStringLiteral("TDNAME"));
        row.id = m_listQuery.fieldAsInteger(QStringLiteral("TDID"));
        rows << row;
    }
    m_listQuery.close();
    return rows;
}

qint64 DepartmentStore::nextId()
{
    m_editQuery.close();
    m_editQuery.setSql(nextIdSql);
    m_editQuery.open();
    // For example, with rows 1001 to 1004 this gives 1005; with no rows at all it gives 1001.
    const qint64 id = m_editQuery.fieldIsNull(QStringLiteral("NEWTDID"))
                          ? firstId
                          : m_editQuery.fieldAsInteger(QStringLiteral("NEWTDID"));
    m_editQuery.close();
    return id;
}

bool DepartmentStore::exists(qint64 id)
{
    m_editQuery.close();
    m_editQuery.setSql(existsSql);
    m_editQuery.setParamAsInteger(QStringLiteral("TDID"), id);
    m_editQuery.open();
    // Any row at all means the number is in use; the selected value is never read.
    const bool found = !m_editQuery.eof();
    m_editQuery.close();
    return found;
}

void DepartmentStore::write(const QString &sql, qint64 id, const QString &name, bool branch)
{
    m_editQuery.close();
    m_editQuery.setSql(sql);
    m_editQuery.setParamAsInteger(QStringLiteral("DEPTID"), id);
    m_editQuery.setParamAsString(QStringLiteral("DTNAME"), name);
    // A branch is stored as 1 and a department as 0, so a save always replaces a null kind.
    m_editQuery.setParamAsInteger(QStringLiteral("FFLAG"), branch ? 1 : 0);
    m_editQuery.execute();
}

qint64 DepartmentStore::save(qint64 id, const QString &name, bool branch, bool isNew)
{
    if (!isNew) {
        // A department deleted while it was open goes back in under its number.
        write(exists(id) ? updateSql : insertSql, id, name, branch);
        m_session.commit();
        return id;
    }
    // Example: the window offered 1005 and another user has inserted 1005 since; exists sees it,
    // nextId gives 1006, and the insert goes in under 1006. If 1006 is taken between the look and
    // the insert, the loop starts again from the top, at most insertAttempts times in all.
    for (int attempt = 1;; ++attempt) {
        if (exists(id))
            id = nextId();
        try {
            write(insertSql, id, name, branch);
            break;
        } catch (const DbError &) {
            // Another user may have taken the number between the look and the
            // insert; anything else is a real failure.
            if (attempt >= insertAttempts || !exists(id))
                throw;
        }
    }
    // The returned id can differ from the one passed in, and the window selects the row by it.
    m_session.commit();
    return id;
}

qint64 DepartmentStore::workstationCount(qint64 id)
{
    m_editQuery.close();
    m_editQuery.setSql(workstationCountSql);
    m_editQuery.setParamAsInteger(QStringLiteral("DEPTID"), id);
    m_editQuery.open();
    const qint64 count = m_editQuery.fieldAsInteger(QStringLiteral("CNT"));
    m_editQuery.close();
    return count;
}

std::optional<DepartmentRow> DepartmentStore::lockedRow(qint64 id)
{
    m_editQuery.close();
    m_editQuery.setSql(rowLockSql);
    m_editQuery.setParamAsInteger(QStringLiteral("DEPTID"), id);
    // The lock is taken before the read, so the values returned cannot change before save commits;
    // when the row is gone, nothing is locked and no row is returned.
    m_editQuery.execute();
    m_editQuery.setSql(rowSql);
    m_editQuery.setParamAsInteger(QStringLiteral("DEPTID"), id);
    m_editQuery.open();
    std::optional<DepartmentRow> row;
    if (!m_editQuery.eof()) {
        row = DepartmentRow();
        row->id = id;
        row->name = m_editQuery.fieldAsString(QStringLiteral("DEPT_NAME"));
        if (!m_editQuery.fieldIsNull(QStringLiteral("FIL_FLAG")))
            row->filFlag = m_editQuery.fieldAsInteger(QStringLiteral("FIL_FLAG"));
    }
    m_editQuery.close();
    return row;
}

void DepartmentStore::remove(qint64 id)
{
    m_editQuery.close();
    m_editQuery.setSql(deleteSql);
    m_editQuery.setParamAsInteger(QStringLiteral("DEPTID"), id);
    m_editQuery.execute();
    m_session.commit();
}
