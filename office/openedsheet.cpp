#include "openedsheet.h"

#include "a1address.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "sharedstrings.h"
#include "valuetext.h"
#include "xmlscan.h"
#include "xmltext.h"

#include <QDateTime>
#include <QDir>

#include <charconv>
#include <cstring>
#include <limits>

using XmlText::child;
using XmlText::localName;

namespace {

bool isElement(const pugi::xml_node &node, const char *local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

// A whole number; -1 when text is not one.
long long wholeNumber(QByteArrayView text)
{
    long long value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && at == text.data() + text.size() && !text.isEmpty() ? value : -1;
}

// The column of a cell reference such as "L12"; 0 when it is not one.
int columnOf(QByteArrayView reference)
{
    qsizetype letters = 0;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (letters < reference.size() && isLetter(reference[letters]))
        ++letters;
    return A1::columnNumber(QString::fromLatin1(reference.first(letters)));
}

// Numbers as the file writes them, whatever the C library's locale says.
bool parseNumber(const char *text, double &value)
{
    while (*text == ' ')
        ++text;
    const char *end = text + std::strlen(text);
    while (end > text && end[-1] == ' ')
        --end;
    if (text < end && *text == '+')
        ++text;
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at == end && text != end;
}

QByteArray numberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, error == std::errc() ? int(end - buffer) : 0);
}

} // namespace

OpenedSheet::OpenedSheet(const QString &filePath, const QString &name, QByteArray data,
                         SheetContext context)
    : m_filePath(filePath)
    , m_name(name)
    , m_context(std::move(context))
    , m_data(std::move(data))
{
    if (m_data.contains("<!DOCTYPE") || m_data.contains("<!ENTITY"))
        fail(QStringLiteral("в XML есть объявления типа документа или сущностей"));
    indexRows();
}

void OpenedSheet::indexRows()
{
    // The root element gives the prefix the part writes its elements with.
    qsizetype pos = XmlScan::nextTag(m_data, 0, m_data.size());
    if (pos == XmlScan::unclosedMarkup)
        fail(QStringLiteral("ошибка XML (незакрытый комментарий или раздел)"));
    if (pos < 0 || pos + 1 >= m_data.size())
        fail(QStringLiteral("ошибка XML (нет корневого элемента листа)"));
    qsizetype nameEnd = pos + 1;
    while (nameEnd < m_data.size() && !QByteArrayView(" \t\r\n>/").contains(m_data[nameEnd]))
        ++nameEnd;
    const QByteArray rootName = m_data.mid(pos + 1, nameEnd - pos - 1);
    const qsizetype colon = rootName.indexOf(':');
    m_prefix = colon < 0 ? QByteArray() : rootName.left(colon + 1);
    if (rootName.mid(colon + 1) != "worksheet")
        fail(QStringLiteral("первый лист не является листом с ячейками"));

    const QByteArray sheetData = m_prefix + "sheetData";
    qsizetype start = XmlScan::nextTag(m_data, pos + 1, m_data.size());
    while (start >= 0 && !XmlScan::startsTag(m_data, start, sheetData))
        start = XmlScan::nextTag(m_data, start + 1, m_data.size());
    if (start == XmlScan::unclosedMarkup)
        fail(QStringLiteral("ошибка XML (незакрытый комментарий или раздел)"));
    if (start < 0)
        fail(QStringLiteral("в листе нет данных ячеек"));
    const qsizetype startEnd = XmlScan::tagEnd(m_data, start, m_data.size());
    if (startEnd < 0)
        fail(QStringLiteral("ошибка XML (незакрытый тег)"));
    m_sheetDataTag = start;
    if (m_data[startEnd - 1] == '/') {
        m_emptySheetData = true;
        m_rowsBegin = m_rowsEnd = startEnd + 1;
    } else {
        m_rowsBegin = startEnd + 1;
        m_rowsEnd = XmlScan::nextEndTag(m_data, m_rowsBegin, m_data.size(), "</" + sheetData + '>');
        if (m_rowsEnd < 0)
            fail(QStringLiteral("ошибка XML (лист не завершён)"));
    }
    if (m_data.indexOf("</" + m_prefix + "worksheet>", m_rowsEnd) < 0)
        fail(QStringLiteral("ошибка XML (лист не завершён)"));

    const QByteArray row = m_prefix + "row";
    const QByteArray rowClose = "</" + row + '>';
    int previous = 0;
    pos = m_rowsBegin;
    while (pos < m_rowsEnd) {
        pos = XmlScan::nextTag(m_data, pos, m_rowsEnd);
        if (pos == XmlScan::unclosedMarkup)
            fail(QStringLiteral("ошибка XML (незакрытый комментарий или раздел)"));
        if (pos < 0)
            break;
        const qsizetype tagEnd = XmlScan::tagEnd(m_data, pos, m_rowsEnd);
        if (tagEnd < 0)
            fail(QStringLiteral("ошибка XML (незакрытый тег)"));
        if (!XmlScan::startsTag(m_data, pos, row)) {
            pos = tagEnd + 1;
            continue;
        }
        qsizetype spanEnd = tagEnd + 1;
        if (m_data[tagEnd - 1] != '/') {
            const qsizetype close = XmlScan::nextEndTag(m_data, tagEnd + 1, m_rowsEnd, rowClose);
            if (close < 0)
                fail(QStringLiteral("ошибка XML (незакрытая строка)"));
            spanEnd = close + rowClose.size();
        }
        if (spanEnd - pos > std::numeric_limits<int>::max())
            fail(QStringLiteral("строка листа занимает в файле больше %1 МБ")
                     .arg(maxRowBytes >> 20));
        RowSpan span{pos, 0, int(spanEnd - pos)};
        qsizetype valueBegin = 0;
        qsizetype valueEnd = 0;
        long long number = previous + 1;
        if (XmlScan::attribute(m_data, pos, tagEnd, "r", &valueBegin, &valueEnd))
            number = wholeNumber(XmlScan::slice(m_data, valueBegin, valueEnd - valueBegin));
        if (number < 1 || number > Office::MaxRows)
            fail(QStringLiteral("номер строки \"%1\" вне листа")
                     .arg(QString::fromUtf8(m_data.mid(valueBegin, valueEnd - valueBegin))));
        if (number <= previous)
            fail(QStringLiteral("строки листа идут не по порядку (строка %1)").arg(number));
        previous = int(number);
        span.number = previous;
        m_rows.push_back(span);
        pos = span.end();
    }
}

