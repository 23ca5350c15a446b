/*
 * Turns spreadsheet-style property settings into checks and calls on the range's worksheet. Each
 * format setter validates its argument, throwing OfficeError before any change, then builds a
 * FormatChange with that one field set and passes it through apply to the backend's format for the
 * whole area. Values go cell by cell through Worksheet::setCells, while merging and column width
 * go straight to the backend. Reads look only at the top-left cell.
 */
#include "cellrange.h"

#include "cellformat.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "sheetbackend.h"
#include "worksheet.h"

bool CellArea::isWholeColumns() const
{
    // Any area spanning rows 1 to Office::MaxRows counts, whatever its columns or however it was
    // made.
    return firstRow == 1 && lastRow == Office::MaxRows;
}

CellRange::CellRange(Worksheet *sheet, const CellArea &area)
    : m_sheet(sheet)
    , m_area(area)
{
}

QVariant CellRange::value() const
{
    return m_sheet->cellValue(m_area.firstRow, m_area.firstColumn);
}

QString CellRange::text() const
{
    return m_sheet->cellText(m_area.firstRow, m_area.firstColumn);
}

void CellRange::setValue(const QVariant &value)
{
    // Refused so a value is never written into every row of a column, one cell at a time.
    if (m_area.isWholeColumns())
        throw OfficeError(QStringLiteral("Нельзя записать значение во все ячейки столбца"));
    // One setCells call per cell: a 3-row, 2-column area makes six.
    for (int row = m_area.firstRow; row <= m_area.lastRow; ++row) {
        for (int column = m_area.firstColumn; column <= m_area.lastColumn; ++column)
            m_sheet->setCells(row, column, value);
    }
}

void CellRange::setInteriorColorIndex(int colorIndex)
{
    // ColorIndexNone clears the fill, so it passes without a palette lookup.
    if (colorIndex != Office::ColorIndexNone && paletteColor(colorIndex) < 0)
        throw OfficeError(QStringLiteral("Недопустимый номер цвета: %1").arg(colorIndex));
    FormatChange change;
    change.colorIndex = colorIndex;
    apply(change);
}

void CellRange::setFontBold(bool bold)
{
    FormatChange change;
    change.bold = bold;
    apply(change);
}

void CellRange::setFontSize(double points)
{
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(points >= 1.0 && points <= 409.0))
        throw OfficeError(QStringLiteral("Недопустимый размер шрифта: %1").arg(points));
    FormatChange change;
    change.fontSize = points;
    apply(change);
}

void CellRange::setBordersLineStyle(int lineStyle)
{
    static constexpr int known[] = {Office::LineStyleNone,
                                    Office::LineStyleContinuous,
                                    -4115 /* dash */,
                                    -4118 /* dot */,
                                    -4119 /* double */,
                                    4 /* dash dot */,
                                    5 /* dash dot dot */};
    // Only the listed codes are accepted; any other is refused before the format changes.
    if (std::find(std::begin(known), std::end(known), lineStyle) == std::end(known))
        throw OfficeError(QStringLiteral("Недопустимый тип линии границы: %1").arg(lineStyle));
    FormatChange change;
    change.borderLineStyle = lineStyle;
    apply(change);
}

void CellRange::setMergeCells(bool merge)
{
    if (m_area.isWholeColumns())
        throw OfficeError(QStringLiteral("Нельзя объединить целые столбцы"));
    m_sheet->backend().merge(m_area, merge);
}

void CellRange::setHorizontalAlignment(int alignment)
{
    // 1 is accepted besides the three named alignments.
    if (alignment != Office::AlignLeft && alignment != Office::AlignCenter &&
        alignment != Office::AlignRight && alignment != 1 /* general */)
        throw OfficeError(QStringLiteral("Недопустимое выравнивание: %1").arg(alignment));
    FormatChange change;
    change.horizontalAlignment = alignment;
    apply(change);
}

void CellRange::setVerticalAlignment(int alignment)
{
    if (alignment != Office::AlignTop && alignment != Office::AlignCenter &&
        alignment != Office::AlignBottom)
        throw OfficeError(QStringLiteral("Недопустимое выравнивание: %1").arg(alignment));
    FormatChange change;
    change.verticalAlignment = alignment;
    apply(change);
}

void CellRange::setIndentLevel(int level)
{
    // Accepts 0 to 250 inclusive.
    if (level < 0 || level > 250)
        throw OfficeError(QStringLiteral("Недопустимый отступ: %1").arg(level));
    FormatChange change;
    change.indentLevel = level;
    apply(change);
}

void CellRange::setColumnWidth(double width)
{
    // NaN is refused as with the font size; only the area's column span is used, not its rows.
    if (!(width >= 0.0 && width <= 255.0))
        throw OfficeError(QStringLiteral("Недопустимая ширина столбца: %1").arg(width));
    m_sheet->backend().setColumnWidth(m_area.firstColumn, m_area.lastColumn, width);
}

void CellRange::setWrapText(bool wrap)
{
    FormatChange change;
    change.wrapText = wrap;
    apply(change);
}

void CellRange::setNumberFormat(const QString &format)
{
    // Refuses an empty code and one longer than 255 characters.
    if (format.isEmpty() || format.size() > 255)
        throw OfficeError(QStringLiteral("Недопустимый формат числа: \"%1\"").arg(format));
    FormatChange change;
    change.numberFormat = format;
    apply(change);
}

// Every format setter funnels through here, so the backend always gets the whole area with one
// field set.
void CellRange::apply(const FormatChange &change)
{
    m_sheet->backend().format(m_area, change);
}
