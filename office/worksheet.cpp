/*
 * Checks cell addresses and values before handing them to a SheetBackend. Each single-cell access
 * is bounds-checked against Office::MaxRows and Office::MaxColumns. Written values pass through
 * ValueText::normalized(), except plain text, and read values become text through
 * ValueText::toText(). Ranges are CellRange objects over a CellArea tied to this sheet.
 */
#include "worksheet.h"

#include "a1address.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "sheetbackend.h"
#include "valuetext.h"

namespace {

void checkCell(int row, int column)
{
    // Both indexes are 1-based: 0, negatives or anything past the limits throws.
    if (row < 1 || row > Office::MaxRows || column < 1 || column > Office::MaxColumns)
        throw OfficeError(QStringLiteral("Ячейка (%1, %2) вне листа").arg(row).arg(column));
}

} // namespace

Worksheet::Worksheet(std::unique_ptr<SheetBackend> backend)
    : m_backend(std::move(backend))
{
}

Worksheet::~Worksheet() = default;

QString Worksheet::name() const
{
    return m_backend->name();
}

void Worksheet::setName(const QString &name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    // For example, "Q1:2" is refused for its colon, and "'Data" for its leading apostrophe.
    const bool bad =
        name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\'') ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
    if (bad)
        throw OfficeError(QStringLiteral("Недопустимое имя листа: \"%1\"").arg(name));
    m_backend->setName(name);
}

CellRange Worksheet::cells(int row, int column)
{
    checkCell(row, column);
    return CellRange(this, CellArea{row, column, row, column});
}

CellRange Worksheet::columns(int column)
{
    // Row 1 is passed only so that the column alone is checked; the range then spans every row of
    // that column.
    checkCell(1, column);
    return CellRange(this, CellArea{1, column, Office::MaxRows, column});
}

CellRange Worksheet::range(const QString &address)
{
    const std::optional<CellArea> area = A1::parseArea(address);
    // An address A1::parseArea() cannot read throws instead of giving an empty range.
    if (!area)
        throw OfficeError(QStringLiteral("Недопустимый адрес диапазона: \"%1\"").arg(address));
    return CellRange(this, *area);
}

QVariant Worksheet::cellValue(int row, int column) const
{
    checkCell(row, column);
    return m_backend->value(row, column);
}

QString Worksheet::cellText(int row, int column) const
{
    // Bounds are checked by cellValue().
    return ValueText::toText(cellValue(row, column));
}

void Worksheet::setCells(int row, int column, const QVariant &value)
{
    checkCell(row, column);
    // Normalizing may throw for unsupported types or non-finite numbers, and then the cell is left
    // unchanged.
    m_backend->setValue(row, column, ValueText::normalized(value));
}

void Worksheet::setText(int row, int column, const QString &text)
{
    checkCell(row, column);
    // A text is already as the sheet keeps it (ValueText::normalized).
    m_backend->setValue(row, column, QVariant(text));
}

bool Worksheet::isFormulaWithoutValue(int row, int column) const
{
    checkCell(row, column);
    return m_backend->isFormulaWithoutValue(row, column);
}

int Worksheet::lastRow() const
{
    return m_backend->lastRow();
}

void Worksheet::completeRows(int lastRow)
{
    m_backend->completeRows(lastRow);
}

PageSetup &Worksheet::pageSetup()
{
    PageSetup *setup = m_backend->pageSetup();
    // A backend without a page set-up returns null, which becomes an OfficeError instead of a
    // dangling reference.
    if (!setup)
        throw OfficeError(QStringLiteral("Параметры страницы открытой книги не изменяются"));
    return *setup;
}
