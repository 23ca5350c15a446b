/*
 * Merges format changes field by field and maps palette indexes to RGB values. overlaidWith starts
 * from this change and replaces each field that the other change sets. isEmpty compares against a
 * default FormatChange, so it holds only when no field is set.
 */
#include "cellformat.h"

#include <array>

FormatChange FormatChange::overlaidWith(const FormatChange &over) const
{
    FormatChange result = *this;
    // Tests whether the optional is set, not its value, so a set false bold or a zero indent still
    // overrides: {bold = false} over {bold = true} gives bold false.
    auto take = [](auto &field, const auto &value) {
        if (value)
            field = value;
    };
    take(result.colorIndex, over.colorIndex);
    take(result.bold, over.bold);
    take(result.fontSize, over.fontSize);
    take(result.borderLineStyle, over.borderLineStyle);
    take(result.horizontalAlignment, over.horizontalAlignment);
    take(result.verticalAlignment, over.verticalAlignment);
    take(result.indentLevel, over.indentLevel);
    take(result.wrapText, over.wrapText);
    take(result.numberFormat, over.numberFormat);
    return result;
}

bool FormatChange::isEmpty() const
{
    return *this == FormatChange{};
}

int paletteColor(int colorIndex)
{
    // The default palette, indexes 1 to 56. 15 is "Gray 25%", C0C0C0: written
    // as an indexed colour, today's programs show it as cyan.
    static constexpr std::array<int, 56> palette{
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    // The index is 1-based: 0 and 57 give -1, and index 1 reads entry 0.
    if (colorIndex < 1 || colorIndex > int(palette.size()))
        return -1;
    return palette[std::size_t(colorIndex - 1)];
}
