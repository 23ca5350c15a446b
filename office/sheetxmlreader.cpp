/*
 * Drives expat in push mode and suspends it at each row's end, so nextRow hands out one row at a
 * time. nextRow feeds blocks from the Source, or resumes a suspended parse. Handlers forwards
 * expat's callbacks to start, end and text, which track depth to find sheetData, dimension, rows,
 * cells and value text, filling m_row and m_layout with byte offsets. Each callback first calls
 * noteEvent, which notes progress and stops an oversized row. stop keeps a failure and halts the
 * parser; failParse then throws it.
 */
#include "sheetxmlreader.h"

#include "a1address.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "sharedstrings.h"
#include "xmltext.h"

#include <QDir>

#include <expat.h>

#include <charconv>
#include <cstring>
#include <limits>

// Keeps the header's constant in step with Office::MaxColumns.
static_assert(SheetXmlReader::maxColumns == Office::MaxColumns);

using XmlText::localName;

namespace {

// Deeper than any worksheet nests: a part nested further is made to exhaust
// the parser's memory.
constexpr int maxDepth = 64;
// Bytes asked of the source for each expat buffer.
constexpr qsizetype blockSize = 64 * 1024;

XML_Parser parserOf(void *parser)
{
    // The header holds the parser as void *; this turns it back into expat's handle.
    return static_cast<XML_Parser>(parser);
}

bool is(const char *name, const char *local)
{
    return std::strcmp(localName(name), local) == 0;
}

const char *attributeOf(const char **attributes, const char *local)
{
    // Attributes come as name and value pairs ended by a null name; a null array finds nothing.
    for (const char **a = attributes; a && *a; a += 2) {
        if (is(a[0], local))
            return a[1];
    }
    return nullptr;
}

// A whole number; -1 when text is not one.
long long wholeNumber(const char *text)
{
    const char *end = text + std::strlen(text);
    long long value = 0;
    const auto [at, error] = std::from_chars(text, end, value);
    // All of the text must be read: "12" gives 12, but "12a", "" and an out-of-range number give
    // -1. A leading minus reads as a negative number, which styleIndex refuses.
    return error == std::errc() && at == end && text != end ? value : -1;
}

} // namespace

// C callbacks for expat: the user data is the reader, and each forwards to its member.
struct SheetXmlReader::Handlers
{
    static SheetXmlReader *self(void *data) { return static_cast<SheetXmlReader *>(data); }
    static void start(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        self(data)->start(name, attributes);
    }
    static void end(void *data, const XML_Char *name) { self(data)->end(name); }
    static void text(void *data, const XML_Char *text, int length)
    {
        self(data)->text(text, length);
    }
    // CDATA bounds, comments, instructions and the XML declaration carry nothing to keep; they
    // only move m_lastEventEnd.
    static void other(void *data) { self(data)->noteEvent(); }
    static void comment(void *data, const XML_Char *) { other(data); }
    static void instruction(void *data, const XML_Char *, const XML_Char *) { other(data); }
    static void declaration(void *data, const XML_Char *, const XML_Char *, int) { other(data); }
    // A declaration means a file made to attack a reader: refuse it rather
    // than read around it.
    static void doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        // stop halts the parser, so no declaration is read further.
        self(data)->stop(QStringLiteral("в XML есть объявления типа документа или сущностей"));
    }
};

SheetXmlCell::Type SheetXmlReader::cellType(const char *t)
{
    using Type = SheetXmlCell::Type;
    if (!t)
        return Type::Number;
    // Compared exactly; any other value, like none, reads as a number.
    static const std::pair<const char *, Type> types[] = {
        {"s", Type::SharedString}, {"str", Type::FormulaText}, {"inlineStr", Type::InlineString},
        {"b", Type::Boolean},      {"e", Type::Error},         {"d", Type::Date}};
    for (const auto &[name, type] : types) {
        if (std::strcmp(t, name) == 0)
            return type;
    }
    return Type::Number;
}

int SheetXmlReader::styleIndex(const char *s)
{
    const long long number = wholeNumber(s);
    // A negative number, including wholeNumber's -1, or one past int gives -1.
    return number >= 0 && number <= std::numeric_limits<int>::max() ? int(number) : -1;
}

int SheetXmlReader::columnOf(const char *reference)
{
    qsizetype letters = 0;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Counts the leading ASCII letters: "L12" gives "L".
    while (isLetter(reference[letters]))
        ++letters;
    return A1::columnNumber(QString::fromLatin1(reference, letters));
}

