#include "newsheet.h"

#include "officeerror.h"

#include <algorithm>

namespace {

bool overlaps(const CellArea &a, const CellArea &b)
{
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
           b.firstColumn <= a.lastColumn;
}

} // namespace

NewSheet::NewSheet()
    : m_name(QStringLiteral("Лист1"))
    , m_styles(1)
    , m_transitions(1)
{
}

void NewSheet::setName(const QString &name)
{
    m_name = name;
    m_dirty = true;
}

QVariant NewSheet::value(int row, int column) const
{
    if (row > int(m_rows.size()))
        return {};
    const std::vector<Cell> &cells = m_rows[std::size_t(row - 1)];
    return column <= int(cells.size()) ? cells[std::size_t(column - 1)].value : QVariant();
}

void NewSheet::setValue(int row, int column, const QVariant &value)
{
    cellAt(row, column).value = value;
    m_dirty = true;
}

void NewSheet::format(const CellArea &area, const FormatChange &change)
{
    if (change.isEmpty())
        return;
    m_dirty = true;
    if (area.isWholeColumns()) {
        if (int(m_columns.size()) < area.lastColumn)
            m_columns.resize(std::size_t(area.lastColumn));
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            Column &info = m_columns[std::size_t(column - 1)];
            info.style = changed(info.style, change);
        }
        // As in the spreadsheet program, formatting a column reaches the
        // cells of it that have a format of their own.
        for (auto &cells : m_rows) {
            for (int column = area.firstColumn;
                 column <= std::min(area.lastColumn, int(cells.size())); ++column) {
                Cell &cell = cells[std::size_t(column - 1)];
                if (cell.style != 0)
                    cell.style = changed(cell.style, change);
            }
        }
        return;
    }
    for (int row = area.firstRow; row <= area.lastRow; ++row) {
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            Cell &cell = cellAt(row, column);
            // A cell's own format starts from its column's, as in the program.
            std::uint32_t from = cell.style;
            if (from == 0 && column <= int(m_columns.size()))
                from = m_columns[std::size_t(column - 1)].style;
            cell.style = changed(from, change);
        }
    }
}

void NewSheet::setColumnWidth(int firstColumn, int lastColumn, double width)
{
    if (int(m_columns.size()) < lastColumn)
        m_columns.resize(std::size_t(lastColumn));
    for (int column = firstColumn; column <= lastColumn; ++column)
        m_columns[std::size_t(column - 1)].width = width;
    m_dirty = true;
}

void NewSheet::merge(const CellArea &area, bool merge)
{
    std::erase_if(m_merges, [&](const CellArea &other) { return overlaps(area, other); });
    if (merge && !area.isSingleCell())
        m_merges.push_back(area);
    m_dirty = true;
}

PageSetup *NewSheet::pageSetup()
{
    // Every change to the page setup goes through the reference returned.
    m_dirty = true;
    return &m_pageSetup;
}

NewSheet::Cell &NewSheet::cellAt(int row, int column)
{
    if (int(m_rows.size()) < row)
        m_rows.resize(std::size_t(row));
    std::vector<Cell> &cells = m_rows[std::size_t(row - 1)];
    if (int(cells.size()) < column)
        cells.resize(std::size_t(column));
    return cells[std::size_t(column - 1)];
}

std::uint32_t NewSheet::intern(const CellStyle &style)
{
    const auto found = std::find(m_styles.begin(), m_styles.end(), style);
    if (found != m_styles.end())
        return std::uint32_t(found - m_styles.begin());
    m_styles.push_back(style);
    m_transitions.emplace_back();
    return std::uint32_t(m_styles.size() - 1);
}

std::uint32_t NewSheet::changed(std::uint32_t from, const FormatChange &change)
{
    for (const auto &[known, to] : m_transitions[from]) {
        if (known == change)
            return to;
    }
    const std::uint32_t to = intern(m_styles[from].overlaidWith(change));
    m_transitions[from].emplace_back(change, to);
    return to;
}
