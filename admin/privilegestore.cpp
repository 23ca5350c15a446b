/*
 * Reads the person and department names for the privileges window's two boxes, reads the privilege
 * grid, and adds and deletes privilege rows, committing each change at once. The name reads and
 * the writes share m_query, and each call closes it or sets its own SQL first; the grid has a
 * query of its own. add turns the typed names into ids before the insert and reports through
 * AddResult when a name is empty or not found. message turns that result into the text shown.
 */
#include "privilegestore.h"

#include "torasession.h"

namespace {

const QString usersSql = QStringLiteral("select UPPER(NAME) AS UNAME from OPER@PROD ORDER BY NAME");
const QString departmentsSql =
    QStringLiteral(" select UPPER(DEPT_NAME) AS TNAME from ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                   "order by FIL_FLAG, TNAME ");
// The prefix is matched without regard to case, as both sides are upper-cased.
const QString usersLikeSql =
    QStringLiteral("select UPPER(NAME) AS UNAME from OPER@PROD WHERE UPPER(NAME) like "
                   "UPPER(:NAME) ORDER BY NAME ");
// SORT_ORDER is -1 for full access, otherwise the department's FIL_FLAG, and null when the
// department is gone, which sorts last. TERRGRANT is null for such rows as well.
const QString gridSql = QStringLiteral(
    "SELECT USERID, TERDEPT, ADMIN, (SELECT UPPER(NAME) FROM OPER@PROD WHERE OPER_ID=USERID) "
    "AS USERNAME, CASE WHEN ADMIN=1 THEN -1 ELSE (SELECT FIL_FLAG FROM "
    "ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID = TERDEPT) END AS SORT_ORDER, CASE WHEN "
    "ADMIN=1 THEN ('#ПОЛНЫЙ ДОСТУП#') ELSE (SELECT UPPER(DEPT_NAME) FROM "
    "ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID = TERDEPT) END AS TERRGRANT, CASE WHEN "
    "ADMIN=1 THEN '+' END AS ADMIN_FLAG FROM ZEM_DEVELOPER.INVENT_USPRIVS@PROD ORDER BY "
    "SORT_ORDER, TERRGRANT, USERNAME");
// The parameter is compared, as given, with the upper-cased name, so only upper-case text can
// match. When several departments match, the first id returned is used.
const QString departmentIdSql =
    QStringLiteral("select distinct dept_id from ZEM_DEVELOPER.INVENT_DEPTS@PROD where "
                   "UPPER(DEPT_NAME) like :DEPT_NAME ");
const QString userIdSql =
    QStringLiteral("select OPER_ID from OPER@PROD where UPPER(NAME)=UPPER(:USERNAME)");
const QString insertSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) "
                   "values (:USERID, :TERDEPT, :ADMIN) ");
const QString deleteSql =
    QStringLiteral("delete from ZEM_DEVELOPER.INVENT_USPRIVS@PROD WHERE USERID=:USERID AND "
                   "TERDEPT=:TERDEPT AND ADMIN=:ADMIN");

} // namespace

PrivilegeStore::PrivilegeStore(TOraSession &session)
    : m_session(session)
    , m_query(&session)
    , m_gridQuery(&session)
{
}

// The caller sets the SQL and any parameters first; this only opens the query, collects one column
// and closes it.
QStringList PrivilegeStore::readNames(const QString &column)
{
    m_query.open();
    QStringList names;
    for (; !m_query.eof(); m_query.next())
        names << m_query.fieldAsString(column);
    m_query.close();
    return names;
}

QStringList PrivilegeStore::userNames()
{
    m_query.close();
    m_query.setSql(usersSql);
    return readNames(QStringLiteral("UNAME"));
}

QStringList PrivilegeStore::userNamesStartingWith(const QString &typed)
{
    m_query.close();
    m_query.setSql(usersLikeSql);
    // An empty text becomes %, which matches every name; wildcards typed by the user take effect
    // too.
    m_query.setParamAsString(QStringLiteral("NAME"), typed + QLatin1Char('%'));
    return readNames(QStringLiteral("UNAME"));
}

QStringList PrivilegeStore::departmentNames()
{
    m_query.close();
    m_query.setSql(departmentsSql);
    return readNames(QStringLiteral("TNAME"));
}