SheetXmlReader::Source SheetXmlReader::fromMemory(QByteArrayView data)
{
    // Copies the view, not the bytes, and keeps its own position. For 153 600 bytes read 65 536 at
    // a time it returns 65 536, 65 536, 22 528, then 0.
    return [data, at = qsizetype(0)](char *buffer, qsizetype capacity) mutable {
        const qsizetype n = std::min(capacity, data.size() - at);
        std::memcpy(buffer, data.data() + at, std::size_t(n));
        at += n;
        return n;
    };
}

void SheetXmlReader::ParserDeleter::operator()(void *parser) const
{
    XML_ParserFree(parserOf(parser));
}

SheetXmlReader::SheetXmlReader(const QString &filePath, Input input, Source source)
    : m_filePath(filePath)
    , m_input(input)
    , m_source(std::move(source))
    , m_parser(XML_ParserCreate("UTF-8"))
    , m_rowDepth(input == Input::OneRow ? 1 : 3)
{
    const XML_Parser parser = parserOf(m_parser.get());
    // fail throws, so no handler is set on a parser that was not made.
    if (!parser)
        fail(m_filePath, QStringLiteral("нет памяти для чтения листа"));
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Handlers::start, &Handlers::end);
    XML_SetCharacterDataHandler(parser, &Handlers::text);
    XML_SetCommentHandler(parser, &Handlers::comment);
    XML_SetProcessingInstructionHandler(parser, &Handlers::instruction);
    // CDATA bounds are only noted; their contents reach text() like any other text.
    XML_SetCdataSectionHandler(parser, &Handlers::other, &Handlers::other);
    XML_SetXmlDeclHandler(parser, &Handlers::declaration);
    XML_SetStartDoctypeDeclHandler(parser, &Handlers::doctype);
}

SheetXmlReader::~SheetXmlReader() = default;

void SheetXmlReader::fail(const QString &filePath, const QString &why)
{
    throw OfficeError(
        QStringLiteral("Книга \"%1\" не читается: %2").arg(QDir::toNativeSeparators(filePath), why),
        filePath);
}

QString SheetXmlReader::longCellText(int row, int column)
{
    return QStringLiteral("в ячейке %1 больше %2 знаков, а столько в ячейке быть не может")
        .arg(A1::cellName(row, column))
        .arg(SharedStrings::maxCellLength);
}

SheetXmlRow *SheetXmlReader::nextRow(bool withCells)
{
    const XML_Parser parser = parserOf(m_parser.get());
    m_withCells = withCells;
    for (;;) {
        if (m_finished)
            return nullptr;
        XML_Status status;
        if (m_suspended) {
            m_suspended = false;
            status = XML_ResumeParser(parser);
        } else {
            // The source fills expat's own buffer, so no block is copied.
            void *buffer = XML_GetBuffer(parser, int(blockSize));
            if (!buffer)
                fail(m_filePath, QStringLiteral("нет памяти для чтения листа"));
            const qsizetype got = m_source(static_cast<char *>(buffer), blockSize);
            // A source that returns 0 ends the input; expat is told this buffer is final.
            m_atEnd = got == 0;
            m_fed += got;
            status = XML_ParseBuffer(parser, int(got), m_atEnd);
        }
        if (status == XML_STATUS_ERROR)
            failParse();
        // Only end() suspends the parser, at a row's end; the rest of the block waits in expat for
        // the next call.
        if (status == XML_STATUS_SUSPENDED) {
            m_suspended = true;
            return &m_row;
        }
        // The whole input has been parsed with no suspension pending: no rows remain.
        if (m_atEnd) {
            m_finished = true;
            finish();
            return nullptr;
        }
        // Only a tag, comment or instruction is held whole until it ends:
        // one that big is no part of a sheet, and would take memory without
        // end.
        if (m_fed - m_lastEventEnd > maxRowBytes)
            fail(m_filePath,
                 QStringLiteral("элемент XML листа занимает больше %1 МБ").arg(maxRowBytes >> 20));
    }
}

void SheetXmlReader::finish()
{
    m_layout.size = m_fed;
    // A part with no sheetData anywhere fails once it is read to its end.
    if (m_input == Input::WholePart && m_layout.sheetDataBegin < 0)
        fail(m_filePath, QStringLiteral("в листе нет данных ячеек"));
}

void SheetXmlReader::failParse()
{
    const XML_Parser parser = parserOf(m_parser.get());
    // A reason kept by stop comes first, because expat reports such a halt only as an abort.
    if (!m_failure.isEmpty())
        fail(m_filePath, m_failure);
    fail(m_filePath, QStringLiteral("ошибка XML (%1, строка %2)")
                         .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                         .arg(XML_GetCurrentLineNumber(parser)));
}

