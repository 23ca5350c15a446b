/*
 * Gives access to one worksheet of an opened workbook without holding its cells. On construction
 * the sheet's XML is read once to record each row's byte offset, number and size, along with the
 * places of its dimension and sheetData. A cell is then read by parsing only its own row, which
 * stays cached. Only values can change: each change is a patch, kept sorted by row and column,
 * that points into a list of values, and every formatting call throws. writeSerialized streams the
 * part out again through a PartCopier: untouched bytes are copied, rows with patches are rebuilt,
 * missing rows are inserted and the dimension is widened.
 */
#include "openedsheet.h"

#include "a1address.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "partcopier.h"
#include "sharedstrings.h"
#include "sheetrowparser.h"
#include "valuetext.h"
#include "xlsxpackage.h"
#include "xmltext.h"

#include <QDateTime>
#include <QDir>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// A byte count, 64 MB by default, read and set for every sheet through largestHeldPart and
// setLargestHeldPart. It is a plain global, not a per-thread value.
qint64 largestHeld = 64 * 1024 * 1024;

// A whole number; -1 when text is not one.
long long wholeNumber(QByteArrayView text)
{
    // The whole text must be the number, with no spaces: "12" gives 12, while "12a" and "" give
    // -1. A leading '-' is parsed, so "-3" gives -3, which callers also reject because it is below
    // zero.
    long long value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && at == text.data() + text.size() && !text.isEmpty() ? value : -1;
}

// Numbers as the file writes them, whatever the C library's locale says.
bool parseNumber(QByteArrayView text, double &value)
{
    // Spaces at either end and one leading '+' are dropped, because from_chars accepts neither;
    // the rest must be the whole number. " +1.5 " gives 1.5, while "1.5x" and an all-space text
    // fail.
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    const auto [at, error] = std::from_chars(begin, end, value);
    return error == std::errc() && at == end && begin != end;
}

QByteArray numberText(double value)
{
    // to_chars with no precision gives the shortest text that reads back as the same double, so
    // 0.1 gives "0.1". If the text does not fit, the result is empty.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, error == std::errc() ? int(end - buffer) : 0);
}

// Text escaped for element content (or, with quotes, for an attribute);
// a carriage return is written as a reference so that it survives.
QByteArray escaped(QByteArrayView text, bool attribute)
{
    // In an attribute, newline and tab become references, since XML parsers turn them into spaces
    // there; in element content they stay as they are. '&', '<' and '>' are replaced everywhere.
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isSpans(QByteArrayView attribute)
{
    // Matches the name with or without a namespace prefix: both "spans" and "x:spans".
    return attribute == "spans" || attribute.endsWith(":spans");
}

// Drops every byte: a PartCopier used only to reach a row's bytes has nothing to write out.
void ignoreWritten(QByteArrayView)
{
}

} // namespace

qint64 OpenedSheet::largestHeldPart()
{
    return largestHeld;
}

void OpenedSheet::setLargestHeldPart(qint64 bytes)
{
    largestHeld = bytes;
}

OpenedSheet::OpenedSheet(const QString &filePath, const QString &name, QByteArray data,
                         SheetContext context)
    : m_filePath(filePath)
    , m_name(name)
    , m_context(std::move(context))
    , m_data(std::move(data))
{
    // The whole part is read once here, so every later read can go straight to a row by its byte
    // offset.
    indexRows();
}

OpenedSheet::OpenedSheet(std::shared_ptr<XlsxPackage> package, const QString &entry,
                         const QString &name, SheetContext context)
    : m_filePath(package->filePath())
    , m_name(name)
    , m_context(std::move(context))
    , m_package(std::move(package))
    , m_entry(entry)
{
    indexRows();
}

OpenedSheet::~OpenedSheet() = default;

