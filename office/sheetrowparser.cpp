/*
 * Parses one row's XML with pugixml into a SheetXmlRow, laid out as SheetXmlReader gives it. parse
 * reloads the same pugi::xml_document for each row. It copies the start tag's attributes and each
 * cell's value text into row.texts and records the byte offsets of the row's tags and of each cell
 * within rowXml. placeOf turns pugixml's node offsets back into tag starts. addCell, appendText
 * and appendInlineText keep <v> for ordinary cells and the <t> runs of <is> for inline strings,
 * skip <rPh>, and drop text past maxCellBytes.
 */
#include "sheetrowparser.h"

#include "xmltext.h"

#include <cstring>

using XmlText::localName;

namespace {

bool is(const pugi::xml_node &node, const char *local)
{
    // True only for an element whose local name, as localName gives it, equals local, so a
    // prefixed name such as "x:c" matches "c".
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), local) == 0;
}

// Matches on local name; the first match wins, and when none matches the returned attribute is
// empty and tests false.
pugi::xml_attribute attributeOf(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), local) == 0)
            return a;
    }
    return {};
}

// Appends the text within node (all of it, as a streaming reader sees it)
// to the cell's, or marks the cell too long.
void appendText(const pugi::xml_node &node, SheetXmlRow &row, SheetXmlCell &cell)
{
    // Recurses into child elements, so text nested at any depth is gathered in document order;
    // stops once the cell is marked tooLong.
    for (pugi::xml_node child = node.first_child(); child && !cell.tooLong;
         child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            appendText(child, row, cell);
            continue;
        }
        // Comments and instructions are nodes here (parse_comments, parse_pi) and hold no cell
        // text.
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            continue;
        const char *text = child.value();
        const qsizetype length = qsizetype(std::strlen(text));
        // For example, 233 000 bytes kept plus a 500-byte piece make 233 500, past maxCellBytes (7
        // × 32 767 + 4096 = 233 465), so the cell is marked tooLong.
        if (cell.textSize + length > SheetXmlReader::maxCellBytes) {
            cell.tooLong = true;
            // Everything kept for this cell is dropped back to textBegin, so the row's buffer
            // never holds part of a value.
            row.texts.resize(cell.textBegin);
            cell.textSize = 0;
            return;
        }
        row.texts.append(text, length);
        cell.textSize += qint32(length);
    }
}

// The texts of an inline string's runs, without its phonetic hints.
void appendInlineText(const pugi::xml_node &node, SheetXmlRow &row, SheetXmlCell &cell)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Nothing inside <rPh> is read; any other element, such as a run, is searched for its <t>.
        if (is(child, "rPh"))
            continue;
        if (is(child, "t"))
            appendText(child, row, cell);
        else if (child.type() == pugi::node_element)
            appendInlineText(child, row, cell);
    }
}

} // namespace

SheetRowParser::SheetRowParser(const QString &filePath)
    : m_filePath(filePath)
{
}

