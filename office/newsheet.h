#pragma once

#include "cellformat.h"
#include "pagesetup.h"
#include "sheetbackend.h"

#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The sheet of a new workbook, kept in memory until it is written: values,
// one interned style per cell, column styles and widths, merged ranges and
// the page setup. Styles are interned so that a million cells formatted "@"
// share one entry.
//
// A sheet written by rows (setRowWriter) holds only the rows not yet
// written: completeRows hands the rows up to a row to the writer and lets go
// of them. From then on those rows, and the columns' widths and formats,
// can no longer change: a change throws OfficeError.
class NewSheet : public SheetBackend
{
public:
    struct Cell
    {
        QVariant value;          // invalid when empty
        std::uint32_t style = 0; // index into styles(); 0 is "no format of its own"
    };
    struct Column
    {
        std::uint32_t style = 0;
        double width = -1.0; // -1: the default width
    };

    NewSheet();

    QString name() const override { return m_name; }
    void setName(const QString &name) override;
    QVariant value(int row, int column) const override;
    // A new sheet holds values only.
    bool isFormulaWithoutValue(int, int) const override { return false; }
    int lastRow() const override { return rowCount(); }
    void setValue(int row, int column, const QVariant &value) override;
    void format(const CellArea &area, const FormatChange &change) override;
    void setColumnWidth(int firstColumn, int lastColumn, double width) override;
    void merge(const CellArea &area, bool merge) override;
    PageSetup *pageSetup() override;
    void completeRows(int lastRow) override;

    // Called by completeRows with the rows to write (firstRow to lastRow,
    // all held); a sheet without one keeps every row until it is written whole.
    using RowWriter = std::function<void(int firstRow, int lastRow)>;
    void setRowWriter(RowWriter writer) { m_rowWriter = std::move(writer); }
    // The first row that can still change: 1 until rows are written.
    int firstOpenRow() const { return m_firstHeldRow; }
    // Refuses every further change: the sheet has been written whole.
    void close();

    // For the writer: rows from firstOpenRow() to rowCount().
    int rowCount() const { return m_firstHeldRow - 1 + int(m_rows.size()); }
    const std::vector<Cell> &row(int row) const
    {
        return m_rows[std::size_t(row - m_firstHeldRow)];
    }
    int columnCount() const { return int(m_columns.size()); }
    const Column &column(int column) const { return m_columns[std::size_t(column - 1)]; }
    const CellStyle &style(std::uint32_t id) const { return m_styles[id]; }
    const std::vector<CellArea> &merges() const { return m_merges; }
    const PageSetup &page() const { return m_pageSetup; }

    bool isDirty() const { return m_dirty; }
    void markSaved() { m_dirty = false; }

private:
    Cell &cellAt(int row, int column);
    void checkOpen(int row) const;
    void checkColumnsOpen() const;
    std::uint32_t intern(const CellStyle &style);
    std::uint32_t changed(std::uint32_t from, const FormatChange &change);

    QString m_name;
    // Row m_firstHeldRow first; the rows before it are written.
    std::deque<std::vector<Cell>> m_rows;
    int m_firstHeldRow = 1;
    // The row cellAt gave last (a deque's elements stay where they are as
    // rows are added at its end); nullptr when rows have been let go of.
    std::vector<Cell> *m_cachedRow = nullptr;
    int m_cachedRowNumber = 0;
    std::size_t m_widestRow = 0; // cells of the widest row so far
    RowWriter m_rowWriter;
    std::vector<Column> m_columns;
    std::vector<CellStyle> m_styles;
    // Per style, the changes already applied to it and where they led.
    std::vector<std::vector<std::pair<FormatChange, std::uint32_t>>> m_transitions;
    std::vector<CellArea> m_merges;
    PageSetup m_pageSetup;
    bool m_dirty = false;
};
