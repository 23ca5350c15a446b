#!/usr/bin/python3
"""An independent look at a workbook for the tests, printed as JSON.

  xlsxoracle.py sheet FILE      the first sheet: cells (value, type, number
                                format, bold, size, fill, borders, alignment,
                                indent, wrap), merges, column widths, row heights,
                                page setup
  xlsxoracle.py entries FILE    each package entry's name and SHA-256 of its content
"""
import hashlib
import json
import sys
import zipfile

import openpyxl


def color(c):
    if c is None:
        return None
    if c.type == "rgb":
        return c.rgb
    if c.type == "indexed":
        return "indexed:%d" % c.indexed
    return "%s:%s" % (c.type, c.value)


def cell_info(cell):
    value = cell.value
    if hasattr(value, "isoformat"):
        value = value.isoformat()
    fill = cell.fill
    return {
        "value": value,
        "type": cell.data_type,
        "format": cell.number_format,
        "bold": bool(cell.font.b),
        "size": cell.font.sz,
        "fill": color(fill.fgColor) if fill.fill_type == "solid" else None,
        "borders": [s.style for s in (cell.border.left, cell.border.right, cell.border.top,
                                      cell.border.bottom)],
        "halign": cell.alignment.horizontal,
        "valign": cell.alignment.vertical,
        "indent": cell.alignment.indent,
        "wrap": bool(cell.alignment.wrap_text),
    }


def sheet(path):
    book = openpyxl.load_workbook(path)
    ws = book.worksheets[0]
    cells = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is not None or cell.has_style:
                cells[cell.coordinate] = cell_info(cell)
    columns = {}
    for letter, dim in ws.column_dimensions.items():
        columns[letter] = {"width": dim.width, "halign": dim.alignment.horizontal if dim.alignment else None}
    # Only rows the file gives a height; the others have the default.
    rows = {str(r): dim.height for r, dim in ws.row_dimensions.items() if dim.height is not None}
    ps = ws.page_setup
    margins = ws.page_margins
    fit = ws.sheet_properties.pageSetUpPr
    return {
        "name": ws.title,
        "sheets": len(book.worksheets),
        "cells": cells,
        "merges": sorted(str(r) for r in ws.merged_cells.ranges),
        "columns": columns,
        "rows": rows,
        "orientation": ps.orientation,
        "paper": ps.paperSize,
        # Absent attributes mean 1 (the file format's default).
        "fitToWidth": 1 if ps.fitToWidth is None else int(ps.fitToWidth),
        "fitToHeight": 1 if ps.fitToHeight is None else int(ps.fitToHeight),
        "fitToPage": bool(fit.fitToPage) if fit is not None else False,
        "margins": [margins.left, margins.top, margins.right, margins.bottom, margins.header,
                    margins.footer],
        "centerHorizontally": bool(ws.print_options.horizontalCentered),
        "printTitleRows": ws.print_title_rows,
        "dimension": ws.dimensions,
    }


def entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: hashlib.sha256(z.read(i.filename)).hexdigest() for i in z.infolist()}


def main():
    command, path = sys.argv[1], sys.argv[2]
    result = sheet(path) if command == "sheet" else entries(path)
    json.dump(result, sys.stdout, ensure_ascii=False, default=str)
    return 0


if __name__ == "__main__":
    sys.exit(main())
