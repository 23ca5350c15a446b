#!/usr/bin/python3
"""Writes the hostile workbooks the reader must refuse into the folder given.

Each is derived from a valid minimal package, changed in one way.
"""
import os
import sys
import zipfile
import zlib

CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
ROOT_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
             'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
             '2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = ('<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
            '<sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                 'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
                 '2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
                 'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
                 'Target="sharedStrings.xml"/><Relationship Id="rId3" '
                 'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
                 'Target="styles.xml"/></Relationships>')
SHEET = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>')
STYLES = ('<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<cellXfs count="1"><xf numFmtId="0"/></cellXfs></styleSheet>')
STRINGS = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           'count="1" uniqueCount="1"><si><t>x</t></si></sst>')


def package(path, **parts):
    entries = {"[Content_Types].xml": CONTENT_TYPES, "_rels/.rels": ROOT_RELS,
               "xl/workbook.xml": WORKBOOK, "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
               "xl/worksheets/sheet1.xml": SHEET, "xl/sharedStrings.xml": STRINGS,
               "xl/styles.xml": STYLES}
    entries.update(parts)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)


def zip_bomb(path, size):
    # A sheet that inflates to size bytes of blanks inside valid XML.
    head = SHEET.encode()[: SHEET.index("<sheetData>")]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("xl/workbook.xml", WORKBOOK),
                           ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)):
            z.writestr(name, data)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as entry:
            entry.write(head)
            block = b" " * (1 << 20)
            for _ in range(size >> 20):
                entry.write(block)
            entry.write(b"<sheetData/></worksheet>")


def main():
    out = sys.argv[1]
    j = lambda name: os.path.join(out, name)
    with open(j("not-a-workbook.xlsx"), "w") as f:
        f.write("Это просто текст, а не книга.\n")
    package(j("valid.xlsx"))
    data = open(j("valid.xlsx"), "rb").read()
    with open(j("truncated.xlsx"), "wb") as f:
        f.write(data[: len(data) * 2 // 3])
    package(j("no-sheet.xlsx"), **{"xl/workbook.xml": WORKBOOK.replace(
        '<sheet name="A" sheetId="1" r:id="rId1"/>', "")})
    package(j("missing-sheet-part.xlsx"), **{"xl/_rels/workbook.xml.rels": WORKBOOK_RELS.replace(
        "worksheets/sheet1.xml", "worksheets/nothing.xml")})
    # Entity declarations in every part the reader parses.
    for name, part, text, root in (
            ("sheet", "xl/worksheets/sheet1.xml", SHEET, "worksheet"),
            ("workbook", "xl/workbook.xml", WORKBOOK, "workbook"),
            ("package-rels", "_rels/.rels", ROOT_RELS, "Relationships"),
            ("workbook-rels", "xl/_rels/workbook.xml.rels", WORKBOOK_RELS, "Relationships"),
            ("strings", "xl/sharedStrings.xml", STRINGS, "sst"),
            ("styles", "xl/styles.xml", STYLES, "styleSheet")):
        package(j("entities-" + name + ".xlsx"), **{part: text.replace(
            "<" + root, '<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><' + root, 1)})
    # Cells longer than a cell may hold (32767 characters), and one just
    # within: shared, inline, and a cell too large to parse its row for.
    long_text = "д" * 32768
    package(j("long-cells.xlsx"), **{
        "xl/sharedStrings.xml": STRINGS.replace(
            'count="1" uniqueCount="1"><si><t>x</t></si>',
            'count="2" uniqueCount="2"><si><t>' + long_text[1:] + '</t></si><si><t>' + long_text
            + '</t></si>'),
        "xl/worksheets/sheet1.xml": SHEET.replace(
            '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
            '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
            '<c r="C1" t="inlineStr"><is><t>' + long_text[1:] + '</t></is></c>'
            '<c r="D1" t="inlineStr"><is><r><t>' + long_text[2:] + '</t></r><r><t>ab</t></r></is></c>'
            '<c r="E1" t="str"><f>1</f><v>' + long_text + '</v></c></row>'
            '<row r="2"><c r="B2"><v>1</v></c>'
            '<c r="C2" t="inlineStr"><is><t>' + "я" * (10 << 20) + '</t></is></c></row>'
            '<row r="3"><c r="A3" t="inlineStr"><is><t>после</t></is></c></row>')})
    # Well formed, with text that looks like the ends of rows and cells.
    package(j("comments-and-cdata.xlsx"), **{"xl/worksheets/sheet1.xml": SHEET.replace(
        '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
        '<!-- <row r="7"><c r="A7"><v>7</v></c></row> -->'
        '<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[</row> и </c>]]></t></is></c>'
        '<!-- </row> --><c r="B1"><v>5</v></c></row>'
        '<!-- <row r="2"><c r="A2"><v>9</v></c></row> --><?keep </row>?>'
        '<row r="3"><?pi </row>?><c r="A3" t="inlineStr"><is><t>три</t></is></c></row>')})
    package(j("huge-shared-string.xlsx"), **{"xl/sharedStrings.xml": STRINGS.replace(
        "<t>x</t>", "<t>" + "ж" * (20 << 20) + "</t>")})
    package(j("strings-out-of-proportion.xlsx"), **{"xl/sharedStrings.xml": STRINGS.replace(
        'uniqueCount="1"', 'uniqueCount="4000000000"')})
    package(j("row-out-of-sheet.xlsx"), **{"xl/worksheets/sheet1.xml": SHEET.replace(
        'row r="1"', 'row r="99999999"')})
    package(j("broken-xml.xlsx"), **{"xl/worksheets/sheet1.xml": SHEET[:-20]})
    # Made to exhaust a parser's memory without a large file: elements nested
    # a hundred thousand deep, a start tag of 20 MB, seventeen million empty
    # shared strings.
    package(j("deep-nesting-sheet.xlsx"), **{"xl/worksheets/sheet1.xml": SHEET.replace(
        "<v>0</v>", "<v>" + "<x>" * 100000 + "</x>" * 100000 + "</v>")})
    package(j("deep-nesting-strings.xlsx"), **{"xl/sharedStrings.xml": STRINGS.replace(
        "<t>x</t>", "<t>" + "<x>" * 100000 + "</x>" * 100000 + "</t>")})
    package(j("huge-tag.xlsx"), **{"xl/worksheets/sheet1.xml": SHEET.replace(
        'row r="1"', 'row r="1" x="' + "z" * (20 << 20) + '"')})
    package(j("empty-strings.xlsx"), **{"xl/sharedStrings.xml": STRINGS.replace(
        "<si><t>x</t></si>", "<si/>" * 17000000)})
    # An encrypted workbook is an OLE compound file holding "EncryptedPackage".
    with open(j("encrypted.xlsx"), "wb") as f:
        f.write(bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504) + "EncryptedPackage".encode("utf-16-le")
                + bytes(1024))
    with open(j("xls-named-xlsx.xlsx"), "wb") as f:
        f.write(bytes.fromhex("D0CF11E0A1B11AE1") + bytes(2048))
    # Flip bytes inside the compressed sheet: the CRC or the inflater objects.
    broken = bytearray(data)
    at = data.index(b"xl/worksheets/sheet1.xml") + 40
    for i in range(at, at + 16):
        broken[i] ^= 0x5A
    with open(j("corrupt.xlsx"), "wb") as f:
        f.write(bytes(broken))
    zip_bomb(j("zip-bomb.xlsx"), int(sys.argv[2]) if len(sys.argv) > 2 else 300 << 20)
    os.remove(j("valid.xlsx"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
