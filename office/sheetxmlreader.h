#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A cell of a row as its part writes it. Its texts are kept in the row's
// buffer (SheetXmlRow::texts), so that reading a row takes no allocation of
// its own per cell.
struct SheetXmlCell
{
    // The "t" attribute: what the value is. Anything else reads as a number.
    enum class Type : quint8 {
        Number,
        SharedString,
        FormulaText,
        InlineString,
        Boolean,
        Error,
        Date
    };

    int column = 0;
    Type type = Type::Number;
    int style = -1; // the "s" attribute; -1 when there is none (or it is no number)
    // The text of <v>, or of an inline string (<is>) without its phonetic
    // hints; the spreadsheet's own "_xHHHH_" escapes are left as they are.
    qint32 textBegin = 0;
    qint32 textSize = 0;
    bool hasValue = false; // there is a <v> (an <is> for an inline string)
    bool hasFormula = false;
    bool tooLong = false; // its text is longer than any cell's can be; not kept
    qint64 begin = 0;     // "<c" in the input
    qint64 end = 0;       // after the cell's end
};

// An attribute of a row's start tag, its name and value (decoded) in the
// row's buffer.
struct SheetXmlAttribute
{
    qint32 name = 0;
    qint32 nameSize = 0;
    qint32 value = 0;
    qint32 valueSize = 0;
};

struct SheetXmlRow
{
    int number = 0;
    qint64 begin = 0;       // "<row" in the input
    qint64 startTagEnd = 0; // after the row's start tag
    qint64 endTagBegin = 0; // "</row>"; startTagEnd when the row is written "<row/>"
    qint64 end = 0;         // after "</row>"; startTagEnd when the row is written "<row/>"
    std::vector<SheetXmlAttribute> attributes; // of the start tag
    std::vector<SheetXmlCell> cells;           // in the order written
    QByteArray texts;

    QByteArrayView text(const SheetXmlCell &cell) const
    {
        return QByteArrayView(texts).sliced(cell.textBegin, cell.textSize);
    }
    QByteArrayView name(const SheetXmlAttribute &a) const
    {
        return QByteArrayView(texts).sliced(a.name, a.nameSize);
    }
    QByteArrayView value(const SheetXmlAttribute &a) const
    {
        return QByteArrayView(texts).sliced(a.value, a.valueSize);
    }
};

// Where the parts of a sheet lie in its part, learnt while it is read.
struct SheetXmlLayout
{
    QByteArray prefix;          // "x:" when the part writes its elements with a prefix
    qint64 dimensionBegin = -1; // "<dimension", -1 when there is none
    qint64 dimensionEnd = -1;
    QByteArray dimensionRef;
    qint64 sheetDataBegin = -1;  // "<sheetData"
    qint64 rowsBegin = -1;       // after "<sheetData...>"
    qint64 rowsEnd = -1;         // at "</sheetData>"
    bool emptySheetData = false; // written "<sheetData/>"
    qint64 size = 0;             // of the whole input, once read to its end
};

// Reads a worksheet part, or one row of it, with a conforming XML parser,
// handing over one row at a time: comments, CDATA sections and processing
// instructions are read as XML reads them, and nothing but the row being
// read is held. Document type and entity declarations are refused, as are a
// row of more than maxRowBytes when its cells are read. Every failure is an
// OfficeError naming the workbook.
class SheetXmlReader
{
public:
    enum class Input { WholePart, OneRow };
    // Fills buffer with up to capacity bytes of the input; 0 at its end.
    using Source = std::function<qsizetype(char *buffer, qsizetype capacity)>;

    // data from its start, a block at a time; data must outlive the source.
    static Source fromMemory(QByteArrayView data);

    static constexpr qint64 maxRowBytes = 16 * 1024 * 1024;
    // More than this in the file cannot hold at most 32 767 characters, even
    // written as seven-byte escapes.
    static constexpr qint64 maxCellBytes = 7 * 32767 + 4096;

    // filePath names the workbook in errors.
    SheetXmlReader(const QString &filePath, Input input, Source source);
    ~SheetXmlReader();
    SheetXmlReader(const SheetXmlReader &) = delete;
    SheetXmlReader &operator=(const SheetXmlReader &) = delete;

    // The next row, or nullptr after the last; valid until the next call.
    // Without withCells only its place, number and start tag are read.
    // The row's contents may be moved away.
    SheetXmlRow *nextRow(bool withCells);
    // Complete once nextRow() has returned nullptr.
    const SheetXmlLayout &layout() const { return m_layout; }

    [[noreturn]] static void fail(const QString &filePath, const QString &why);
    // What a cell's "t" attribute (nullptr when none) says it holds.
    static SheetXmlCell::Type cellType(const char *t);
    // A cell's "s" attribute as a number; -1 when it is none.
    static int styleIndex(const char *s);
    // The column of a cell reference such as "L12"; 0 when it is not one.
    static int columnOf(const char *reference);
    static constexpr int maxColumns = 16384;
    static QString longCellText(int row, int column);

private:
    struct Handlers;

    void start(const char *name, const char **attributes);
    void end(const char *name);
    void text(const char *data, int length);
    void startRow(const char **attributes);
    void startCell(const char **attributes);
    void stop(const QString &why);
    // Notes how far the parser has come, and stops it at a row grown past
    // what a row may take.
    void noteEvent();
    [[noreturn]] void failParse();
    void finish();
    qint64 position() const;
    qint64 eventEnd() const;

    QString m_filePath;
    Input m_input;
    Source m_source;
    bool m_withCells = false;
    struct ParserDeleter
    {
        void operator()(void *parser) const;
    };
    std::unique_ptr<void, ParserDeleter> m_parser;
    std::vector<char> m_block;
    bool m_finished = false;
    bool m_suspended = false;
    bool m_atEnd = false;
    qint64 m_fed = 0;
    qint64 m_lastEventEnd = 0;
    QString m_failure;

    SheetXmlLayout m_layout;
    SheetXmlRow m_row;
    int m_depth = 0;
    int m_rowDepth; // where rows are: 3 in a part, 1 for a row alone
    bool m_inSheetData = false;
    bool m_inDimension = false;
    bool m_inRow = false;
    int m_previousRow = 0;
    int m_previousColumn = 0;
    // Within the cell being read: where its text goes.
    bool m_inCell = false;
    int m_textDepth = 0;     // of the <v> or <t> whose text is kept
    int m_inlineDepth = 0;   // of an <is>
    int m_phoneticDepth = 0; // of an <rPh> within it
};