void OpenedSheet::fail(const QString &why) const
{
    throw OfficeError(QStringLiteral("Книга \"%1\" не читается: %2")
                          .arg(QDir::toNativeSeparators(m_filePath), why),
                      m_filePath);
}

void OpenedSheet::refuseFormatting() const
{
    throw OfficeError(QStringLiteral("В открытой книге \"%1\" меняются только значения ячеек")
                          .arg(QDir::toNativeSeparators(m_filePath)),
                      m_filePath);
}

void OpenedSheet::setName(const QString &name)
{
    Q_UNUSED(name)
    refuseFormatting();
}

void OpenedSheet::format(const CellArea &area, const FormatChange &change)
{
    Q_UNUSED(area)
    Q_UNUSED(change)
    refuseFormatting();
}

void OpenedSheet::setColumnWidth(int firstColumn, int lastColumn, double width)
{
    Q_UNUSED(firstColumn)
    Q_UNUSED(lastColumn)
    Q_UNUSED(width)
    refuseFormatting();
}

void OpenedSheet::merge(const CellArea &area, bool merge)
{
    Q_UNUSED(area)
    Q_UNUSED(merge)
    refuseFormatting();
}

const OpenedSheet::RowSpan *OpenedSheet::findRow(int row) const
{
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                        [](const RowSpan &span, int r) { return span.number < r; });
    return found != m_rows.end() && found->number == row ? &*found : nullptr;
}