void SheetXmlReader::stop(const QString &why)
{
    // Only the first reason is kept.
    if (!m_failure.isEmpty())
        return;
    m_failure = why;
    // Not resumable: the parse returns an error and nextRow throws through failParse.
    XML_StopParser(parserOf(m_parser.get()), XML_FALSE);
}

qint64 SheetXmlReader::position() const
{
    return qint64(XML_GetCurrentByteIndex(parserOf(m_parser.get())));
}

qint64 SheetXmlReader::eventEnd() const
{
    // The event's start plus its byte count: the end of the tag or text just reported.
    return position() + XML_GetCurrentByteCount(parserOf(m_parser.get()));
}

void SheetXmlReader::noteEvent()
{
    m_lastEventEnd = eventEnd();
    // Only a row read with its cells is held whole, so only then is its size checked.
    if (!m_inRow || !m_withCells || m_lastEventEnd - m_row.begin <= maxRowBytes)
        return;
    // A row is read whole: one that large is refused, naming the cell that
    // makes it so when there is one.
    for (const SheetXmlCell &cell : m_row.cells) {
        if (cell.tooLong)
            return stop(longCellText(m_row.number, cell.column));
    }
    stop(QStringLiteral("строка %1 занимает в файле больше %2 МБ")
             .arg(m_row.number)
             .arg(maxRowBytes >> 20));
}

void SheetXmlReader::start(const char *name, const char **attributes)
{
    noteEvent();
    // After a failure the remaining events are ignored.
    if (!m_failure.isEmpty())
        return;
    if (++m_depth > maxDepth)
        return stop(QStringLiteral("ошибка XML (вложенность глубже %1 уровней)").arg(maxDepth));
    // The root must be <row> for a row alone, or <worksheet> in a part; for "x:worksheet" the
    // prefix kept is "x:".
    if (m_depth == 1) {
        if (m_input == Input::OneRow) {
            if (!is(name, "row"))
                stop(QStringLiteral("ошибка XML (в строке листа нет элемента строки)"));
        } else {
            const char *local = localName(name);
            m_layout.prefix = QByteArray(name, local - name);
            if (std::strcmp(local, "worksheet") != 0)
                stop(QStringLiteral("первый лист не является листом с ячейками"));
        }
    }
    if (m_input == Input::WholePart && m_depth == 2) {
        // Only the first sheetData and dimension count; begin is at the tag's "<" and rowsBegin
        // after its start tag.
        if (is(name, "sheetData") && m_layout.sheetDataBegin < 0) {
            m_layout.sheetDataBegin = position();
            m_layout.rowsBegin = eventEnd();
            m_inSheetData = true;
        } else if (is(name, "dimension") && m_layout.dimensionBegin < 0) {
            m_inDimension = true;
            m_layout.dimensionBegin = position();
            m_layout.dimensionEnd = eventEnd();
            m_layout.dimensionRef = attributeOf(attributes, "ref");
        }
        // Nothing else at depth 2 in a part is read.
        return;
    }
    // In a part, rows count only inside sheetData.
    if (m_depth == m_rowDepth && (m_inSheetData || m_input == Input::OneRow) && is(name, "row"))
        return startRow(attributes);
    // Without withCells nothing inside the row is read.
    if (!m_inRow || !m_withCells)
        return;
    if (m_depth == m_rowDepth + 1 && is(name, "c"))
        return startCell(attributes);
    if (!m_inCell)
        return;
    SheetXmlCell &cell = m_row.cells.back();
    // A cell's own children: <v>, <f> or <is>.
    if (m_depth == m_rowDepth + 2) {
        // An inline string's text is in <is>, any other cell's in <v>.
        const bool inlineString = cell.type == SheetXmlCell::Type::InlineString;
        if (!inlineString && is(name, "v")) {
            cell.hasValue = true;
            m_textDepth = m_depth;
        } else if (is(name, "f")) {
            cell.hasFormula = true;
        } else if (inlineString && is(name, "is")) {
            cell.hasValue = true;
            m_inlineDepth = m_depth;
        }
    } else if (m_inlineDepth && !m_phoneticDepth && !m_textDepth) {
        if (is(name, "rPh"))
            m_phoneticDepth = m_depth;
        else if (is(name, "t"))
            m_textDepth = m_depth;
    }
}

