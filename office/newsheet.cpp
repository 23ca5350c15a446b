#include "newsheet.h"

#include "officeconstants.h"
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
    // The file names the sheet before its first row.
    checkColumnsOpen();
    m_name = name;
    m_dirty = true;
}

QVariant NewSheet::value(int row, int column) const
{
    // A row written to the file is no longer known here.
    if (row < m_firstHeldRow || row > rowCount())
        return {};
    const std::vector<Cell> &cells = m_rows[std::size_t(row - m_firstHeldRow)];
    return column <= int(cells.size()) ? cells[std::size_t(column - 1)].value : QVariant();
}

void NewSheet::setValue(int row, int column, const QVariant &value)
{
    checkOpen(row);
    cellAt(row, column).value = value;
    m_dirty = true;
}

void NewSheet::format(const CellArea &area, const FormatChange &change)
{
    if (change.isEmpty())
        return;
    if (area.isWholeColumns())
        checkColumnsOpen();
    else
        checkOpen(area.firstRow);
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
    // The cells of a range mostly share their format: the last one's
    // outcome is kept rather than looked up again.
    std::uint32_t lastFrom = 0;
    std::uint32_t lastTo = 0;
    bool known = false;
    for (int row = area.firstRow; row <= area.lastRow; ++row) {
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            Cell &cell = cellAt(row, column);
            // A cell's own format starts from its column's, as in the program.
            std::uint32_t from = cell.style;
            if (from == 0 && column <= int(m_columns.size()))
                from = m_columns[std::size_t(column - 1)].style;
            if (!known || from != lastFrom) {
                lastFrom = from;
                lastTo = changed(from, change);
                known = true;
            }
            cell.style = lastTo;
        }
    }
}

void NewSheet::setColumnWidth(int firstColumn, int lastColumn, double width)
{
    checkColumnsOpen();
    if (int(m_columns.size()) < lastColumn)
        m_columns.resize(std::size_t(lastColumn));
    for (int column = firstColumn; column <= lastColumn; ++column)
        m_columns[std::size_t(column - 1)].width = width;
    m_dirty = true;
}

void NewSheet::merge(const CellArea &area, bool merge)
{
    checkOpen(area.firstRow);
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

void NewSheet::completeRows(int lastRow)
{
    lastRow = std::min(lastRow, Office::MaxRows);
    if (lastRow < m_firstHeldRow)
        return;
    if (!m_rowWriter)
        return;
    const int written = std::min(lastRow, rowCount());
    if (written >= m_firstHeldRow)
        m_rowWriter(m_firstHeldRow, written);
    m_cachedRow = nullptr;
    while (!m_rows.empty() && m_firstHeldRow <= lastRow) {
        m_rows.pop_front();
        ++m_firstHeldRow;
    }
    m_firstHeldRow = lastRow + 1;
}

void NewSheet::close()
{
    m_rows.clear();
    m_cachedRow = nullptr;
    m_firstHeldRow = Office::MaxRows + 1;
    m_rowWriter = nullptr;
}

void NewSheet::checkOpen(int row) const
{
    if (row >= m_firstHeldRow)
        return;
    if (m_firstHeldRow > Office::MaxRows)
        throw OfficeError(
            QStringLiteral("Книга уже записана в файл: изменить лист \"%1\" нельзя").arg(m_name));
    throw OfficeError(QStringLiteral("Строка %1 листа \"%2\" уже записана в файл: книга пишется "
                                     "по строкам, изменить можно строки с %3")
                          .arg(row)
                          .arg(m_name)
                          .arg(m_firstHeldRow));
}

void NewSheet::checkColumnsOpen() const
{
    if (m_firstHeldRow == 1)
        return;
    if (m_firstHeldRow > Office::MaxRows)
        checkOpen(1);
    throw OfficeError(QStringLiteral("Строки листа \"%1\" уже записываются в файл: ширину и "
                                     "формат столбцов можно задать только до первой строки")
                          .arg(m_name));
}

NewSheet::Cell &NewSheet::cellAt(int row, int column)
{
    // Cells are mostly set a row at a time: that row is kept at hand. Rows
    // added at the end leave it in place; only rows let go of move it.
    if (!m_cachedRow || m_cachedRowNumber != row) {
        if (rowCount() < row)
            m_rows.resize(std::size_t(row - m_firstHeldRow + 1));
        m_cachedRow = &m_rows[std::size_t(row - m_firstHeldRow)];
        m_cachedRowNumber = row;
    }
    std::vector<Cell> &cells = *m_cachedRow;
    if (int(cells.size()) < column) {
        // A row is mostly filled across its columns, as wide as the rows
        // before it: room for them at once.
        if (cells.empty())
            cells.reserve(std::max({m_columns.size(), m_widestRow, std::size_t(column)}));
        cells.resize(std::size_t(column));
        m_widestRow = std::max(m_widestRow, cells.size());
    }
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