SheetXmlReader::Source OpenedSheet::openPart() const
{
    // Each call gives a source that starts at the beginning of the part: either the copy in memory
    // or a freshly opened package entry. The returned function holds the entry's shared pointer
    // and so keeps it alive.
    if (!m_package)
        return SheetXmlReader::fromMemory(m_data);
    std::shared_ptr<XlsxEntryReader> entry = m_package->openEntry(m_entry);
    return [entry](char *buffer, qsizetype capacity) { return entry->read(buffer, capacity); };
}

void OpenedSheet::indexRows()
{
    SheetXmlReader reader(m_filePath, SheetXmlReader::Input::WholePart, openPart());
    // Rows are kept in file order. findRow searches them by binary search, which works only if
    // their numbers rise. The length is stored as an int, so a longer row is refused here.
    while (const SheetXmlRow *row = reader.nextRow(false)) {
        if (row->end - row->begin > std::numeric_limits<int>::max())
            fail(QStringLiteral("строка %1 занимает в файле больше %2 МБ")
                     .arg(row->number)
                     .arg(SheetXmlReader::maxRowBytes >> 20));
        m_rows.push_back(RowSpan{row->begin, row->number, int(row->end - row->begin)});
    }
    // The layout found in the same pass gives writeSerialized the byte places it splices at.
    m_layout = reader.layout();
}

void OpenedSheet::fail(const QString &why) const
{
    // The message shows the path with native separators; fileName() keeps the path as it was
    // given.
    throw OfficeError(QStringLiteral("Книга \"%1\" не читается: %2")
                          .arg(QDir::toNativeSeparators(m_filePath), why),
                      m_filePath);
}

void OpenedSheet::refuseFormatting() const
{
    // An opened workbook takes values only: renaming, formatting, column widths and merging all
    // end here.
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
    // Binary search on row number. A row that has no element in the file gives nullptr: with rows
    // 1, 2 and 5 indexed, row 3 gives nullptr.
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                        [](const RowSpan &span, int r) { return span.number < r; });
    return found != m_rows.end() && found->number == row ? &*found : nullptr;
}

void OpenedSheet::refuseLargeRow(const SheetXmlReader::Source &source, int number) const
{
    // The streaming parser goes through the row without holding it, and
    // names the cell that makes it so large when there is one.
    SheetXmlReader reader(m_filePath, SheetXmlReader::Input::OneRow, source);
    // The reader runs only for the error it throws when it finds the offending cell; if it finds
    // none, the general size error below is thrown.
    reader.nextRow(true);
    fail(QStringLiteral("строка %1 занимает в файле больше %2 МБ")
             .arg(number)
             .arg(SheetXmlReader::maxRowBytes >> 20));
}

void OpenedSheet::parseRow(QByteArrayView rowXml, int number, SheetXmlRow &into) const
{
    // Made on first use and then kept for every later row.
    if (!m_rowParser)
        m_rowParser = std::make_unique<SheetRowParser>(m_filePath);
    m_rowParser->parse(rowXml, number, into);
}

void OpenedSheet::readRow(const RowSpan &span) const
{
    if (!m_package) {
        // In memory the row is a slice of the part's bytes, not a copy.
        const QByteArrayView rowXml =
            QByteArrayView(m_data).sliced(qsizetype(span.begin), span.size);
        if (span.size > SheetXmlReader::maxRowBytes)
            refuseLargeRow(SheetXmlReader::fromMemory(rowXml), span.number);
        parseRow(rowXml, span.number, m_cached);
    } else {
        // The part was found well formed when opened, and the rows' places
        // with it: a row is taken from the file by its place. Rows are mostly
        // read in order, so the reading goes on from where it stopped and
        // starts again only for a row before it.
        try {
            // A cursor cannot move backwards, so one already past the row's start is replaced by a
            // new cursor from the part's beginning. Row 10 then row 12 keeps reading forward; row
            // 10 then row 5 reopens the part.
            if (!m_cursor || m_cursor->position() > span.begin)
                m_cursor = std::make_unique<PartCopier>(openPart(), ignoreWritten);
            m_cursor->skipTo(span.begin);
            if (span.size > SheetXmlReader::maxRowBytes) {
                PartCopier &cursor = *m_cursor;
                const qint64 end = span.end();
                // The oversized row is handed to the checking reader one buffer at a time from the
                // cursor, never past the row's end, so it is never held whole.
                refuseLargeRow(
                    [&cursor, end](char *buffer, qsizetype capacity) {
                        const QByteArray piece =
                            cursor.take(std::min(end, cursor.position() + qint64(capacity)));
                        std::memcpy(buffer, piece.constData(), std::size_t(piece.size()));
                        return piece.size();
                    },
                    span.number);
            }
            const QByteArray rowXml = m_cursor->take(span.end());
            // A byte count different from the one recorded at opening means the file changed in
            // between.
            if (rowXml.size() != span.size)
                fail(QStringLiteral("файл изменился, пока его читали"));
            parseRow(rowXml, span.number, m_cached);
        } catch (const OfficeError &) {
            // Whatever stopped the reading, the next row is read afresh.
            m_cursor.reset();
            throw;
        }
    }
    // From here on, a cell of the cached row is found by its column with no search.
    indexCachedColumns();
}

