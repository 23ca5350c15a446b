#pragma once

#include "cellrange.h"

#include <QString>

#include <optional>

// A1 notation: "B2", "A4:K4", "$A$1:$C$3", letters in either case.
namespace A1 {

// nullopt when address is not a cell or a rectangle inside the sheet.
std::optional<CellArea> parseArea(const QString &address);
// "A", "Z", "AA", ... for 1, 26, 27, ...
QString columnName(int column);
// "L12".
QString cellName(int row, int column);
// 0 when text is not a column name within the sheet.
int columnNumber(const QString &letters);

} // namespace A1
