/*
 * Records worksheet writes on the caller's thread and makes them on a worker thread in the same
 * order. Each write appends a Call to m_recording, UTF-8 encoding any text into the batch's char
 * buffer, and flushWhenFull hands the batch over at batchCalls calls or batchTextBytes bytes.
 * flush and run meet under m_mutex. m_waiting queues at most maxWaiting batches, and m_spare
 * returns emptied batches so their allocations are reused. m_changed wakes either side. finish
 * makes every waiting batch before joining, while the destructor discards them.
 */
#include "sheetcalls.h"

namespace {

// A batch goes to the thread at this many calls or bytes of text; at most
// maxWaiting batches wait for it, then the recording thread waits. Rows
// come in bursts (a report hands over a thousand rows, some 11 000 calls,
// then reads the next thousand): the thread must have enough waiting to
// keep busy until the next burst, a few megabytes at most.
constexpr std::size_t batchCalls = 4096;
constexpr std::size_t batchTextBytes = 256 * 1024;
constexpr std::size_t maxWaiting = 8;

} // namespace

SheetCalls::SheetCalls(lxw_worksheet *worksheet)
    : m_worksheet(worksheet)
{
    m_recording.calls.reserve(batchCalls);
    // The extra 4096 bytes leave room for the text that crosses batchTextBytes, so a batch of
    // short texts does not reallocate.
    m_recording.texts.reserve(batchTextBytes + 4096);
    // Started last, once m_recording is ready; the thread touches only m_waiting, m_spare and the
    // flags, under the mutex.
    m_thread = std::thread([this] { run(); });
}

SheetCalls::~SheetCalls()
{
    // Dropping clears m_waiting and makes run return at its next wake; m_recording, never flushed,
    // goes with the object.
    stop(true);
}

void SheetCalls::setRow(lxw_row_t row, double height)
{
    // The height travels in number; make passes no column or format for a row.
    record(Kind::Row, row, 0, nullptr).number = height;
    flushWhenFull();
}

void SheetCalls::writeString(lxw_row_t row, lxw_col_t column, QStringView text, lxw_format *format)
{
    // The text is added first and the call keeps only its offset, because the texts vector may
    // move when it grows.
    const qsizetype offset = addText(text);
    record(Kind::String, row, column, format).text = offset;
    flushWhenFull();
}

void SheetCalls::writeNumber(lxw_row_t row, lxw_col_t column, double number, lxw_format *format)
{
    record(Kind::Number, row, column, format).number = number;
    flushWhenFull();
}

void SheetCalls::writeBoolean(lxw_row_t row, lxw_col_t column, bool value, lxw_format *format)
{
    // Kept as 1 or 0 in number; make turns it back with int().
    record(Kind::Boolean, row, column, format).number = value ? 1 : 0;
    flushWhenFull();
}

void SheetCalls::writeBlank(lxw_row_t row, lxw_col_t column, lxw_format *format)
{
    record(Kind::Blank, row, column, format);
    flushWhenFull();
}

void SheetCalls::mergeRange(lxw_row_t firstRow, lxw_col_t firstColumn, lxw_row_t lastRow,
                            lxw_col_t lastColumn, QStringView text, lxw_format *format)
{
    const qsizetype offset = addText(text);
    Call &call = record(Kind::Merge, firstRow, firstColumn, format);
    call.lastRow = lastRow;
    call.lastColumn = lastColumn;
    call.text = offset;
    flushWhenFull();
}

SheetCalls::Call &SheetCalls::record(Kind kind, lxw_row_t row, lxw_col_t column, lxw_format *format)
{
    // lastRow and lastColumn default to the cell itself, and text to -1 until a kind with text
    // sets it. The reference is valid only until the next emplace_back.
    return m_recording.calls.emplace_back(Call{kind, column, column, row, row, format, 0, -1});
}

qsizetype SheetCalls::addText(QStringView text)
{
    // UTF-8 straight into the batch, each text followed by its NUL.
    std::vector<char> &texts = m_recording.texts;
    const std::size_t offset = texts.size();
    // Sized for the encoder's worst case plus the NUL, then trimmed to what was written, so the
    // next text starts right after this one's NUL.
    texts.resize(offset + std::size_t(m_encoder.requiredSpace(text.size())) + 1);
    char *end = m_encoder.appendToBuffer(texts.data() + offset, text);
    *end = '\0';
    texts.resize(std::size_t(end + 1 - texts.data()));
    return qsizetype(offset);
}