void OpenedSheet::indexCachedColumns() const
{
    // Each column maps to its cell's index plus one, with 0 for no cell: cells in columns 2 and 5
    // give [0,1,0,0,2]. A column that appears twice maps to its last cell.
    m_cachedColumns.clear();
    for (std::size_t i = 0; i < m_cached.cells.size(); ++i) {
        const std::size_t column = std::size_t(m_cached.cells[i].column);
        if (m_cachedColumns.size() < column)
            m_cachedColumns.resize(column);
        m_cachedColumns[column - 1] = int(i + 1);
    }
}

const SheetXmlCell *OpenedSheet::cellAt(int row, int column) const
{
    // The cached row number is cleared before the read, so if readRow throws, the next call reads
    // the row again instead of using a half-filled cache. A row missing from the file is cached as
    // having no cells.
    if (m_cachedRow != row) {
        m_cachedRow = 0;
        m_cached.cells.clear();
        m_cachedColumns.clear();
        if (const RowSpan *span = findRow(row))
            readRow(*span);
        m_cachedRow = row;
    }
    // Column 0, negative columns and columns past the row's last cell give nullptr.
    if (column < 1 || std::size_t(column) > m_cachedColumns.size())
        return nullptr;
    const int index = m_cachedColumns[std::size_t(column - 1)];
    return index ? &m_cached.cells[std::size_t(index - 1)] : nullptr;
}

QVariant OpenedSheet::value(int row, int column) const
{
    // A written value takes precedence over the file's; a cell set to empty reads as an invalid
    // QVariant.
    if (const Patch *patch = findPatch(row, column))
        return m_values[std::size_t(patch->value)];
    const SheetXmlCell *cell = cellAt(row, column);
    return cell ? cellValue(*cell, row, column) : QVariant();
}

bool OpenedSheet::isFormulaWithoutValue(int row, int column) const
{
    // A patched cell holds a plain value, never a formula.
    if (findPatch(row, column))
        return false;
    const SheetXmlCell *cell = cellAt(row, column);
    if (!cell || !cell->hasFormula)
        return false;
    // An empty text is a result only where the cell says it holds a text.
    return !cell->hasValue ||
           (cell->textSize == 0 && !cell->tooLong && cell->type != SheetXmlCell::Type::FormulaText);
}

int OpenedSheet::lastRow() const
{
    // The greater of the file's last row and the last row written to; 0 when the sheet has no rows
    // and no patches.
    return std::max(m_rows.empty() ? 0 : m_rows.back().number, m_lastPatchedRow);
}

void OpenedSheet::refuseLongCell(int row, int column) const
{
    fail(SheetXmlReader::longCellText(row, column));
}