const std::vector<pugi::xml_node> &OpenedSheet::cellsOf(int row) const
{
    if (m_cachedRow == row)
        return m_cachedCells;
    m_cachedRow = 0;
    m_cachedCells.clear();
    const RowSpan *span = findRow(row);
    if (!span) {
        m_cachedRow = row;
        return m_cachedCells;
    }
    if (span->size > maxRowBytes)
        refuseLargeRow(*span);
    const pugi::xml_parse_result parsed =
        m_rowDocument.load_buffer(m_data.constData() + span->begin, std::size_t(span->size),
                                  pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
        fail(QStringLiteral("ошибка XML в строке %1 (%2)")
                 .arg(row)
                 .arg(QString::fromUtf8(parsed.description())));
    int previous = 0;
    for (pugi::xml_node cell = m_rowDocument.first_child().first_child(); cell;
         cell = cell.next_sibling()) {
        if (!isElement(cell, "c"))
            continue;
        const pugi::xml_attribute r = cell.attribute("r");
        const int column = r ? columnOf(r.value()) : previous + 1;
        if (column < 1 || column > Office::MaxColumns) {
            m_cachedCells.clear();
            fail(QStringLiteral("недопустимая ссылка на ячейку \"%1\"")
                     .arg(QString::fromUtf8(r.value())));
        }
        previous = column;
        if (int(m_cachedCells.size()) < column)
            m_cachedCells.resize(std::size_t(column));
        m_cachedCells[std::size_t(column - 1)] = cell;
    }
    m_cachedRow = row;
    return m_cachedCells;
}

const OpenedSheet::Patch *OpenedSheet::findPatch(int row, int column) const
{
    const auto found = std::lower_bound(m_patches.begin(), m_patches.end(), std::pair(row, column),
                                        [](const Patch &patch, std::pair<int, int> cell) {
                                            return std::pair(patch.row, patch.column) < cell;
                                        });
    return found != m_patches.end() && found->row == row && found->column == column ? &*found
                                                                                    : nullptr;
}

QVariant OpenedSheet::value(int row, int column) const
{
    if (const Patch *patch = findPatch(row, column))
        return m_values[std::size_t(patch->value)];
    const std::vector<pugi::xml_node> &cells = cellsOf(row);
    if (column > int(cells.size()) || !cells[std::size_t(column - 1)])
        return {};
    return cellValue(cells[std::size_t(column - 1)], row, column);
}

bool OpenedSheet::isFormulaWithoutValue(int row, int column) const
{
    if (findPatch(row, column))
        return false;
    const std::vector<pugi::xml_node> &cells = cellsOf(row);
    if (column > int(cells.size()) || !cells[std::size_t(column - 1)])
        return false;
    const pugi::xml_node cell = cells[std::size_t(column - 1)];
    if (!child(cell, "f"))
        return false;
    const pugi::xml_node v = child(cell, "v");
    // An empty text is a result only where the cell says it holds a text.
    return !v || (*v.text().get() == '\0' && std::strcmp(cell.attribute("t").value(), "str") != 0);
}

int OpenedSheet::lastRow() const
{
    return std::max(m_rows.empty() ? 0 : m_rows.back().number, m_lastPatchedRow);
}

void OpenedSheet::refuseLargeRow(const RowSpan &span) const
{
    // The cell too large to hold no more than a cell may, if there is one.
    const QByteArray cellName = m_prefix + 'c';
    const QByteArray cellClose = "</" + cellName + '>';
    int previous = 0;
    for (qsizetype at = XmlScan::nextTag(m_data, span.begin + 1, span.end()); at >= 0;
         at = XmlScan::nextTag(m_data, at + 1, span.end())) {
        if (!XmlScan::startsTag(m_data, at, cellName))
            continue;
        const qsizetype tagEnd = XmlScan::tagEnd(m_data, at, span.end());
        if (tagEnd < 0)
            break;
        int column = previous + 1;
        qsizetype valueBegin = 0;
        qsizetype valueEnd = 0;
        if (XmlScan::attribute(m_data, at, tagEnd, "r", &valueBegin, &valueEnd))
            column = columnOf(XmlScan::slice(m_data, valueBegin, valueEnd - valueBegin));
        previous = column;
        if (m_data[tagEnd - 1] == '/')
            continue;
        const qsizetype close = XmlScan::nextEndTag(m_data, tagEnd + 1, span.end(), cellClose);
        const qsizetype cellEnd = close < 0 ? span.end() : close;
        if (cellEnd - at > maxCellBytes && column > 0)
            refuseLongCell(span.number, column);
        at = cellEnd;
    }
    fail(QStringLiteral("строка %1 занимает в файле больше %2 МБ")
             .arg(span.number)
             .arg(maxRowBytes >> 20));
}

void OpenedSheet::refuseLongCell(int row, int column) const
{
    fail(QStringLiteral("в ячейке %1 больше %2 знаков, а столько в ячейке быть не может")
             .arg(A1::cellName(row, column))
             .arg(SharedStrings::maxCellLength));
}

QVariant OpenedSheet::cellValue(const pugi::xml_node &cell, int row, int column) const
{
    const char *type = cell.attribute("t").value();
    if (std::strcmp(type, "inlineStr") == 0) {
        const pugi::xml_node is = child(cell, "is");
        if (!is)
            return {};
        const QString text = XmlText::stringItem(is);
        if (text.size() > SharedStrings::maxCellLength)
            refuseLongCell(row, column);
        return text;
    }
    const pugi::xml_node v = child(cell, "v");
    if (!v)
        return {};
    const char *text = v.text().get();
    if (std::strcmp(type, "s") == 0) {
        const long long index = wholeNumber(text);
        const SharedStrings *strings = m_context.sharedStrings.get();
        if (index < 0 || !strings || index >= (long long)strings->size())
            fail(QStringLiteral("ссылка на строку \"%1\" вне таблицы строк")
                     .arg(QString::fromUtf8(text)));
        const std::optional<QString> shared = strings->text(qsizetype(index));
        if (!shared)
            refuseLongCell(row, column);
        return *shared;
    }
    if (std::strcmp(type, "str") == 0) {
        if (std::strlen(text) > std::size_t(7 * SharedStrings::maxCellLength))
            refuseLongCell(row, column);
        const QString formulaText = XmlText::decodeEscapes(text);
        if (formulaText.size() > SharedStrings::maxCellLength)
            refuseLongCell(row, column);
        return formulaText;
    }
    if (std::strcmp(type, "b") == 0)
        return std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0;
    if (std::strcmp(type, "e") == 0)
        return QString::fromUtf8(text);
    if (std::strcmp(type, "d") == 0) {
        const QDateTime dateTime = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
        if (!dateTime.isValid())
            return QString::fromUtf8(text);
        return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
    }
    if (*text == '\0')
        return {};
    double number = 0;
    if (!parseNumber(text, number))
        return QString::fromUtf8(text);
    const long long style = wholeNumber(cell.attribute("s").value());
    if (style > 0 && style < (long long)m_context.dateStyles.size() &&
        m_context.dateStyles[std::size_t(style)] && number > -1e6 && number < 3e6)
        return ValueText::fromSerial(number, m_context.date1904);
    return number;
}

QByteArray OpenedSheet::cellXml(int row, int column, const QVariant &value,
                                QByteArrayView style) const
{
    // The cell keeps its style.
    const QByteArray c = m_prefix + 'c';
    QByteArray xml = '<' + c + " r=\"" + A1::cellName(row, column).toLatin1() + '"';
    if (!style.isEmpty())
        xml += " s=\"" + style.toByteArray() + '"';
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            break;
        const QByteArray t = m_prefix + 't';
        const bool preserve = text.front().isSpace() || text.back().isSpace();
        return xml + " t=\"inlineStr\"><" + m_prefix + "is><" + t +
               (preserve ? " xml:space=\"preserve\">" : ">") +
               XmlScan::escaped(XmlText::encodeEscapes(text).toUtf8()) + "</" + t + "></" +
               m_prefix + "is></" + c + '>';
    }
    case QMetaType::Bool:
        return xml + " t=\"b\"><" + m_prefix + "v>" + (value.toBool() ? "1" : "0") + "</" +
               m_prefix + "v></" + c + '>';
    case QMetaType::LongLong:
        return xml + "><" + m_prefix + "v>" + QByteArray::number(value.toLongLong()) + "</" +
               m_prefix + "v></" + c + '>';
    case QMetaType::Double:
        return xml + "><" + m_prefix + "v>" + numberText(value.toDouble()) + "</" + m_prefix +
               "v></" + c + '>';
    case QMetaType::QDateTime:
        return xml + "><" + m_prefix + "v>" +
               numberText(ValueText::toSerial(value.toDateTime(), m_context.date1904)) + "</" +
               m_prefix + "v></" + c + '>';
    default:
        break;
    }
    return xml + "/>";
}

