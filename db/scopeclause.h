#pragma once

#include <QString>
#include <QVariantList>

// The condition written right after a department-id column that limits a
// statement to the departments a user may see. It is SQL text, so it is
// built from whole numbers only: a privilege row without a department (NULL)
// grants nothing and is left out, rather than leave a gap in the list.
namespace ScopeClause {

inline QString fullAccess()
{
    return QStringLiteral(" >=0");
}

inline QString noAccess()
{
    return QStringLiteral(" <0");
}

// " IN (3, 7)" for the granted ids in the order given (repeats stay); values
// that are not whole numbers are skipped; without any id, noAccess().
QString forDepartments(const QVariantList &departmentIds);

} // namespace ScopeClause
