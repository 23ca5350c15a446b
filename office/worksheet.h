#pragma once

#include "cellrange.h"

#include <QString>
#include <QVariant>

#include <memory>

class PageSetup;
class SheetBackend;

// One worksheet of a workbook: the Cells, Columns, Range, Name and PageSetup
// of the automation, 1-based, with A1 addresses.
//
// Cell values are empty (an invalid QVariant), integers, doubles, booleans and
// texts; reading an opened workbook also gives dates (QDateTime) and error
// values (texts such as "#N/A"). A text written stays text whatever it looks
// like. On a new workbook everything can be set; on an opened one only cell
// values: formatting calls then throw OfficeError.
class Worksheet
{
public:
    explicit Worksheet(std::unique_ptr<SheetBackend> backend);
    ~Worksheet();
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    QString name() const;
    // At most 31 characters, none of : \ / ? * [ ].
    void setName(const QString &name);

    // A one-cell range: its value, or the cell to format.
    CellRange cells(int row, int column);
    // The whole column.
    CellRange columns(int column);
    // "A4:K4", or one cell "B2"; letters in either case, "$" allowed.
    CellRange range(const QString &address);

    // The cell's value as stored (empty for a cell never written).
    QVariant cellValue(int row, int column) const;
    // The cell's value as text, as the general value-to-text conversion gives
    // it: empty for an empty cell, numbers and dates in the default QLocale
    // (no group separators, up to 15 significant digits), "True"/"False".
    QString cellText(int row, int column) const;
    void setCells(int row, int column, const QVariant &value);
    // A text, as setCells gives it, without the round of conversions a value
    // of any type takes: for writers that set many cells of text.
    void setText(int row, int column, const QString &text);
    // A formula whose result the file does not hold: programs that do not
    // calculate (scripts) write formulas so. Its value reads as empty, which
    // is not what the formula says.
    bool isFormulaWithoutValue(int row, int column) const;
    // The last row holding anything, as stored; 0 for an empty sheet.
    int lastRow() const;

    // Throws OfficeError on an opened workbook.
    PageSetup &pageSetup();

    // Rows 1 to lastRow are final. In a workbook written by rows
    // (Workbook::writesByRows) they go to the file now and leave memory; from
    // then on a change to them, to the columns' widths or formats or to the
    // sheet's name throws OfficeError, and their values read as empty. The
    // page set-up can change until the workbook is saved. Elsewhere nothing
    // happens: the sheet is written whole when saved.
    void completeRows(int lastRow);

    // The layer's own access to what lies behind the sheet.
    SheetBackend &backend() { return *m_backend; }
    const SheetBackend &backend() const { return *m_backend; }

private:
    std::unique_ptr<SheetBackend> m_backend;
};