void OpenedSheet::setValue(int row, int column, const QVariant &value)
{
    const bool empty =
        !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    const Patch patch{row, column, valueIndex(empty ? QVariant() : value)};
    const auto key = [](const Patch &p) { return std::pair(p.row, p.column); };
    if (m_patches.empty() || key(m_patches.back()) < key(patch)) {
        m_patches.push_back(patch); // rows are written in order
    } else {
        const auto at =
            std::lower_bound(m_patches.begin(), m_patches.end(), patch,
                             [&](const Patch &a, const Patch &b) { return key(a) < key(b); });
        if (at != m_patches.end() && key(*at) == key(patch))
            *at = patch;
        else
            m_patches.insert(at, patch);
    }
    m_lastPatchedRow = std::max(m_lastPatchedRow, row);
    m_lastPatchedColumn = std::max(m_lastPatchedColumn, column);
    m_dirty = true;
}

int OpenedSheet::valueIndex(const QVariant &value)
{
    // A check writes the same few texts on every row: they are kept once.
    // Other values are kept as written (equal numbers or instants may be
    // written differently).
    const bool shared = !value.isValid() || value.typeId() == QMetaType::QString;
    const std::size_t recent = std::min<std::size_t>(m_values.size(), 8);
    for (std::size_t i = m_values.size() - recent; shared && i < m_values.size(); ++i) {
        const QVariant &known = m_values[i];
        if (known.typeId() == value.typeId() &&
            (!value.isValid() || known.toString() == value.toString()))
            return int(i);
    }
    m_values.push_back(value);
    return int(m_values.size() - 1);
}

