/*
 * Holds the list's per-column filter texts and an ordered list of sort marks, and turns them into
 * the list statement: fixed LIKE conditions appended to a base statement, then the scope clause,
 * then an ORDER BY. Column indexes follow ArmListState::Column; any other index is ignored or
 * yields an empty value. applyTo is the only method that writes to a query; the rest read or
 * change this state.
 */
#include "armliststate.h"

#include "toraquery.h"

namespace {

// Field names by column, used to build the ORDER BY.
const char *const fieldNames[ArmListState::ColumnCount] = {"ARMID", "TERNAM", "FIO", "ROOM"};

// The conditions written after the base statement; the scope clause follows
// the last "TERDEPT".
const QString listConditions =
    QStringLiteral(" WHERE "
                   " UPPER(ARMID) LIKE UPPER(:ARMID) AND "
                   " TERDEPT IN (SELECT DEPT_ID FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                   " WHERE UPPER(DEPT_NAME) LIKE UPPER(:DEPTID)) AND "
                   " ( "
                   " UPPER(OWNFAM ) LIKE UPPER(:OWNFAM ) OR "
                   " UPPER(OWNNAM ) LIKE UPPER(:OWNNAM ) OR "
                   " UPPER(OWNFAT ) LIKE UPPER(:OWNFAT ) "
                   " ) AND "
                   " UPPER( ROOM ) LIKE UPPER(:ROOM ) "
                   " AND TERDEPT");

bool validColumn(int column)
{
    return column >= 0 && column < ArmListState::ColumnCount;
}

} // namespace

QString ArmListState::fieldName(int column)
{
    return validColumn(column) ? QLatin1String(fieldNames[column]) : QString();
}

QString ArmListState::filterText(int column) const
{
    return validColumn(column) ? m_filters[column] : QString();
}

void ArmListState::setFilterText(int column, const QString &text)
{
    if (validColumn(column))
        m_filters[column] = text;
}

void ArmListState::clearFilters()
{
    for (QString &filter : m_filters)
        filter.clear();
}

ArmListState::Marker ArmListState::marker(int column) const
{
    for (const SortMark &mark : m_marks) {
        if (mark.column == column)
            return mark.marker;
    }
    return Marker::None;
}

int ArmListState::markOrder(int column) const
{
    for (int i = 0; i < m_marks.size(); ++i) {
        if (m_marks[i].column == column)
            return i + 1;
    }
    return 0;
}

void ArmListState::setMarker(int column, Marker marker)
{
    if (!validColumn(column))
        return;
    // -1 when the column is unmarked.
    const int index = markOrder(column) - 1;
    if (marker == Marker::None) {
        if (index >= 0)
            m_marks.removeAt(index);
    } else if (index >= 0) {
        // A column already marked keeps its place in the order when only its direction changes.
        m_marks[index].marker = marker;
    } else {
        // A newly marked column goes last in the order.
        m_marks.append({column, marker});
    }
}

void ArmListState::cycleMarker(int column)
{
    switch (marker(column)) {
    case Marker::None:
        setMarker(column, Marker::Down);
        break;
    case Marker::Down:
        setMarker(column, Marker::Up);
        break;
    case Marker::Up:
        setMarker(column, Marker::None);
        break;
    }
}

void ArmListState::clearMarkers()
{
    m_marks.clear();
}

QString ArmListState::filteredSql(const QString &baseSql, const QString &scopeClause) const
{
    return baseSql + listConditions + scopeClause;
}

QString ArmListState::orderText() const
{
    QString order;
    for (const SortMark &mark : m_marks) {
        order += fieldName(mark.column);
        // Example: DEPT marked down, then ARMID up, gives "TERNAM , ARMID DESC , "; chop(2) drops
        // the trailing comma and space.
        order += mark.marker == Marker::Up ? QLatin1String(" DESC , ") : QLatin1String(" , ");
    }
    if (order.isEmpty())
        return {};
    order.chop(2);
    return QLatin1String(" ORDER BY ") + order;
}

void ArmListState::applyTo(TOraQuery &query, const QString &baseSql,
                           const QString &scopeClause) const
{
    // The text read back ends with a line break, as the order is appended to it.
    query.setSql(filteredSql(baseSql, scopeClause) + QLatin1Char('\n'));
    const QString order = orderText();
    if (!order.isEmpty())
        query.setSql(query.sql() + order);
    // Setting the text forgets the parameters, so they are bound last.
    const auto pattern = [this](int column) {
        // Each filter becomes a contains-pattern; an empty filter gives "%%", which matches any
        // non-null value, and % or _ typed by the user act as wildcards.
        return QLatin1Char('%') + m_filters[column] + QLatin1Char('%');
    };
    query.setParamAsString(QStringLiteral("ARMID"), pattern(ArmIdColumn));
    query.setParamAsString(QStringLiteral("DEPTID"), pattern(DeptColumn));
    // The one name filter is bound to OWNFAM, OWNNAM and OWNFAT, which the conditions join by OR,
    // so a match in any of them keeps the row.
    query.setParamAsString(QStringLiteral("OWNFAM"), pattern(NameColumn));
    query.setParamAsString(QStringLiteral("OWNNAM"), pattern(NameColumn));
    query.setParamAsString(QStringLiteral("OWNFAT"), pattern(NameColumn));
    query.setParamAsString(QStringLiteral("ROOM"), pattern(RoomColumn));
}