void SheetRowParser::parse(QByteArrayView rowXml, int rowNumber, SheetXmlRow &row)
{
    // Every field is reset, so a row object can be reused from row to row.
    row.number = rowNumber;
    row.cells.clear();
    row.attributes.clear();
    row.texts.resize(0);
    // Comments and instructions become nodes too, so that every byte between
    // the row's tags belongs to one of its nodes (see placeOf()).
    const pugi::xml_parse_result parsed = m_document.load_buffer(
        rowXml.data(), std::size_t(rowXml.size()),
        pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi,
        pugi::encoding_utf8);
    // fail throws, so nothing below runs for a row that does not parse.
    if (!parsed)
        SheetXmlReader::fail(m_filePath, QStringLiteral("ошибка XML в строке %1 (%2)")
                                             .arg(rowNumber)
                                             .arg(QString::fromUtf8(parsed.description())));
    const pugi::xml_node rowNode = m_document.first_child();
    for (pugi::xml_attribute a = rowNode.first_attribute(); a; a = a.next_attribute()) {
        // Offsets, not pointers, are kept, because texts may move as it grows.
        const auto keep = [&row](const char *text) {
            const qint32 at = qint32(row.texts.size());
            const qint32 size = qint32(std::strlen(text));
            row.texts.append(text, size);
            return std::pair(at, size);
        };
        const auto [name, nameSize] = keep(a.name());
        const auto [value, valueSize] = keep(a.value());
        row.attributes.push_back(SheetXmlAttribute{name, nameSize, value, valueSize});
    }
    // The row's end tag is the last in its text; a row written "<row/>" has none.
    row.begin = 0;
    row.end = rowXml.size();
    // For <row r="1"><c/></row>, 21 bytes, the end tag starts at 15 and placeOf of the cell gives
    // a startTagEnd of 11. For <row/>, with no "</", both are 6, which is end.
    const qsizetype endTag = rowXml.lastIndexOf(QByteArrayView("</"));
    row.endTagBegin = endTag < 0 ? row.end : endTag;
    // Any first child counts, including whitespace kept by parse_ws_pcdata, since it starts right
    // after the start tag.
    row.startTagEnd = rowNode.first_child() ? placeOf(rowNode.first_child()) : row.endTagBegin;
    // Gives the column of a cell written without "r": the previous cell's column plus one.
    int previousColumn = 0;
    for (pugi::xml_node node = rowNode.first_child(); node; node = node.next_sibling()) {
        if (!is(node, "c"))
            continue;
        addCell(node, row, previousColumn);
        const pugi::xml_node next = node.next_sibling();
        row.cells.back().begin = placeOf(node);
        // A cell runs to its next sibling's start, so whitespace or a comment after it belongs to
        // it; the last cell runs to the end tag.
        row.cells.back().end = next ? placeOf(next) : row.endTagBegin;
    }
}

// Assumes offset_debug points at a node's name or value; each case subtracts the markup that opens
// that kind of node, and text starts where its offset is.
qint64 SheetRowParser::placeOf(const pugi::xml_node &node)
{
    // Where the parser found the node's name or text, less what comes before it.
    const qint64 at = node.offset_debug();
    switch (node.type()) {
    case pugi::node_element:
        return at - 1; // "<"
    case pugi::node_pi:
        return at - 2; // "<?"
    case pugi::node_comment:
        return at - 4; // "<!--"
    case pugi::node_cdata:
        return at - 9; // "<![CDATA["
    default:
        return at;
    }
}

void SheetRowParser::addCell(const pugi::xml_node &node, SheetXmlRow &row, int &previousColumn)
{
    SheetXmlCell cell;
    const pugi::xml_attribute r = attributeOf(node, "r");
    // For example, a cell without "r" after one at "C5" gets column 4.
    cell.column = r ? SheetXmlReader::columnOf(r.value()) : previousColumn + 1;
    // columnOf gives 0 for text that is no reference, so a bad "r" fails here too; fail throws.
    if (cell.column < 1 || cell.column > SheetXmlReader::maxColumns)
        SheetXmlReader::fail(m_filePath, QStringLiteral("недопустимая ссылка на ячейку \"%1\"")
                                             .arg(QString::fromUtf8(r.value())));
    previousColumn = cell.column;
    const pugi::xml_attribute t = attributeOf(node, "t");
    // Without "t" the cell reads as a number.
    cell.type = SheetXmlReader::cellType(t ? t.value() : nullptr);
    if (const pugi::xml_attribute s = attributeOf(node, "s"))
        cell.style = SheetXmlReader::styleIndex(s.value());
    // Set before any text is appended; appendText cuts back to it when the cell is too long.
    cell.textBegin = qint32(row.texts.size());
    const bool inlineString = cell.type == SheetXmlCell::Type::InlineString;
    // <f> only sets the flag; its text is never kept.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!inlineString && is(child, "v")) {
            cell.hasValue = true;
            appendText(child, row, cell);
        } else if (is(child, "f")) {
            cell.hasFormula = true;
        } else if (inlineString && is(child, "is")) {
            cell.hasValue = true;
            appendInlineText(child, row, cell);
        }
    }
    row.cells.push_back(cell);
}