QByteArray OpenedSheet::patchedRow(const RowSpan *span, int row, PatchIterator first,
                                   PatchIterator last) const
{
    const QByteArray rowName = m_prefix + "row";
    QByteArray out;
    auto next = first;
    auto emitBefore = [&](int column) {
        for (; next != last && next->column < column; ++next)
            out += cellXml(row, next->column, m_values[std::size_t(next->value)], {});
    };
    if (!span) {
        out = '<' + rowName + " r=\"" + QByteArray::number(row) + "\">";
        emitBefore(Office::MaxColumns + 1);
        return out + "</" + rowName + '>';
    }
    const qsizetype tagEnd = XmlScan::tagEnd(m_data, span->begin, span->end());
    QByteArray startTag = m_data.mid(span->begin, tagEnd - span->begin);
    const bool selfClosed = startTag.endsWith('/');
    if (selfClosed)
        startTag.chop(1);
    // A row's span of columns is a hint; drop it rather than leave it wrong.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    if (XmlScan::attribute(startTag, 0, startTag.size(), "spans", &valueBegin, &valueEnd)) {
        qsizetype nameBegin = startTag.lastIndexOf("spans", valueBegin);
        startTag.remove(nameBegin, valueEnd + 1 - nameBegin);
    }
    out = startTag + '>';
    if (selfClosed) {
        emitBefore(Office::MaxColumns + 1);
        return out + "</" + rowName + '>';
    }
    const QByteArray cellName = m_prefix + 'c';
    const QByteArray cellClose = "</" + cellName + '>';
    const qsizetype closeTag = span->end() - (rowName.size() + 3);
    qsizetype pos = tagEnd + 1;
    int previous = 0;
    while (pos < closeTag) {
        const qsizetype at = XmlScan::nextTag(m_data, pos, closeTag);
        if (at < 0)
            break;
        const qsizetype end = XmlScan::tagEnd(m_data, at, closeTag);
        if (end < 0)
            break;
        if (!XmlScan::startsTag(m_data, at, cellName)) {
            out += XmlScan::slice(m_data, pos, end + 1 - pos);
            pos = end + 1;
            continue;
        }
        qsizetype cellEnd = end + 1;
        if (m_data[end - 1] != '/') {
            const qsizetype close = XmlScan::nextEndTag(m_data, end + 1, closeTag, cellClose);
            cellEnd = close < 0 ? closeTag : close + cellClose.size();
        }
        int column = previous + 1;
        if (XmlScan::attribute(m_data, at, end, "r", &valueBegin, &valueEnd))
            column = columnOf(XmlScan::slice(m_data, valueBegin, valueEnd - valueBegin));
        previous = column;
        out += XmlScan::slice(m_data, pos, at - pos);
        emitBefore(column);
        if (next != last && next->column == column) {
            QByteArrayView style;
            if (XmlScan::attribute(m_data, at, end, "s", &valueBegin, &valueEnd))
                style = XmlScan::slice(m_data, valueBegin, valueEnd - valueBegin);
            out += cellXml(row, column, m_values[std::size_t(next->value)], style);
            ++next;
        } else {
            out += XmlScan::slice(m_data, at, cellEnd - at);
        }
        pos = cellEnd;
    }
    out += XmlScan::slice(m_data, pos, closeTag - pos);
    emitBefore(Office::MaxColumns + 1);
    out += XmlScan::slice(m_data, closeTag, span->end() - closeTag);
    return out;
}

