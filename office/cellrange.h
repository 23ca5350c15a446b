#pragma once

#include <QString>
#include <QVariant>

class Worksheet;
struct FormatChange;

// A rectangle of cells, 1-based and inclusive.
struct CellArea
{
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    bool isSingleCell() const { return firstRow == lastRow && firstColumn == lastColumn; }
    // Whole columns (Worksheet::columns): their format is the columns' own.
    bool isWholeColumns() const;
};

// A cell, a rectangle or whole columns of a worksheet, as Cells, Range and
// Columns give them. A small value that refers to its sheet: it stays usable
// as long as the sheet does. Every setter changes every cell of the range;
// on an opened workbook only values can be changed.
class CellRange
{
public:
    CellRange(Worksheet *sheet, const CellArea &area);

    CellArea area() const { return m_area; }

    // The first cell's value and text (see Worksheet::cellValue / cellText).
    QVariant value() const;
    QString text() const;
    // Writes value into every cell of the range.
    void setValue(const QVariant &value);

    // Interior.ColorIndex: a palette index (15 is grey), Office::ColorIndexNone clears.
    void setInteriorColorIndex(int colorIndex);
    // Font.Bold, Font.Size.
    void setFontBold(bool bold);
    void setFontSize(double points);
    // Borders.LineStyle: the edges and the inner lines of every cell.
    void setBordersLineStyle(int lineStyle);
    void setMergeCells(bool merge);
    void setHorizontalAlignment(int alignment); // Office::AlignLeft / AlignCenter / AlignRight
    void setVerticalAlignment(int alignment);   // Office::AlignTop / AlignCenter / AlignBottom
    void setIndentLevel(int level);
    // In the spreadsheet's character units; only for whole columns.
    void setColumnWidth(double width);
    void setWrapText(bool wrap);
    // "@" keeps what is written as text; "General" and other codes are kept as given.
    void setNumberFormat(const QString &format);

private:
    void apply(const FormatChange &change);

    Worksheet *m_sheet;
    CellArea m_area;
};
