/*
 * Converts between A1 addresses and 1-based row and column numbers. parseArea splits an address at
 * its colon and parses each side with parseCell, which reads the letters through columnNumber.
 * columnName and columnNumber leave the letter arithmetic to the xlsxwriter converters and add
 * range checks against Office::MaxColumns and Office::MaxRows.
 */
#include "a1address.h"

#include "officeconstants.h"

#include <xlsxwriter.h>

namespace A1 {

namespace {

// One "$A$1" cell; false when it is not one.
bool parseCell(QStringView text, int &row, int &column)
{
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype lettersStart = i;
    // Only ASCII letters are taken here; columnNumber then refuses more than three of them.
    while (i < text.size() && text[i].isLetter() && text[i].unicode() < 128)
        ++i;
    column = columnNumber(text.mid(lettersStart, i - lettersStart).toString());
    if (column == 0)
        return false;
    if (i < text.size() && text[i] == u'$')
        ++i;
    // Refuses a cell with no digits, such as "A", and one with more than seven digits, such as
    // "A12345678", before the row can overflow an int.
    if (i == text.size() || i + 7 < text.size())
        return false;
    row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        row = row * 10 + (text[i].unicode() - u'0');
    }
    return row >= 1 && row <= Office::MaxRows;
}

} // namespace

std::optional<CellArea> parseArea(const QString &address)
{
    const QString text = address.trimmed();
    const qsizetype colon = text.indexOf(u':');
    CellArea area;
    if (colon < 0) {
        if (!parseCell(text, area.firstRow, area.firstColumn))
            return std::nullopt;
        area.lastRow = area.firstRow;
        area.lastColumn = area.firstColumn;
        return area;
    }
    if (!parseCell(QStringView(text).left(colon), area.firstRow, area.firstColumn) ||
        !parseCell(QStringView(text).mid(colon + 1), area.lastRow, area.lastColumn))
        return std::nullopt;
    // Corners may come in any order: "C3:A1" yields rows 1 to 3 and columns 1 to 3.
    if (area.firstRow > area.lastRow)
        std::swap(area.firstRow, area.lastRow);
    if (area.firstColumn > area.lastColumn)
        std::swap(area.firstColumn, area.lastColumn);
    return area;
}

QString columnName(int column)
{
    // An out-of-range column gives an empty name, so cellName then returns only the row number.
    if (column < 1 || column > Office::MaxColumns)
        return {};
    char name[LXW_MAX_COL_NAME_LENGTH] = {};
    lxw_col_to_name(name, lxw_col_t(column - 1), LXW_FALSE);
    return QString::fromLatin1(name);
}

QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row);
}

int columnNumber(const QString &letters)
{
    // The library reads capital letters only and does not check the length.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    // Upper-casing lets lower-case letters through: "ab" becomes "AB", column 28.
    const QByteArray upper = letters.toUpper().toLatin1();
    for (const char c : upper) {
        if (c < 'A' || c > 'Z')
            return 0;
    }
    const int column = lxw_name_to_col(upper.constData()) + 1;
    return column <= Office::MaxColumns ? column : 0;
}

} // namespace A1
