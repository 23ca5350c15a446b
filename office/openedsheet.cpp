#include "openedsheet.h"

#include "a1address.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "valuetext.h"
#include "xlsxpackage.h"
#include "xmltext.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

#include <charconv>
#include <cstring>
#include <sstream>

using XmlText::attribute;
using XmlText::child;
using XmlText::localName;

namespace {

bool isElement(const pugi::xml_node &node, const char *local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

// A whole number from an attribute; 0 when it is not one.
long long wholeNumber(const char *text)
{
    long long value = 0;
    const char *end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at == end ? value : 0;
}

// The column of a cell reference such as "L12"; 0 when it is not one.
int columnOf(const char *reference)
{
    int column = 0;
    int letters = 0;
    for (const char *p = reference; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        if (++letters > 3)
            return 0;
        column = column * 26 + (c - 'A' + 1);
    }
    return column;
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

std::string numberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

void removeValue(pugi::xml_node cell)
{
    for (pugi::xml_node node = cell.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        if (isElement(node, "v") || isElement(node, "f") || isElement(node, "is"))
            cell.remove_child(node);
        node = next;
    }
    cell.remove_attribute("t");
    cell.remove_attribute("cm");
    cell.remove_attribute("vm");
}

// The prefix the sheet's own elements are written with ("x:" or none).
std::string prefixOf(const pugi::xml_node &node)
{
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return colon ? std::string(name, std::size_t(colon - name + 1)) : std::string();
}

} // namespace

OpenedSheet::OpenedSheet(XlsxPackage &package, const QString &name, const QByteArray &data,
                         SheetContext context)
    : m_filePath(package.filePath())
    , m_name(name)
    , m_context(std::move(context))
{
    const QString error = XmlText::parse(m_document, data);
    if (!error.isEmpty())
        fail(QStringLiteral("лист повреждён: %1").arg(error));
    const pugi::xml_node worksheet = m_document.document_element();
    if (!isElement(worksheet, "worksheet"))
        fail(QStringLiteral("первый лист не является листом с ячейками"));
    m_sheetData = child(worksheet, "sheetData");
    if (!m_sheetData)
        fail(QStringLiteral("в листе нет данных ячеек"));
    indexRows();
}

void OpenedSheet::indexRows()
{
    int previous = 0;
    for (pugi::xml_node row = m_sheetData.first_child(); row; row = row.next_sibling()) {
        if (!isElement(row, "row"))
            continue;
        const pugi::xml_attribute r = row.attribute("r");
        const long long number = r ? wholeNumber(r.value()) : previous + 1;
        if (number < 1 || number > Office::MaxRows)
            fail(QStringLiteral("номер строки \"%1\" вне листа").arg(QString::fromUtf8(r.value())));
        if (number <= previous)
            fail(QStringLiteral("строки листа идут не по порядку (строка %1)").arg(number));
        previous = int(number);
        m_rows.emplace_hint(m_rows.end(), previous, row);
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

const std::vector<pugi::xml_node> &OpenedSheet::cellsOf(int row) const
{
    if (m_cachedRow == row)
        return m_cachedCells;
    m_cachedRow = row;
    m_cachedCells.clear();
    const auto found = m_rows.find(row);
    if (found == m_rows.end())
        return m_cachedCells;
    int previous = 0;
    for (pugi::xml_node cell = found->second.first_child(); cell; cell = cell.next_sibling()) {
        if (!isElement(cell, "c"))
            continue;
        const pugi::xml_attribute r = cell.attribute("r");
        const int column = r ? columnOf(r.value()) : previous + 1;
        if (column < 1 || column > Office::MaxColumns) {
            m_cachedRow = 0;
            fail(QStringLiteral("недопустимая ссылка на ячейку \"%1\"")
                     .arg(QString::fromUtf8(r.value())));
        }
        previous = column;
        if (int(m_cachedCells.size()) < column)
            m_cachedCells.resize(std::size_t(column));
        m_cachedCells[std::size_t(column - 1)] = cell;
    }
    return m_cachedCells;
}

QVariant OpenedSheet::value(int row, int column) const
{
    const std::vector<pugi::xml_node> &cells = cellsOf(row);
    if (column > int(cells.size()) || !cells[std::size_t(column - 1)])
        return {};
    return cellValue(cells[std::size_t(column - 1)]);
}

QVariant OpenedSheet::cellValue(const pugi::xml_node &cell) const
{
    const char *type = cell.attribute("t").value();
    if (std::strcmp(type, "inlineStr") == 0) {
        const pugi::xml_node is = child(cell, "is");
        return is ? QVariant(XmlText::stringItem(is)) : QVariant();
    }
    const pugi::xml_node v = child(cell, "v");
    if (!v)
        return {};
    const char *text = v.text().get();
    if (std::strcmp(type, "s") == 0) {
        const long long index = wholeNumber(text);
        if (index < 0 || index >= (long long)m_context.sharedStrings.size() ||
            (index == 0 && std::strcmp(text, "0") != 0))
            fail(QStringLiteral("ссылка на строку \"%1\" вне таблицы строк")
                     .arg(QString::fromUtf8(text)));
        return XmlText::stringItem(m_context.sharedStrings[std::size_t(index)]);
    }
    if (std::strcmp(type, "str") == 0)
        return XmlText::decodeEscapes(text);
    if (std::strcmp(type, "b") == 0)
        return std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0;
    if (std::strcmp(type, "e") == 0)
        return QString::fromUtf8(text);
    if (std::strcmp(type, "d") == 0) {
        QDateTime dateTime = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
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

pugi::xml_node OpenedSheet::rowNode(int row, bool create)
{
    const auto found = m_rows.lower_bound(row);
    if (found != m_rows.end() && found->first == row)
        return found->second;
    if (!create)
        return {};
    const std::string prefix = prefixOf(m_sheetData);
    pugi::xml_node node =
        found == m_rows.end()
            ? m_sheetData.append_child((prefix + "row").c_str())
            : m_sheetData.insert_child_before((prefix + "row").c_str(), found->second);
    node.append_attribute("r").set_value(row);
    m_rows.emplace_hint(found, row, node);
    return node;
}

pugi::xml_node OpenedSheet::cellNode(pugi::xml_node row, int rowNumber, int column)
{
    const std::vector<pugi::xml_node> &cells = cellsOf(rowNumber);
    if (column <= int(cells.size()) && cells[std::size_t(column - 1)])
        return cells[std::size_t(column - 1)];
    pugi::xml_node next;
    for (std::size_t i = std::size_t(column); i < cells.size() && !next; ++i)
        next = cells[i];
    const std::string name = prefixOf(m_sheetData) + "c";
    pugi::xml_node cell =
        next ? row.insert_child_before(name.c_str(), next) : row.append_child(name.c_str());
    cell.append_attribute("r").set_value(A1::cellName(rowNumber, column).toLatin1().constData());
    // A row's span of columns is a hint; drop it rather than leave it wrong.
    row.remove_attribute("spans");
    m_cachedRow = 0;
    return cell;
}

void OpenedSheet::setValue(int row, int column, const QVariant &value)
{
    pugi::xml_node cell = cellNode(rowNode(row, true), row, column);
    removeValue(cell);
    const std::string prefix = prefixOf(m_sheetData);
    auto addValue = [&](const std::string &text) {
        cell.append_child((prefix + "v").c_str()).text().set(text.c_str());
    };
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            break;
        cell.append_attribute("t").set_value("inlineStr");
        pugi::xml_node t =
            cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
        const QByteArray utf8 = XmlText::encodeEscapes(text).toUtf8();
        if (text.front().isSpace() || text.back().isSpace() || text.contains(u'\n'))
            t.append_attribute("xml:space").set_value("preserve");
        t.text().set(utf8.constData());
        break;
    }
    case QMetaType::Bool:
        cell.append_attribute("t").set_value("b");
        addValue(value.toBool() ? "1" : "0");
        break;
    case QMetaType::LongLong:
        addValue(std::to_string(value.toLongLong()));
        break;
    case QMetaType::QDateTime:
        addValue(numberText(ValueText::toSerial(value.toDateTime(), m_context.date1904)));
        break;
    default:
        addValue(numberText(value.toDouble()));
        break;
    }
    widenDimension(row, column);
    m_cachedRow = 0;
    m_dirty = true;
}

void OpenedSheet::widenDimension(int row, int column)
{
    pugi::xml_node dimension = child(m_document.document_element(), "dimension");
    if (!dimension)
        return;
    pugi::xml_attribute ref = dimension.attribute("ref");
    const std::optional<CellArea> area = A1::parseArea(QString::fromUtf8(ref.value()));
    CellArea wide{row, column, row, column};
    if (area) {
        wide.firstRow = std::min(area->firstRow, row);
        wide.firstColumn = std::min(area->firstColumn, column);
        wide.lastRow = std::max(area->lastRow, row);
        wide.lastColumn = std::max(area->lastColumn, column);
    }
    const QString text = wide.isSingleCell()
                             ? A1::cellName(wide.firstRow, wide.firstColumn)
                             : A1::cellName(wide.firstRow, wide.firstColumn) + u':' +
                                   A1::cellName(wide.lastRow, wide.lastColumn);
    if (!ref)
        ref = dimension.append_attribute("ref");
    ref.set_value(text.toLatin1().constData());
}

QByteArray OpenedSheet::serialized() const
{
    struct Writer : pugi::xml_writer
    {
        QByteArray out;
        void write(const void *data, size_t size) override
        {
            out.append(static_cast<const char *>(data), qsizetype(size));
        }
    } writer;
    m_document.save(writer, "", pugi::format_raw | pugi::format_no_declaration,
                    pugi::encoding_utf8);
    return writer.out;
}
