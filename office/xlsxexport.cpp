/*
 * Writes a NewSheet to an .xlsx through libxlsxwriter in constant-memory mode, where rows must go
 * out in ascending order and leave memory once written. XlsxWriter forwards to the private Writer.
 * The first writeRows or finish opens the library's workbook, its only worksheet and the column
 * widths and formats. writeRows then sends each row's height, cells and one-row merges through a
 * SheetCalls object. finish ends those calls, adds the page set-up and closes the workbook into
 * the file. Library formats and text layouts are built once per combination of column style and
 * cell style, and are then cached. Every library error becomes an OfficeError naming the shown
 * path.
 */
#include "xlsxexport.h"

#include "cellformat.h"
#include "fastzip.h"
#include "newsheet.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "sheetcalls.h"
#include "valuetext.h"
#include "wrappedtext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <tuple>

namespace {

// The library refuses a header or footer margin of 0; this is the least it
// writes as given (inches).
constexpr double leastHeaderMargin = 0.01;
constexpr int paperA4 = 9;
constexpr std::uint8_t textFormatIndex = 49; // the built-in "@"

enum class DateKind { None, Date, DateTime };

// Maps the sheet's line-style codes to library border styles; any code not listed gives no border
// at all.
std::uint8_t borderStyle(int lineStyle)
{
    switch (lineStyle) {
    case Office::LineStyleContinuous:
        return LXW_BORDER_THIN;
    case -4115:
        return LXW_BORDER_DASHED;
    case -4118:
        return LXW_BORDER_DOTTED;
    case -4119:
        return LXW_BORDER_DOUBLE;
    case 4:
        return LXW_BORDER_DASH_DOT;
    case 5:
        return LXW_BORDER_DASH_DOT_DOT;
    default:
        return LXW_BORDER_NONE;
    }
}

} // namespace

class XlsxWriter::Writer
{
public:
    Writer(const NewSheet &sheet, const QString &filePath, const QString &shownPath)
        : m_sheet(sheet)
        , m_path(filePath)
        , m_shown(QDir::toNativeSeparators(shownPath))
    {
    }

    // m_calls goes first because it works on m_worksheet, which lxw_workbook_free releases. After
    // finish has closed the workbook, m_workbook is null and nothing more is freed here.
    ~Writer()
    {
        // Not finished: the library lets go of its rows without writing a
        // file. Its freeing leaves the sheet's row file open, a deleted file
        // that would keep its disk space until the program ends: closed here.
        m_calls.reset();
        if (m_workbook) {
            if (m_worksheet && m_worksheet->optimize_tmpfile) {
                std::fclose(m_worksheet->optimize_tmpfile);
                m_worksheet->optimize_tmpfile = nullptr;
            }
            lxw_workbook_free(m_workbook);
        }
    }

    // Rows must come in ascending order across calls, each call starting after the last row
    // written before, as constant-memory mode requires.
    void writeRows(int firstRow, int lastRow)
    {
        open();
        // Merges of several rows need the library's ordinary mode; a report
        // merges within one row, written right after that row's cells.
        std::multimap<int, CellArea> mergesByRow;
        // The check runs over every merge of the sheet, not only those in firstRow..lastRow, so a
        // single merge spanning rows makes every call fail.
        for (const CellArea &area : m_sheet.merges()) {
            if (area.firstRow != area.lastRow)
                fail(QStringLiteral("объединение ячеек нескольких строк не поддерживается"));
            if (area.firstRow >= firstRow && area.firstRow <= lastRow)
                mergesByRow.emplace(area.firstRow, area);
        }
        std::vector<CellArea> rowMerges;
        for (int row = firstRow; row <= lastRow; ++row) {
            const std::vector<NewSheet::Cell> &cells = m_sheet.row(row);
            const auto [first, last] = mergesByRow.equal_range(row);
            rowMerges.clear();
            for (auto it = first; it != last; ++it)
                rowMerges.push_back(it->second);
            // The library keeps one row open: its height goes before its cells.
            const double height = fittingHeight(cells, rowMerges);
            if (height > 0)
                m_calls->setRow(lxw_row_t(row - 1), height);
            for (int column = 1; column <= int(cells.size()); ++column)
                writeCell(row, column, cells[std::size_t(column - 1)]);
            for (const CellArea &area : rowMerges)
                writeMerge(area);
        }
        // The library's thread writes these while the caller goes on.
        m_calls->flush();
        check(m_calls->error());
    }

