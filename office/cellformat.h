#pragma once

#include <QString>

#include <compare>
#include <optional>

// The formatting a cell or a column carries in a new workbook. Unset fields
// fall back to the column's, then to the sheet's defaults. A FormatChange is
// the same thing read as "set these fields".
struct FormatChange
{
    std::optional<int> colorIndex;
    std::optional<bool> bold;
    std::optional<double> fontSize;
    std::optional<int> borderLineStyle;
    std::optional<int> horizontalAlignment;
    std::optional<int> verticalAlignment;
    std::optional<int> indentLevel;
    std::optional<bool> wrapText;
    std::optional<QString> numberFormat;

    // The fields of over laid on top of this one's.
    FormatChange overlaidWith(const FormatChange &over) const;
    bool isEmpty() const;

    bool operator==(const FormatChange &) const = default;
};
using CellStyle = FormatChange;

// The RGB value (0xRRGGBB) of an entry of the spreadsheet's 56-colour palette
// (1-based); -1 for an index outside it.
int paletteColor(int colorIndex);