QVariant OpenedSheet::cellValue(const SheetXmlCell &cell, int row, int column) const
{
    using Type = SheetXmlCell::Type;
    // Text that is too long is refused rather than cut short.
    if (cell.tooLong)
        refuseLongCell(row, column);
    if (!cell.hasValue)
        return {};
    const QByteArrayView text = m_cached.text(cell);
    switch (cell.type) {
    case Type::InlineString:
    case Type::FormulaText: {
        // The length limit applies to the decoded text, since that is what the cell holds.
        const QString decoded = XmlText::decodeEscapes(QString::fromUtf8(text));
        if (decoded.size() > SharedStrings::maxCellLength)
            refuseLongCell(row, column);
        return decoded;
    }
    case Type::SharedString: {
        // The text is an index into the shared strings. A negative index, text that is not a
        // number, an index past the end, or a workbook with no table all fail. An entry the table
        // returns as empty (nullopt) is refused as too long.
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
    case Type::Boolean:
        // Only "1" and "true" read as true; any other text reads as false.
        return text == "1" || text == "true";
    case Type::Error:
        // An error value stays as its text.
        return QString::fromUtf8(text);
    case Type::Date: {
        // An ISO date becomes a UTC date-time with the same date and clock fields. Text that does
        // not parse is returned as it stands.
        const QDateTime dateTime = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
        if (!dateTime.isValid())
            return QString::fromUtf8(text);
        return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
    }
    case Type::Number:
        break;
    }
    // An empty number reads as empty, and text that is not a number is returned as text.
    if (text.isEmpty())
        return {};
    double number = 0;
    if (!parseNumber(text, number))
        return QString::fromUtf8(text);
    // A number is turned into a date only when it has a style above 0 that is listed as a date
    // style and lies between -1e6 and 3e6. The conversion uses the workbook's date system. With
    // the same value, a cell of style 0 stays a number.
    if (cell.style > 0 && std::size_t(cell.style) < m_context.dateStyles.size() &&
        m_context.dateStyles[std::size_t(cell.style)] && number > -1e6 && number < 3e6)
        return ValueText::fromSerial(number, m_context.date1904);
    return number;
}

const OpenedSheet::Patch *OpenedSheet::findPatch(int row, int column) const
{
    // Binary search on (row, column), which works because setValue keeps the patches sorted.
    const auto found = std::lower_bound(m_patches.begin(), m_patches.end(), std::pair(row, column),
                                        [](const Patch &patch, std::pair<int, int> cell) {
                                            return std::pair(patch.row, patch.column) < cell;
                                        });
    return found != m_patches.end() && found->row == row && found->column == column ? &*found
                                                                                    : nullptr;
}

QByteArray OpenedSheet::cellXml(int row, int column, const QVariant &value, int style) const
{
    // The cell keeps its style.
    const QByteArray c = m_layout.prefix + 'c';
    // Every element name carries the part's namespace prefix from the layout, so the output
    // matches the names the file uses.
    QByteArray xml = '<' + c + " r=\"" + A1::cellName(row, column).toLatin1() + '"';
    // A negative style leaves s= out, as for a cell the file did not have.
    if (style >= 0)
        xml += " s=\"" + QByteArray::number(style) + '"';
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // Empty text falls through to an empty cell element with no type and no value.
        if (text.isEmpty())
            break;
        const QByteArray t = m_layout.prefix + 't';
        // Leading or trailing space needs xml:space="preserve", or readers may drop it: " a" keeps
        // its space.
        const bool preserve = text.front().isSpace() || text.back().isSpace();
        // XmlText::encodeEscapes is applied first, and its UTF-8 is then escaped for element
        // content.
        return xml + " t=\"inlineStr\"><" + m_layout.prefix + "is><" + t +
               (preserve ? " xml:space=\"preserve\">" : ">") +
               escaped(XmlText::encodeEscapes(text).toUtf8(), false) + "</" + t + "></" +
               m_layout.prefix + "is></" + c + '>';
    }
    case QMetaType::Bool:
        return xml + " t=\"b\"><" + m_layout.prefix + "v>" + (value.toBool() ? "1" : "0") + "</" +
               m_layout.prefix + "v></" + c + '>';
    // Integers are written as they are, doubles in shortest round-trip form, and date-times as
    // serial numbers in the workbook's date system.
    case QMetaType::LongLong:
        return xml + "><" + m_layout.prefix + "v>" + QByteArray::number(value.toLongLong()) + "</" +
               m_layout.prefix + "v></" + c + '>';
    case QMetaType::Double:
        return xml + "><" + m_layout.prefix + "v>" + numberText(value.toDouble()) + "</" +
               m_layout.prefix + "v></" + c + '>';
    case QMetaType::QDateTime:
        return xml + "><" + m_layout.prefix + "v>" +
               numberText(ValueText::toSerial(value.toDateTime(), m_context.date1904)) + "</" +
               m_layout.prefix + "v></" + c + '>';
    // Any other type, including invalid, gives an empty cell that keeps only its address and
    // style.
    default:
        break;
    }
    return xml + "/>";
}

