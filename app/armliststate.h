#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TOraQuery;

// The list's filter texts and sort markers, kept apart from the grid so the
// statement they give can be built and checked without a window. The grid
// neither filters nor sorts: every change is turned into a new server query.
class ArmListState
{
public:
    enum Column { ArmIdColumn, DeptColumn, NameColumn, RoomColumn, ColumnCount };
    // Three states per column; "down" orders ascending, "up" descending.
    enum class Marker { None, Down, Up };

    struct SortMark
    {
        int column;
        Marker marker;
    };

    static QString fieldName(int column);

    QString filterText(int column) const;
    void setFilterText(int column, const QString &text);
    void clearFilters();

    Marker marker(int column) const;
    // The marking order of a marked column, from 1; 0 when unmarked.
    int markOrder(int column) const;
    void setMarker(int column, Marker marker);
    // A click on a column title: none -> down -> up -> none. A column marked
    // again after being cleared goes to the end of the marking order.
    void cycleMarker(int column);
    void clearMarkers();
    const QList<SortMark> &sortMarks() const { return m_marks; }

    // The filtered statement without its order: base + conditions + scope.
    QString filteredSql(const QString &baseSql, const QString &scopeClause) const;
    // " ORDER BY ..." in marking order, or empty when nothing is marked.
    QString orderText() const;
    // Sets the query's text and parameters as the list's refresh does; the
    // order is appended to the text read back from the query.
    void applyTo(TOraQuery &query, const QString &baseSql, const QString &scopeClause) const;

private:
    QString m_filters[ColumnCount];
    QList<SortMark> m_marks;
};