    // Also works with no writeRows before it: open() then makes a workbook with columns and no
    // rows.
    void finish()
    {
        open();
        check(m_calls->finish());
        writePageSetup();
        lxw_workbook *workbook = m_workbook;
        // m_workbook is cleared before workbook_close, which frees the workbook whatever its
        // result, so the destructor cannot free it a second time. A later open() then fails
        // because m_closed stays set.
        m_workbook = nullptr;
        const FastZipScope fastZip;
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(error)));
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw OfficeError(QStringLiteral("Не удалось записать книгу \"%1\": %2").arg(m_shown, why),
                          m_shown);
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(error)));
    }

    // The library's workbook, its sheet and the columns, before the first row.
    void open()
    {
        if (m_workbook)
            return;
        if (m_closed)
            fail(QStringLiteral("книга уже записана"));
        // Set before the library is called, so a workbook that failed to open is not tried again:
        // a second call reports that the book was already written.
        m_closed = true;
        const QByteArray path = QFile::encodeName(m_path);
        // The library's row files go beside the result, not into a small /tmp.
        const QByteArray tmpdir = QFile::encodeName(QFileInfo(m_path).absolutePath());
        // Constant memory keeps only the current row in the library and spools the rest to row
        // files in tmpdir. The options are zero-initialised so every field not set here keeps the
        // library's default.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmpdir.constData());
        options.use_zip64 = LXW_FALSE;
        m_workbook = workbook_new_opt(path.constData(), &options);
        if (!m_workbook)
            fail(QStringLiteral("не удалось создать книгу"));
        const QByteArray name = m_sheet.name().toUtf8();
        m_worksheet = workbook_add_worksheet(m_workbook, name.constData());
        if (!m_worksheet)
            fail(QStringLiteral("недопустимое имя листа \"%1\"").arg(m_sheet.name()));
        // Columns are set before the calls object exists, and so before any row is written.
        writeColumns();
        m_calls = std::make_unique<SheetCalls>(m_worksheet);
    }

    // One library format per distinct combination of column style, cell
    // style and date kind: a cell written with a format of its own loses the
    // column's, so the column's is folded in here.
    lxw_format *formatFor(std::uint32_t columnStyle, std::uint32_t cellStyle, DateKind date)
    {
        // Two cache levels: the pair found last, then the map. Pointers into a std::map stay valid
        // when more entries are inserted, so m_lastFormat never dangles.
        const auto key = std::make_tuple(columnStyle, cellStyle, date);
        // Row after row, the cells of a column mostly share their format.
        if (m_lastFormat && m_lastFormat->first == key)
            return m_lastFormat->second;
        const auto found = m_formats.find(key);
        if (found != m_formats.end()) {
            m_lastFormat = &*found;
            return found->second;
        }
        CellStyle style = m_sheet.style(columnStyle).overlaidWith(m_sheet.style(cellStyle));
        // The date formats below apply only when neither style gives a number format, so a format
        // set by the caller wins for dates too.
        if (date != DateKind::None && !style.numberFormat)
            style.numberFormat = date == DateKind::Date ? QStringLiteral("dd.mm.yyyy")
                                                        : QStringLiteral("dd.mm.yyyy hh:mm:ss");
        // A null format means the library's default. It is cached like any other format, so an
        // unstyled cell is looked up only once.
        lxw_format *format = style.isEmpty() ? nullptr : makeFormat(style);
        // Its index now, on this thread: the cells are written on another.
        if (format)
            lxw_format_get_xf_index(format);
        m_formats.emplace(key, format);
        return format;
    }

    lxw_format *makeFormat(const CellStyle &style)
    {
        lxw_format *format = workbook_add_format(m_workbook);
        // ColorIndexNone is treated like no colour, so no solid fill is added.
        if (style.colorIndex && *style.colorIndex != Office::ColorIndexNone) {
            // The RGB itself: an indexed colour reads differently in today's programs.
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, lxw_color_t(paletteColor(*style.colorIndex)));
        }
        if (style.bold && *style.bold)
            format_set_bold(format);
        if (style.fontSize)
            format_set_font_size(format, *style.fontSize);
        if (style.borderLineStyle)
            format_set_border(format, borderStyle(*style.borderLineStyle));
        // Horizontal and vertical alignment both go through format_set_align; the library keeps
        // the two apart, so the second call does not undo the first.
        if (style.horizontalAlignment) {
            switch (*style.horizontalAlignment) {
            case Office::AlignLeft:
                format_set_align(format, LXW_ALIGN_LEFT);
                break;
            case Office::AlignCenter:
                format_set_align(format, LXW_ALIGN_CENTER);
                break;
            case Office::AlignRight:
                format_set_align(format, LXW_ALIGN_RIGHT);
                break;
            default:
                break;
            }
        }
        if (style.verticalAlignment) {
            switch (*style.verticalAlignment) {
            case Office::AlignTop:
                format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
                break;
            case Office::AlignCenter:
                format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
                break;
            case Office::AlignBottom:
                format_set_align(format, LXW_ALIGN_VERTICAL_BOTTOM);
                break;
            default:
                break;
            }
        }
        const bool sideAligned =
            style.horizontalAlignment && (*style.horizontalAlignment == Office::AlignLeft ||
                                          *style.horizontalAlignment == Office::AlignRight);
        // The library would left-align an indented cell of any other alignment.
        if (style.indentLevel && *style.indentLevel > 0 && sideAligned)
            format_set_indent(format, std::uint8_t(std::min(*style.indentLevel, 250)));
        if (style.wrapText && *style.wrapText)
            format_set_text_wrap(format);
        // "@" maps to the built-in text format by its index. Any other format except "General" (in
        // any case) is given as text, its UTF-8 bytes kept in m_keep, whose list elements never
        // move. "General" sets nothing, which is already the default.
        if (style.numberFormat) {
            if (*style.numberFormat == QLatin1String("@"))
                format_set_num_format_index(format, textFormatIndex);
            else if (style.numberFormat->compare(QLatin1String("General"), Qt::CaseInsensitive))
                format_set_num_format(format, m_keep.emplace_back(style.numberFormat->toUtf8()));
        }
        return format;
    }

    // A column with neither a style nor a width is left alone. One with only a style still needs a
    // width, so it gets the library default.
    void writeColumns()
    {
        for (int column = 1; column <= m_sheet.columnCount(); ++column) {
            const NewSheet::Column &info = m_sheet.column(column);
            if (info.style == 0 && info.width < 0)
                continue;
            const double width = info.width < 0 ? LXW_DEF_COL_WIDTH : info.width;
            check(worksheet_set_column(m_worksheet, lxw_col_t(column - 1), lxw_col_t(column - 1),
                                       width, formatFor(info.style, 0, DateKind::None)));
        }
    }

    // Paper is always A4. Margins are in points and become inches by dividing by 72: a 36-point
    // left margin gives 0.5.
    void writePageSetup()
    {
        const PageSetup &page = m_sheet.page();
        worksheet_set_paper(m_worksheet, paperA4);
        if (page.orientation() == Office::Landscape)
            worksheet_set_landscape(m_worksheet);
        else
            worksheet_set_portrait(m_worksheet);
        worksheet_set_margins(m_worksheet, page.leftMargin() / 72.0, page.rightMargin() / 72.0,
                              page.topMargin() / 72.0, page.bottomMargin() / 72.0);
        lxw_header_footer_options header{};
        // A header or footer margin of 0 points would be rejected, so it is raised to 0.01 inch.
        // The empty header and footer strings carry only these margins.
        header.margin = std::max(page.headerMargin() / 72.0, leastHeaderMargin);
        check(worksheet_set_header_opt(m_worksheet, "", &header));
        lxw_header_footer_options footer{};
        footer.margin = std::max(page.footerMargin() / 72.0, leastHeaderMargin);
        check(worksheet_set_footer_opt(m_worksheet, "", &footer));
        if (page.centerHorizontally())
            worksheet_center_horizontally(m_worksheet);
        // A zoom of 0 means fit to pages; any non-zero zoom leaves the library's scaling
        // untouched.
        if (!page.zoom())
            worksheet_fit_to_pages(m_worksheet, std::uint16_t(page.fitToPagesWide()),
                                   std::uint16_t(page.fitToPagesTall()));
        // Title rows are repeated only when firstTitleRow is positive, and both ends are made
        // 0-based.
        if (page.firstTitleRow() > 0)
            check(worksheet_repeat_rows(m_worksheet, lxw_row_t(page.firstTitleRow() - 1),
                                        lxw_row_t(page.lastTitleRow() - 1)));
    }

    // What sizing a cell's text needs of its format.
    struct TextLayout
    {
        bool wrap = false;
        double fontSize = WrappedText::defaultFontSize;
        int indent = 0; // only where the written format keeps it
    };

    // Cached the same way as formatFor, but keyed without the date kind, since dates never affect
    // wrapping. The indent is kept only for left or right alignment, clamped to 0..250, exactly as
    // makeFormat writes it.
    const TextLayout &layoutFor(std::uint32_t columnStyle, std::uint32_t cellStyle)
    {
        const auto key = std::make_pair(columnStyle, cellStyle);
        if (m_lastLayout && m_lastLayout->first == key)
            return m_lastLayout->second;
        const auto found = m_layouts.find(key);
        if (found != m_layouts.end()) {
            m_lastLayout = &*found;
            return found->second;
        }
        const CellStyle style = m_sheet.style(columnStyle).overlaidWith(m_sheet.style(cellStyle));
        TextLayout layout;
        layout.wrap = style.wrapText.value_or(false);
        if (style.fontSize && *style.fontSize > 0)
            layout.fontSize = *style.fontSize;
        const bool sideAligned =
            style.horizontalAlignment && (*style.horizontalAlignment == Office::AlignLeft ||
                                          *style.horizontalAlignment == Office::AlignRight);
        if (sideAligned)
            layout.indent = std::clamp(style.indentLevel.value_or(0), 0, 250);
        return m_layouts.emplace(key, layout).first->second;
    }

    // A column beyond those the sheet describes, or one with a negative width, counts at the
    // library's default width.
    double columnWidth(int column) const
    {
        const double width = column <= m_sheet.columnCount() ? m_sheet.column(column).width : -1.0;
        return width < 0 ? LXW_DEF_COL_WIDTH : width;
    }

    // The height a row needs to show all of its wrapped text, or 0 when every
    // text fits on one line and the default height will do. Once a row grows,
    // text it does not wrap still counts as one line of its own size, so a
    // large font beside a wrapped cell is not clipped.
    double fittingHeight(const std::vector<NewSheet::Cell> &cells,
                         const std::vector<CellArea> &merges)
    {
        double height = 0;
        bool wraps = false;
        for (int column = 1; column <= int(cells.size()); ++column) {
            const QVariant &value = cells[std::size_t(column - 1)].value;
            if (value.typeId() != QMetaType::QString)
                continue;
            double width = columnWidth(column);
            bool hidden = false;
            // The first cell of a merge measures against the summed widths of every column it
            // covers. The other cells of the merge are skipped, as their text is not shown.
            for (const CellArea &area : merges) {
                if (column == area.firstColumn) {
                    for (int other = column + 1; other <= area.lastColumn; ++other)
                        width += columnWidth(other);
                } else if (column > area.firstColumn && column <= area.lastColumn) {
                    hidden = true;
                }
            }
            if (hidden)
                continue;
            const QString &text = *static_cast<const QString *>(value.constData());
            if (text.isEmpty())
                continue;
            const TextLayout &layout =
                layoutFor(columnStyle(column), cells[std::size_t(column - 1)].style);
            int lines = 1;
            if (layout.wrap) {
                // An indent level takes about a character's width off the line.
                lines = WrappedText::lineCount(text, width - layout.indent, layout.fontSize);
                wraps = wraps || lines > 1;
            }
            height = std::max(height, lines * WrappedText::lineHeight(layout.fontSize));
        }
        return wraps ? height : 0;
    }

    std::uint32_t columnStyle(int column) const
    {
        return column <= m_sheet.columnCount() ? m_sheet.column(column).style : 0;
    }

    // Row and column arrive 1-based and are made 0-based for the library.
    void writeCell(int row, int column, const NewSheet::Cell &cell)
    {
        const lxw_row_t r = lxw_row_t(row - 1);
        const lxw_col_t c = lxw_col_t(column - 1);
        const QVariant &value = cell.value;
        const std::uint32_t colStyle = columnStyle(column);
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            // An empty cell with no style of its own writes nothing, so the column's format still
            // applies to it.
            if (cell.style != 0)
                m_calls->writeBlank(r, c, formatFor(colStyle, cell.style, DateKind::None));
            return;
        case QMetaType::QString: {
            lxw_format *format = formatFor(colStyle, cell.style, DateKind::None);
            const QString &text = *static_cast<const QString *>(value.constData());
            // An empty text is written as a blank only when there is a format to show, otherwise
            // as nothing at all.
            if (text.isEmpty()) {
                if (format)
                    m_calls->writeBlank(r, c, format);
                return;
            }
            if (text.size() > 32767)
                fail(QStringLiteral("текст ячейки %1 длиннее 32767 знаков")
                         .arg(cellName(row, column)));
            m_calls->writeString(r, c, text, format);
            return;
        }
        case QMetaType::Bool:
            m_calls->writeBoolean(r, c, value.toBool(),
                                  formatFor(colStyle, cell.style, DateKind::None));
            return;
        // A time of exactly midnight is treated as a plain date and gets dd.mm.yyyy; any other
        // time gets the date-and-time format.
        case QMetaType::QDateTime: {
            const QDateTime dateTime = value.toDateTime();
            const DateKind kind =
                dateTime.time() == QTime(0, 0) ? DateKind::Date : DateKind::DateTime;
            m_calls->writeNumber(r, c, ValueText::toSerial(dateTime),
                                 formatFor(colStyle, cell.style, kind));
            return;
        }
        default:
            m_calls->writeNumber(r, c, value.toDouble(),
                                 formatFor(colStyle, cell.style, DateKind::None));
            return;
        }
    }

    // This must follow the row's cells, since mergeRange writes the first cell again. That cell's
    // text and format are passed here, and any other value is rewritten by writeCell afterwards.
    void writeMerge(const CellArea &area)
    {
        // The library writes the first cell again as text: give it the cell's
        // own text and format, then put a non-text value back.
        const NewSheet::Cell *first = nullptr;
        // A merge whose first cell lies beyond the sheet's rows or the row's cells uses an empty
        // cell: no text, and only the column's format.
        if (area.firstRow <= m_sheet.rowCount()) {
            const auto &cells = m_sheet.row(area.firstRow);
            if (area.firstColumn <= int(cells.size()))
                first = &cells[std::size_t(area.firstColumn - 1)];
        }
        const NewSheet::Cell empty;
        const NewSheet::Cell &cell = first ? *first : empty;
        const bool isText = cell.value.typeId() == QMetaType::QString;
        const QString text = isText ? cell.value.toString() : QString();
        m_calls->mergeRange(lxw_row_t(area.firstRow - 1), lxw_col_t(area.firstColumn - 1),
                            lxw_row_t(area.lastRow - 1), lxw_col_t(area.lastColumn - 1), text,
                            formatFor(columnStyle(area.firstColumn), cell.style, DateKind::None));
        if (!isText && cell.value.isValid())
            writeCell(area.firstRow, area.firstColumn, cell);
    }

    static QString cellName(int row, int column)
    {
        return QStringLiteral("(%1, %2)").arg(row).arg(column);
    }

    const NewSheet &m_sheet;
    QString m_path;
    QString m_shown;
    bool m_closed = false; // opened once: the library's workbook is made once
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_worksheet = nullptr;
    std::map<std::tuple<std::uint32_t, std::uint32_t, DateKind>, lxw_format *> m_formats;
    std::map<std::pair<std::uint32_t, std::uint32_t>, TextLayout> m_layouts;
    // Holds the number-format bytes for as long as the writer lives; new entries never move the
    // old ones.
    std::list<QByteArray> m_keep;
    const std::pair<const std::tuple<std::uint32_t, std::uint32_t, DateKind>, lxw_format *>
        *m_lastFormat = nullptr;
    const std::pair<const std::pair<std::uint32_t, std::uint32_t>, TextLayout> *m_lastLayout =
        nullptr;
    // The cells' calls, made on a thread of their own; between open() and finish().
    std::unique_ptr<SheetCalls> m_calls;
};

XlsxWriter::XlsxWriter(const NewSheet &sheet, const QString &filePath, const QString &shownPath)
    : m_writer(std::make_unique<Writer>(sheet, filePath, shownPath))
{
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::writeRows(int firstRow, int lastRow)
{
    m_writer->writeRows(firstRow, lastRow);
}

void XlsxWriter::finish()
{
    m_writer->finish();
}

namespace XlsxExport {

// Writes every open row of the sheet in one call, from firstOpenRow to rowCount, then finishes the
// file. A sheet with no open rows still gets its columns and page set-up.
void write(const NewSheet &sheet, const QString &filePath, const QString &shownPath)
{
    XlsxWriter writer(sheet, filePath, shownPath);
    writer.writeRows(sheet.firstOpenRow(), sheet.rowCount());
    writer.finish();
}

} // namespace XlsxExport
