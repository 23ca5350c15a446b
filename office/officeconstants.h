#pragma once

// The numbers the spreadsheet automation uses for its arguments, so that
// callers can pass what they always passed and still read what it means.
namespace Office {

// Workbooks::add: a workbook with a single worksheet.
inline constexpr int WorkbookWithOneSheet = -4167;

// CellRange::setHorizontalAlignment / setVerticalAlignment.
inline constexpr int AlignLeft = -4131;
inline constexpr int AlignCenter = -4108;
inline constexpr int AlignRight = -4152;
inline constexpr int AlignTop = -4160;
inline constexpr int AlignBottom = -4107;

// CellRange::setBordersLineStyle.
inline constexpr int LineStyleNone = -4142;
inline constexpr int LineStyleContinuous = 1;

// PageSetup::setOrientation.
inline constexpr int Portrait = 1;
inline constexpr int Landscape = 2;

// CellRange::setInteriorColorIndex: the palette's "Gray 25%", used for headers.
inline constexpr int ColorIndexGray25 = 15;
inline constexpr int ColorIndexNone = -4142;

// The sheet's size: rows and columns are 1-based and go up to these.
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxColumns = 16384;

} // namespace Office