QList<PrivilegeRow> PrivilegeStore::rows()
{
    m_gridQuery.close();
    m_gridQuery.setSql(gridSql);
    m_gridQuery.open();
    QList<PrivilegeRow> rows;
    for (; !m_gridQuery.eof(); m_gridQuery.next()) {
        PrivilegeRow row;
        // USERID, TERDEPT and ADMIN are kept because remove matches on exactly these three values.
        row.userId = m_gridQuery.fieldAsInteger(QStringLiteral("USERID"));
        row.terDept = m_gridQuery.fieldAsInteger(QStringLiteral("TERDEPT"));
        row.admin = m_gridQuery.fieldAsInteger(QStringLiteral("ADMIN"));
        row.userName = m_gridQuery.fieldAsString(QStringLiteral("USERNAME"));
        row.territory = m_gridQuery.fieldAsString(QStringLiteral("TERRGRANT"));
        row.adminFlag = m_gridQuery.fieldAsString(QStringLiteral("ADMIN_FLAG"));
        rows << row;
    }
    m_gridQuery.close();
    return rows;
}

PrivilegeStore::AddResult PrivilegeStore::add(const QString &userName,
                                              const QString &departmentName, bool admin)
{
    // The department is checked before the user, so an empty user together with an unknown
    // department is reported as UnknownDepartment.
    if (departmentName.isEmpty() && !admin)
        return AddResult::NoDepartment;

    // Full access is stored with TERDEPT 0 and skips the department lookup.
    qint64 departmentId = 0;
    if (!admin) {
        // Typed as shown in the list; "%" and "_" act as wildcards there.
        m_query.close();
        m_query.setSql(departmentIdSql);
        m_query.setParamAsString(QStringLiteral("DEPT_NAME"), departmentName);
        m_query.open();
        const bool found = !m_query.eof();
        if (found)
            departmentId = m_query.fieldAsInteger(QStringLiteral("dept_id"));
        m_query.close();
        if (!found)
            return AddResult::UnknownDepartment;
    }

    // A name made only of spaces counts as empty.
    if (userName.trimmed().isEmpty())
        return AddResult::EmptyUser;
    m_query.setSql(userIdSql);
    m_query.setParamAsString(QStringLiteral("USERNAME"), userName);
    m_query.open();
    const bool userFound = !m_query.eof();
    const qint64 userId = userFound ? m_query.fieldAsInteger(QStringLiteral("OPER_ID")) : 0;
    m_query.close();
    if (!userFound)
        return AddResult::UnknownUser;

    m_query.setSql(insertSql);
    m_query.setParamAsInteger(QStringLiteral("USERID"), userId);
    m_query.setParamAsInteger(QStringLiteral("TERDEPT"), departmentId);
    m_query.setParamAsInteger(QStringLiteral("ADMIN"), admin ? 1 : 0);
    m_query.execute();
    m_session.commit();
    return AddResult::Added;
}

void PrivilegeStore::remove(const PrivilegeRow &row)
{
    m_query.close();
    m_query.setSql(deleteSql);
    m_query.setParamAsInteger(QStringLiteral("USERID"), row.userId);
    m_query.setParamAsInteger(QStringLiteral("TERDEPT"), row.terDept);
    m_query.setParamAsInteger(QStringLiteral("ADMIN"), row.admin);
    m_query.execute();
    m_session.commit();
}

QString PrivilegeStore::message(AddResult result, const QString &userName,
                                const QString &departmentName)
{
    switch (result) {
    case AddResult::Added:
        return {};
    case AddResult::NoDepartment:
        return QStringLiteral("Добавление полномочий пользователю на пустой отдел/территорию "
                              "программой не предусмотрено");
    case AddResult::EmptyUser:
        return QStringLiteral("Не указан пользователь, которому добавляются полномочия.");
    case AddResult::UnknownDepartment:
        return QStringLiteral("Отдел/филиал \"%1\" не найден в списке отделов и филиалов. "
                              "Полномочия не добавлены.")
            .arg(departmentName);
    case AddResult::UnknownUser:
        return QStringLiteral("Пользователь \"%1\" не найден в списке пользователей. "
                              "Полномочия не добавлены.")
            .arg(userName);
    }
    // Reached only for a value outside the enumeration.
    return {};
}