QByteArray OpenedSheet::headWithDimension() const
{
    QByteArray head = m_data.left(m_sheetDataTag);
    const QByteArray dimension = m_prefix + "dimension";
    qsizetype at = head.indexOf('<' + dimension);
    while (at >= 0 && !XmlScan::startsTag(head, at, dimension))
        at = head.indexOf('<' + dimension, at + 1);
    if (at < 0 || m_patches.empty())
        return head;
    const qsizetype end = XmlScan::tagEnd(head, at, head.size());
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    if (end < 0 || !XmlScan::attribute(head, at, end, "ref", &valueBegin, &valueEnd))
        return head;
    const int firstRow = m_patches.front().row;
    int firstColumn = Office::MaxColumns;
    for (const Patch &patch : m_patches)
        firstColumn = std::min(firstColumn, patch.column);
    CellArea wide{firstRow, firstColumn, m_lastPatchedRow, m_lastPatchedColumn};
    if (const auto area =
            A1::parseArea(QString::fromLatin1(head.mid(valueBegin, valueEnd - valueBegin)))) {
        wide.firstRow = std::min(area->firstRow, wide.firstRow);
        wide.firstColumn = std::min(area->firstColumn, wide.firstColumn);
        wide.lastRow = std::max(area->lastRow, wide.lastRow);
        wide.lastColumn = std::max(area->lastColumn, wide.lastColumn);
    }
    QString ref = A1::cellName(wide.firstRow, wide.firstColumn);
    if (!wide.isSingleCell())
        ref += u':' + A1::cellName(wide.lastRow, wide.lastColumn);
    head.replace(valueBegin, valueEnd - valueBegin, ref.toLatin1());
    return head;
}

void OpenedSheet::writeSerialized(const std::function<void(QByteArrayView)> &write) const
{
    write(headWithDimension());
    const QByteArray sheetData = m_prefix + "sheetData";
    if (m_emptySheetData)
        write(QByteArray('<' + sheetData + '>'));
    else
        write(XmlScan::slice(m_data, m_sheetDataTag, m_rowsBegin - m_sheetDataTag));
    qsizetype pos = m_rowsBegin;
    auto patch = m_patches.cbegin();
    // The patches of patch's row, from patch on.
    const auto rowEnd = [&] {
        auto end = patch;
        while (end != m_patches.cend() && end->row == patch->row)
            ++end;
        return end;
    };
    const auto writeNewRows = [&](int beforeRow) {
        while (patch != m_patches.cend() && patch->row < beforeRow) {
            const auto end = rowEnd();
            write(patchedRow(nullptr, patch->row, patch, end));
            patch = end;
        }
    };
    for (const RowSpan &span : m_rows) {
        write(XmlScan::slice(m_data, pos, span.begin - pos));
        writeNewRows(span.number);
        if (patch != m_patches.cend() && patch->row == span.number) {
            const auto end = rowEnd();
            write(patchedRow(&span, span.number, patch, end));
            patch = end;
        } else {
            write(XmlScan::slice(m_data, span.begin, span.end() - span.begin));
        }
        pos = span.end();
    }
    write(XmlScan::slice(m_data, pos, m_rowsEnd - pos));
    writeNewRows(Office::MaxRows + 1);
    if (m_emptySheetData)
        write(QByteArray("</" + sheetData + '>'));
    write(XmlScan::slice(m_data, m_rowsEnd));
}
