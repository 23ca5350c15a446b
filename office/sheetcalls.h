#pragma once

#include <QStringEncoder>
#include <QStringView>

#include <xlsxwriter.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The library calls that put rows into a worksheet of libxlsxwriter's
// constant-memory mode, made on a thread of their own: there each call
// formats its cell's XML and writes it out, about as much work as reading
// the rows and preparing them, which the caller's thread goes on doing
// meanwhile. The calls are recorded in order and made in that order, a few
// thousand at a time; at most a few such batches wait, so memory stays that
// of a few batches however many rows pass.
//
// The workbook's formats belong to the recording thread: a format passed
// here must already have its index (lxw_format_get_xf_index), which is all
// the calls read of it. Nothing else may use the worksheet until finish().
class SheetCalls
{
public:
    explicit SheetCalls(lxw_worksheet *worksheet);
    // Unfinished: the calls not yet made are dropped.
    ~SheetCalls();
    SheetCalls(const SheetCalls &) = delete;
    SheetCalls &operator=(const SheetCalls &) = delete;

    // worksheet_set_row without a format.
    void setRow(lxw_row_t row, double height);
    // Not empty: an empty text is a blank.
    void writeString(lxw_row_t row, lxw_col_t column, QStringView text, lxw_format *format);
    void writeNumber(lxw_row_t row, lxw_col_t column, double number, lxw_format *format);
    void writeBoolean(lxw_row_t row, lxw_col_t column, bool value, lxw_format *format);
    void writeBlank(lxw_row_t row, lxw_col_t column, lxw_format *format);
    void mergeRange(lxw_row_t firstRow, lxw_col_t firstColumn, lxw_row_t lastRow,
                    lxw_col_t lastColumn, QStringView text, lxw_format *format);

    // Hands the calls recorded so far to the thread.
    void flush();
    // The first failure of a call made so far, LXW_NO_ERROR while none;
    // the calls after a failure are not made.
    lxw_error error() const;
    // Makes every call recorded and ends the thread; returns error().
    lxw_error finish();

private:
    enum class Kind : std::uint8_t { Row, String, Number, Boolean, Blank, Merge };
    struct Call
    {
        Kind kind;
        lxw_col_t column;
        lxw_col_t lastColumn;
        lxw_row_t row;
        lxw_row_t lastRow;
        lxw_format *format;
        double number;  // the number, the boolean or the row's height
        qsizetype text; // offset of its text in the batch, NUL-terminated
    };
    struct Batch
    {
        std::vector<Call> calls;
        std::vector<char> texts; // kept allocated from batch to batch
    };

    Call &record(Kind kind, lxw_row_t row, lxw_col_t column, lxw_format *format);
    qsizetype addText(QStringView text);
    void flushWhenFull();
    void run();
    lxw_error make(const Batch &batch) const;
    void stop(bool drop);

    lxw_worksheet *m_worksheet;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    Batch m_recording;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_waiting; // handed over, not yet taken by the thread
    std::vector<Batch> m_spare;  // made, kept for their allocations
    bool m_stopping = false;
    bool m_dropping = false;
    lxw_error m_error = LXW_NO_ERROR;
    std::thread m_thread;
};