void SheetCalls::flushWhenFull()
{
    // Checked with >= because one long text can carry texts past batchTextBytes in a single step.
    if (m_recording.calls.size() >= batchCalls || m_recording.texts.size() >= batchTextBytes)
        flush();
}

void SheetCalls::flush()
{
    // An empty batch is never queued, so finish with nothing recorded only stops the thread.
    if (m_recording.calls.empty())
        return;
    std::unique_lock lock(m_mutex);
    // The recording thread blocks here while maxWaiting batches wait, until run takes one and
    // notifies.
    m_changed.wait(lock, [this] { return m_waiting.size() < maxWaiting; });
    m_waiting.push_back(std::move(m_recording));
    // A spare was cleared by run but keeps its capacity; a new batch is reserved like the
    // constructor's.
    if (!m_spare.empty()) {
        m_recording = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_recording = Batch();
        m_recording.calls.reserve(batchCalls);
        m_recording.texts.reserve(batchTextBytes + 4096);
    }
    lock.unlock();
    m_changed.notify_all();
}

lxw_error SheetCalls::error() const
{
    // m_error is written by the worker thread, so it is read under the mutex.
    const std::lock_guard lock(m_mutex);
    return m_error;
}

lxw_error SheetCalls::finish()
{
    flush();
    stop(false);
    // Read without the lock, because the thread has been joined.
    return m_error;
}

void SheetCalls::stop(bool drop)
{
    // A second stop, such as the destructor's after finish, finds the thread joined and returns.
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_dropping = drop;
        if (drop)
            m_waiting.clear();
    }
    m_changed.notify_all();
    // A batch being made when stop is called is finished before join returns.
    m_thread.join();
}

void SheetCalls::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        // Without dropping, run returns only once the queue is empty, so every flushed batch is
        // made first.
        if (m_waiting.empty() || m_dropping)
            return;
        Batch batch = std::move(m_waiting.front());
        m_waiting.pop_front();
        // After a failure, later batches are still taken and recycled but not made, so no call
        // after it reaches the worksheet.
        const bool failed = m_error != LXW_NO_ERROR;
        // make runs unlocked so the recording thread can go on flushing meanwhile.
        lock.unlock();
        // Wakes a flush waiting for room under maxWaiting.
        m_changed.notify_all();
        const lxw_error error = failed ? LXW_NO_ERROR : make(batch);
        batch.calls.clear();
        batch.texts.clear();
        lock.lock();
        // Only the first failure is kept.
        if (error != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
            m_error = error;
        m_spare.push_back(std::move(batch));
    }
}

// Makes the calls in order and returns the first failure at once, leaving the rest unmade. Each
// text is a NUL-terminated string found at its offset in the batch's buffer.
lxw_error SheetCalls::make(const Batch &batch) const
{
    const char *texts = batch.texts.data();
    for (const Call &call : batch.calls) {
        lxw_error error = LXW_NO_ERROR;
        switch (call.kind) {
        case Kind::Row:
            error = worksheet_set_row(m_worksheet, call.row, call.number, nullptr);
            break;
        case Kind::String:
            error = worksheet_write_string(m_worksheet, call.row, call.column, texts + call.text,
                                           call.format);
            break;
        case Kind::Number:
            error = worksheet_write_number(m_worksheet, call.row, call.column, call.number,
                                           call.format);
            break;
        case Kind::Boolean:
            error = worksheet_write_boolean(m_worksheet, call.row, call.column, int(call.number),
                                            call.format);
            break;
        case Kind::Blank:
            error = worksheet_write_blank(m_worksheet, call.row, call.column, call.format);
            break;
        case Kind::Merge:
            error = worksheet_merge_range(m_worksheet, call.row, call.column, call.lastRow,
                                          call.lastColumn, texts + call.text, call.format);
            break;
        }
        if (error != LXW_NO_ERROR)
            return error;
    }
    return LXW_NO_ERROR;
}
