#pragma once

#include "sheetbackend.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

class SharedStrings;

// What a sheet's cells refer to elsewhere in the package.
struct SheetContext
{
    std::shared_ptr<const SharedStrings> sharedStrings; // none when the package has no table
    std::vector<bool> dateStyles;                       // per cell format index: shows a date
    bool date1904 = false;
};

// The first sheet of an opened workbook, kept as the bytes of its part with
// an index of where each row lies: a sheet of 100 000 rows is read and marked
// without building a tree of the whole part. A row is parsed when a cell of
// it is read. Written values are kept aside and spliced into the part when it
// is saved (an inline string for text; an empty text clears the value and
// keeps the cell's style), and the sheet's dimension is widened to them. A
// written cell is kept as a small record that names its value among the
// distinct values written; its XML is made as the part is written.
class OpenedSheet : public SheetBackend
{
public:
    // Indexes data (the sheet part); filePath names the file in errors.
    OpenedSheet(const QString &filePath, const QString &name, QByteArray data,
                SheetContext context);

    QString name() const override { return m_name; }
    void setName(const QString &name) override;
    QVariant value(int row, int column) const override;
    bool isFormulaWithoutValue(int row, int column) const override;
    int lastRow() const override;
    void setValue(int row, int column, const QVariant &value) override;
    void format(const CellArea &area, const FormatChange &change) override;
    void setColumnWidth(int firstColumn, int lastColumn, double width) override;
    void merge(const CellArea &area, bool merge) override;
    PageSetup *pageSetup() override { return nullptr; }

    bool isDirty() const { return !m_patches.empty() && m_dirty; }
    void markSaved() { m_dirty = false; }
    // The part with the written values in it, handed to write piece by
    // piece: a large sheet is never held twice.
    void writeSerialized(const std::function<void(QByteArrayView)> &write) const;

private:
    // A row is parsed on its own when read: more than this in the file is
    // no row of a workbook, and is refused before it is.
    static constexpr qsizetype maxRowBytes = 16 * 1024 * 1024;
    // More than this in the file cannot hold at most 32 767 characters, even
    // written as seven-byte escapes.
    static constexpr qsizetype maxCellBytes = 7 * 32767 + 4096;

    struct RowSpan
    {
        qsizetype begin; // "<row"
        int number;
        int size; // to after "</row>" or "/>"; a part is far below 2 GB

        qsizetype end() const { return begin + size; }
    };
    // A written cell, kept in order of row and column.
    struct Patch
    {
        int row;
        int column;
        int value; // in m_values
    };
    using PatchIterator = std::vector<Patch>::const_iterator;

    [[noreturn]] void fail(const QString &why) const;
    [[noreturn]] void refuseFormatting() const;
    void indexRows();
    const RowSpan *findRow(int row) const;
    // The row's cells by column, parsed from its bytes and cached for the
    // last row asked for.
    const std::vector<pugi::xml_node> &cellsOf(int row) const;
    // row and column name the cell in errors.
    QVariant cellValue(const pugi::xml_node &cell, int row, int column) const;
    [[noreturn]] void refuseLongCell(int row, int column) const;
    [[noreturn]] void refuseLargeRow(const RowSpan &span) const;
    // The written cell's whole <c> element; style is the original cell's
    // attribute as the file writes it.
    QByteArray cellXml(int row, int column, const QVariant &value, QByteArrayView style) const;
    const Patch *findPatch(int row, int column) const;
    int valueIndex(const QVariant &value);
    // The row with the patches [first, last) of it written in.
    QByteArray patchedRow(const RowSpan *span, int row, PatchIterator first,
                          PatchIterator last) const;
    QByteArray headWithDimension() const;

    QString m_filePath;
    QString m_name;
    SheetContext m_context;
    QByteArray m_data;
    QByteArray m_prefix;           // "x:" when the part writes its elements with a prefix
    qsizetype m_sheetDataTag = 0;  // "<sheetData"
    qsizetype m_rowsBegin = 0;     // after "<sheetData...>"
    qsizetype m_rowsEnd = 0;       // at "</sheetData>"
    bool m_emptySheetData = false; // written "<sheetData/>"
    std::vector<RowSpan> m_rows;
    std::vector<Patch> m_patches;
    std::vector<QVariant> m_values;
    int m_lastPatchedRow = 0;
    int m_lastPatchedColumn = 0;
    mutable int m_cachedRow = 0;
    mutable pugi::xml_document m_rowDocument;
    mutable std::vector<pugi::xml_node> m_cachedCells;
    bool m_dirty = false;
};
