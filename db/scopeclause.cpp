/*
 * Turns the granted department ids into an IN list: {3, NULL, 7} gives " IN (3, 7)", and a list
 * holding only NULLs gives noAccess().
 */
#include "scopeclause.h"

#include <QStringList>

namespace ScopeClause {

QString forDepartments(const QVariantList &departmentIds)
{
    QStringList ids;
    for (const QVariant &value : departmentIds) {
        if (value.isNull())
            continue;
        bool ok = false;
        const qint64 id = value.toLongLong(&ok);
        if (ok)
            ids << QString::number(id);
    }
    if (ids.isEmpty())
        return noAccess();
    return QStringLiteral(" IN (") + ids.join(QLatin1String(", ")) + QLatin1Char(')');
}

} // namespace ScopeClause
