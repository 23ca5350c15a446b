#pragma once

#include "toraquery.h"

#include <QList>
#include <QString>
#include <QStringList>

class TOraSession;

// One privilege row as the privileges grid shows it.
struct PrivilegeRow
{
    qint64 userId = 0;
    qint64 terDept = 0;
    qint64 admin = 0;
    QString userName;  // USERNAME, upper case
    QString territory; // TERRGRANT: "#ПОЛНЫЙ ДОСТУП#" or the department's name
    QString adminFlag; // ADMIN_FLAG: "+" for full access
};

// The privilege rows of INVENT_USPRIVS with the people of OPER and the
// departments they are granted; every change is committed at once.
class PrivilegeStore
{
public:
    enum class AddResult { Added, NoDepartment, EmptyUser, UnknownDepartment, UnknownUser };

    explicit PrivilegeStore(TOraSession &session);

    // The people of OPER, upper case, in name order.
    QStringList userNames();
    // The people whose names begin with typed (all of them for an empty text).
    QStringList userNamesStartingWith(const QString &typed);
    // Departments before branches, each group by name.
    QStringList departmentNames();

    // Full access first, then departments, then branches, then grants of
    // departments that are gone; by territory and person within.
    QList<PrivilegeRow> rows();

    // Grants the person the department, or full access. Names that are not
    // found are refused rather than stored as 0.
    AddResult add(const QString &userName, const QString &departmentName, bool admin);
    // Deletes the row and every row equal to it.
    void remove(const PrivilegeRow &row);

    static QString message(AddResult result, const QString &userName,
                           const QString &departmentName);

private:
    QStringList readNames(const QString &column);

    TOraSession &m_session;
    TOraQuery m_query;     // UsprQuery
    TOraQuery m_gridQuery; // UsprQueryGrid
};
