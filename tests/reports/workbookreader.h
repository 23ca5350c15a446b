#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// Reads a workbook back with openpyxl, a reader that shares nothing with the
// program's writer, and gives the first sheet as JSON: its name, every cell
// written (value, value type, number format, bold, fill, border, alignment),
// the merged ranges, the column widths and the page setup.
inline QJsonObject readWorkbook(const QString &path, QString *error)
{
    static const char script[] = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None and c.border.left.style is None and c.fill.fill_type is None:
            continue
        cells[c.coordinate] = {
            "value": c.value, "type": type(c.value).__name__, "format": c.number_format,
            "bold": bool(c.font.b), "size": c.font.sz,
            "fill": c.fill.fill_type is not None, "border": c.border.left.style or "",
            "borderBottom": c.border.bottom.style or "",
            "halign": c.alignment.horizontal or "", "valign": c.alignment.vertical or "",
            "wrap": bool(c.alignment.wrap_text), "indent": c.alignment.indent}
widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
ps = ws.page_setup
props = ws.sheet_properties.pageSetUpPr
print(json.dumps({
    "sheets": wb.sheetnames, "cells": cells,
    "merged": sorted(str(r) for r in ws.merged_cells.ranges), "widths": widths,
    "orientation": ps.orientation or "",
    # An absent count means 1 page.
    "fitToWidth": 1 if ps.fitToWidth is None else ps.fitToWidth,
    "fitToHeight": 1 if ps.fitToHeight is None else ps.fitToHeight,
    "fitToPage": bool(props and props.fitToPage), "printTitleRows": ws.print_title_rows or "",
    "centered": bool(ws.print_options.horizontalCentered),
    "margins": {"left": ws.page_margins.left, "top": ws.page_margins.top,
                "right": ws.page_margins.right, "bottom": ws.page_margins.bottom},
    "maxRow": ws.max_row}, ensure_ascii=False, default=str))
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The texts of one row, columns A to the last given, as "A|B|C"; a number
// is written as its digits, an empty cell as nothing.
inline QString rowText(const QJsonObject &workbook, int row, int columns)
{
    const QJsonObject cells = workbook.value(QStringLiteral("cells")).toObject();
    QStringList texts;
    for (int column = 0; column < columns; ++column) {
        const QString address = QChar(QLatin1Char('A' + column)) + QString::number(row);
        const QJsonValue value = cells.value(address).toObject().value(QStringLiteral("value"));
        texts << (value.isDouble() ? QString::number(value.toDouble()) : value.toString());
    }
    return texts.join(QLatin1Char('|'));
}

inline QJsonObject cellAt(const QJsonObject &workbook, const QString &address)
{
    return workbook.value(QStringLiteral("cells")).toObject().value(address).toObject();
}