void SheetXmlReader::startRow(const char **attributes)
{
    m_inRow = true;
    m_row.begin = position();
    // All end at the start tag's end until end() sees a row not written "<row/>".
    m_row.startTagEnd = m_row.endTagBegin = m_row.end = eventEnd();
    m_row.cells.clear();
    m_row.attributes.clear();
    m_row.texts.resize(0);
    m_previousColumn = 0;
    // A row without "r" follows the previous one.
    long long number = m_previousRow + 1;
    if (const char *r = attributeOf(attributes, "r"))
        number = wholeNumber(r);
    // A bad "r" reads as -1 and fails here.
    if (number < 1 || number > Office::MaxRows)
        return stop(QStringLiteral("номер строки \"%1\" вне листа")
                        .arg(QString::fromUtf8(attributeOf(attributes, "r"))));
    // Row numbers must rise strictly; a duplicate fails too.
    if (number <= m_previousRow)
        return stop(QStringLiteral("строки листа идут не по порядку (строка %1)").arg(number));
    m_previousRow = int(number);
    m_row.number = int(number);
    if (!m_withCells)
        return;
    const auto keep = [this](const char *text) {
        const qint32 at = qint32(m_row.texts.size());
        const qint32 size = qint32(std::strlen(text));
        m_row.texts.append(text, size);
        return std::pair(at, size);
    };
    for (const char **a = attributes; a && *a; a += 2) {
        const auto [name, nameSize] = keep(a[0]);
        const auto [value, valueSize] = keep(a[1]);
        m_row.attributes.push_back(SheetXmlAttribute{name, nameSize, value, valueSize});
    }
}

void SheetXmlReader::startCell(const char **attributes)
{
    SheetXmlCell cell;
    cell.begin = position();
    cell.end = eventEnd();
    // A cell ends at its start tag until end() sees its end tag.
    cell.type = cellType(attributeOf(attributes, "t"));
    if (const char *style = attributeOf(attributes, "s"))
        cell.style = styleIndex(style);
    cell.textBegin = qint32(m_row.texts.size());
    const char *r = attributeOf(attributes, "r");
    // Without "r", the column after the previous cell's.
    cell.column = r ? columnOf(r) : m_previousColumn + 1;
    if (cell.column < 1 || cell.column > maxColumns)
        return stop(QStringLiteral("недопустимая ссылка на ячейку \"%1\"")
                        .arg(QString::fromUtf8(r ? r : "")));
    m_previousColumn = cell.column;
    m_row.cells.push_back(std::move(cell));
    m_inCell = true;
}

void SheetXmlReader::end(const char *name)
{
    Q_UNUSED(name)
    noteEvent();
    if (!m_failure.isEmpty())
        return;
    // A tag written "<x/>" gives an end event with no bytes of its own, so the offsets set at its
    // start stand.
    const bool emptyElement = XML_GetCurrentByteCount(parserOf(m_parser.get())) == 0;
    const int depth = m_depth--;
    // The inner depths are checked first, so closing a <v> or <t> never reads as the cell's end.
    if (depth == m_textDepth) {
        m_textDepth = 0;
    } else if (depth == m_phoneticDepth) {
        m_phoneticDepth = 0;
    } else if (depth == m_inlineDepth) {
        m_inlineDepth = 0;
    } else if (m_inCell && depth == m_rowDepth + 1) {
        if (!emptyElement)
            m_row.cells.back().end = eventEnd();
        m_inCell = false;
    } else if (m_inRow && depth == m_rowDepth) {
        if (!emptyElement) {
            m_row.endTagBegin = position();
            m_row.end = eventEnd();
        }
        m_inRow = false;
        // Resumable: nextRow sees the suspension and returns the row just ended.
        XML_StopParser(parserOf(m_parser.get()), XML_TRUE);
    } else if (m_input == Input::WholePart && depth == 2) {
        if (m_inSheetData) {
            m_inSheetData = false;
            m_layout.emptySheetData = emptyElement;
            // rowsEnd is at "</sheetData>", or rowsBegin when it is written empty.
            m_layout.rowsEnd = emptyElement ? m_layout.rowsBegin : position();
        } else if (m_inDimension) {
            m_inDimension = false;
            if (!emptyElement)
                m_layout.dimensionEnd = eventEnd();
        }
    }
}

void SheetXmlReader::text(const char *data, int length)
{
    noteEvent();
    // Only the text of the kept <v> or <t> within a cell counts; expat may deliver it in several
    // pieces, each appended.
    if (!m_textDepth || !m_inCell || !m_failure.isEmpty())
        return;
    SheetXmlCell &cell = m_row.cells.back();
    if (cell.tooLong)
        return;
    // The same limit as SheetRowParser's: past maxCellBytes the cell's text is dropped and tooLong
    // set, and later pieces are skipped.
    if (cell.textSize + qint64(length) > maxCellBytes) {
        cell.tooLong = true;
        m_row.texts.resize(cell.textBegin);
        cell.textSize = 0;
        return;
    }
    m_row.texts.append(data, length);
    cell.textSize += length;
}