void OpenedSheet::setValue(int row, int column, const QVariant &value)
{
    // An invalid value and an empty text are both stored as invalid, so either one clears the
    // cell.
    const bool empty =
        !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    const Patch patch{row, column, valueIndex(empty ? QVariant() : value)};
    const auto key = [](const Patch &p) { return std::pair(p.row, p.column); };
    // When a patch does not sort after the last one, its place is found by binary search: a patch
    // for the same cell is replaced, otherwise the new one is inserted. The list stays sorted with
    // at most one patch per cell.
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
    // Kept so that lastRow and the dimension cover cells written beyond the file's own.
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
    // Only the last 8 values are compared, so a reuse costs at most 8 comparisons. The same status
    // text written on every row keeps pointing at one entry, and an invalid value matches any
    // earlier invalid one.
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

QByteArray OpenedSheet::patchedRow(const QByteArray &rowXml, int row, PatchIterator first,
                                   PatchIterator last) const
{
    // Rebuilds one row with the patches [first, last), all of them in this row and sorted by
    // column. emitBefore writes every remaining patch to the left of a column as a new cell with
    // no style. Cells the file lacked therefore land in column order among the existing cells.
    const QByteArray rowName = m_layout.prefix + "row";
    QByteArray out;
    auto next = first;
    auto emitBefore = [&](int column) {
        for (; next != last && next->column < column; ++next)
            out += cellXml(row, next->column, m_values[std::size_t(next->value)], -1);
    };
    // A row missing from the file becomes a new row element that holds only the patched cells.
    if (rowXml.isEmpty()) {
        out = '<' + rowName + " r=\"" + QByteArray::number(row) + "\">";
        // One past the last column, so every remaining patch is written.
        emitBefore(Office::MaxColumns + 1);
        return out + "</" + rowName + '>';
    }
    if (rowXml.size() > SheetXmlReader::maxRowBytes)
        refuseLargeRow(SheetXmlReader::fromMemory(rowXml), row);
    SheetXmlRow parsed;
    parseRow(rowXml, row, parsed);
    const SheetXmlRow *read = &parsed;
    const auto piece = [&](qint64 begin, qint64 end) {
        return QByteArrayView(rowXml).sliced(qsizetype(begin), qsizetype(end - begin));
    };
    // The start tag as it was, but for its span of columns: a hint, dropped
    // rather than left wrong.
    out = '<' + rowName;
    for (const SheetXmlAttribute &attribute : read->attributes) {
        const QByteArrayView name = read->name(attribute);
        if (!isSpans(name))
            out += ' ' + name.toByteArray() + "=\"" + escaped(read->value(attribute), true) + '"';
    }
    out += '>';
    // Bytes between cells are copied as they are. A patched cell is rebuilt with its old style;
    // every other cell is copied byte for byte.
    qint64 pos = read->startTagEnd;
    for (const SheetXmlCell &cell : read->cells) {
        out += piece(pos, cell.begin);
        emitBefore(cell.column);
        if (next != last && next->column == cell.column) {
            out += cellXml(row, cell.column, m_values[std::size_t(next->value)], cell.style);
            ++next;
        } else {
            out += piece(cell.begin, cell.end);
        }
        pos = cell.end;
    }
    // Whatever follows the last cell, up to the end tag, is kept; patches to the right of every
    // existing cell come after it.
    out += piece(pos, read->endTagBegin);
    emitBefore(Office::MaxColumns + 1);
    return out + "</" + rowName + '>';
}

QByteArray OpenedSheet::dimensionXml() const
{
    // Needs at least one patch. front() holds the lowest row because the patches are sorted, but
    // the lowest column has to be searched for.
    const int firstRow = m_patches.front().row;
    int firstColumn = Office::MaxColumns;
    for (const Patch &patch : m_patches)
        firstColumn = std::min(firstColumn, patch.column);
    CellArea wide{firstRow, firstColumn, m_lastPatchedRow, m_lastPatchedColumn};
    // The patched area is widened to the file's own reference when that parses. A file ref of
    // A1:C10 and a patch at row 12, column 5 give A1:E12.
    if (const auto area = A1::parseArea(QString::fromUtf8(m_layout.dimensionRef))) {
        wide.firstRow = std::min(area->firstRow, wide.firstRow);
        wide.firstColumn = std::min(area->firstColumn, wide.firstColumn);
        wide.lastRow = std::max(area->lastRow, wide.lastRow);
        wide.lastColumn = std::max(area->lastColumn, wide.lastColumn);
    }
    QString ref = A1::cellName(wide.firstRow, wide.firstColumn);
    // A single cell is written as one name, such as B2, not B2:B2.
    if (!wide.isSingleCell())
        ref += u':' + A1::cellName(wide.lastRow, wide.lastColumn);
    return '<' + m_layout.prefix + "dimension ref=\"" + ref.toLatin1() + "\"/>";
}

void OpenedSheet::writeSerialized(const std::function<void(QByteArrayView)> &write) const
{
    // The part is read once from its start: copyTo writes bytes up to a place, skipTo passes over
    // them and take returns them. Places only move forward, so every splice below happens in file
    // order.
    PartCopier part(openPart(), write);
    const SheetXmlLayout &layout = m_layout;
    // The dimension is replaced only when there are patches and it comes before sheetData, which a
    // single forward pass requires.
    if (!m_patches.empty() && layout.dimensionBegin >= 0 &&
        layout.dimensionBegin < layout.sheetDataBegin) {
        part.copyTo(layout.dimensionBegin);
        part.skipTo(layout.dimensionEnd);
        write(dimensionXml());
    }
    const QByteArray sheetData = m_layout.prefix + "sheetData";
    part.copyTo(layout.sheetDataBegin);
    // An empty sheetData is skipped and written here as a start tag; its end tag follows the rows.
    if (layout.emptySheetData) {
        part.skipTo(layout.rowsBegin);
        write(QByteArray('<' + sheetData + '>'));
    } else {
        part.copyTo(layout.rowsBegin);
    }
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
            write(patchedRow({}, patch->row, patch, end));
            patch = end;
        }
    };
    // The file's rows are walked in order. Before each one, any patched rows the file lacks that
    // come before it are inserted. A row with patches is taken and rebuilt; a row without any is
    // left for the next copyTo to copy unchanged.
    for (const RowSpan &span : m_rows) {
        part.copyTo(span.begin);
        writeNewRows(span.number);
        if (patch != m_patches.cend() && patch->row == span.number) {
            const auto end = rowEnd();
            const QByteArray rowXml = part.take(span.end());
            if (rowXml.size() != span.size)
                fail(QStringLiteral("файл изменился, пока его читали"));
            write(patchedRow(rowXml, span.number, patch, end));
            patch = end;
        }
    }
    part.copyTo(layout.rowsEnd);
    // Patched rows beyond the file's last row are written after all of its rows.
    writeNewRows(Office::MaxRows + 1);
    if (layout.emptySheetData)
        write(QByteArray("</" + sheetData + '>'));
    // The part must end where it ended when it was indexed; otherwise it changed during the
    // reading.
    if (!part.endsAt(layout.size))
        fail(QStringLiteral("файл изменился, пока его читали"));
}
