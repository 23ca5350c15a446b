/*
 * Looks up column widths by a linear, case-insensitive scan of ColumnLimits::all. It also turns an
 * engine's error text into the shared message when that text names a length constraint.
 */
#include "columnlimits.h"

namespace ColumnLimits {

int lengthOf(const QString &table, const QString &column)
{
    for (const ColumnLimit &limit : all) {
        if (table.compare(QLatin1String(limit.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(limit.column), Qt::CaseInsensitive) == 0)
            return limit.length;
    }
    return 0;
}

QString tooLongMessage(const QString &serverText)
{
    for (const ColumnLimit &limit : all) {
        // Builds the constraint name, e.g. OPER.NAME gives OPER_NAME_LENGTH. It matches it
        // anywhere in the text, and the first entry found in table order wins, giving "поле NAME
        // таблицы OPER вмещает не более 64 знаков".
        const QString name = QLatin1String(limit.table) + QLatin1Char('_') +
                             QLatin1String(limit.column) + QLatin1String("_LENGTH");
        if (serverText.contains(name, Qt::CaseInsensitive)) {
            return QStringLiteral("Слишком длинный текст: поле %1 таблицы %2 вмещает не более "
                                  "%3 знаков")
                .arg(QLatin1String(limit.column), QLatin1String(limit.table))
                .arg(limit.length);
        }
    }
    return {};
}

} // namespace ColumnLimits
