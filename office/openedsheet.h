#pragma once

#include "sheetbackend.h"
#include "sheetxmlreader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class SharedStrings;
class PartCopier;
class SheetRowParser;
class XlsxPackage;

// What a sheet's cells refer to elsewhere in the package.
struct SheetContext
{
    std::shared_ptr<const SharedStrings> sharedStrings; // none when the package has no table
    std::vector<bool> dateStyles;                       // per cell format index: shows a date
    bool date1904 = false;
};

// The first sheet of an opened workbook. Its part is read once when it is
// opened, to learn where each row lies; a row is parsed when a cell of it is
// read. A part up to largestHeldPart() is kept in memory; a larger one is read
// again from the package, from its start, as rows are asked for in order, so
// that memory does not grow with the sheet. Written values are kept aside
// and spliced into the part when it is saved (an inline string for text; an
// empty text clears the value and keeps the cell's style), and the sheet's
// dimension is widened to them. A written cell is kept as a small record that
// names its value among the distinct values written; its XML is made as the
// part is written.
class OpenedSheet : public SheetBackend
{
public:
    // A sheet whose part, data, is held in memory; filePath names the file in
    // errors.
    OpenedSheet(const QString &filePath, const QString &name, QByteArray data,
                SheetContext context);
    // A sheet whose part is entry of package, read as it is needed.
    OpenedSheet(std::shared_ptr<XlsxPackage> package, const QString &entry, const QString &name,
                SheetContext context);
    ~OpenedSheet() override;

    // Parts larger than this are read from the package as needed rather than
    // held; tests lower it to read small sheets that way.
    static qint64 largestHeldPart();
    static void setLargestHeldPart(qint64 bytes);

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
    struct RowSpan
    {
        qint64 begin; // "<row"
        int number;
        int size; // to after "</row>" or "/>"; a part is far below 2 GB

        qint64 end() const { return begin + size; }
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
    // The part from its start.
    SheetXmlReader::Source openPart() const;
    void indexRows();
    const RowSpan *findRow(int row) const;
    // The cell of the row at column, parsed and cached for the last row
    // asked for; nullptr when there is none.
    const SheetXmlCell *cellAt(int row, int column) const;
    void readRow(const RowSpan &span) const;
    void indexCachedColumns() const;
    // A row of more than SheetXmlReader::maxRowBytes, as source gives it.
    [[noreturn]] void refuseLargeRow(const SheetXmlReader::Source &source, int number) const;
    // A row of no more than SheetXmlReader::maxRowBytes into into.
    void parseRow(QByteArrayView rowXml, int number, SheetXmlRow &into) const;
    // row and column name the cell in errors.
    QVariant cellValue(const SheetXmlCell &cell, int row, int column) const;
    [[noreturn]] void refuseLongCell(int row, int column) const;
    // The written cell's whole <c> element; style is the original cell's
    // (-1 for none).
    QByteArray cellXml(int row, int column, const QVariant &value, int style) const;
    const Patch *findPatch(int row, int column) const;
    int valueIndex(const QVariant &value);
    // The row, as written in rowXml (empty for a row the part does not
    // have), with the patches [first, last) of it written in.
    QByteArray patchedRow(const QByteArray &rowXml, int row, PatchIterator first,
                          PatchIterator last) const;
    QByteArray dimensionXml() const;

    QString m_filePath;
    QString m_name;
    SheetContext m_context;
    QByteArray m_data;                      // the part, when held
    std::shared_ptr<XlsxPackage> m_package; // or where it is read from
    QString m_entry;
    SheetXmlLayout m_layout;
    std::vector<RowSpan> m_rows;
    std::vector<Patch> m_patches;
    std::vector<QVariant> m_values;
    int m_lastPatchedRow = 0;
    int m_lastPatchedColumn = 0;
    bool m_dirty = false;
    // The row read last, and its cells' places by column (index + 1).
    mutable int m_cachedRow = 0;
    mutable SheetXmlRow m_cached;
    mutable std::vector<int> m_cachedColumns;
    mutable std::unique_ptr<SheetRowParser> m_rowParser;
    // Reading a part not held: where the reading has come to.
    mutable std::unique_ptr<PartCopier> m_cursor;
};
