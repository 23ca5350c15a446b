/*
 * Wraps one prepared SQLite statement on a given connection. The constructor compiles the text,
 * records any failure in m_errorCode and m_errorMessage, and marks which result columns come from
 * register date columns. bind replaces all parameters positionally from a QVariantList; step
 * advances one row, resetting the statement on done or on error so it can be run again;
 * columnValue, value and appendRow convert the current row to QVariants, turning stored date text
 * into QDateTime.
 */
#include "sqlitestatement.h"

#include "sharedtexts.h"
#include "sqliteengine.h"

#include <QDateTime>

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *connection, const QString &text)
    : m_connection(connection)
    , m_text(text)
{
    // With no connection the statement stays null and the error is preset.
    if (!m_connection) {
        m_errorCode = SQLITE_MISUSE;
        m_errorMessage = QStringLiteral("Нет соединения SQLite");
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // The byte length is passed, so SQLite does not scan for a terminator.
    const int code =
        sqlite3_prepare_v2(m_connection, utf8.constData(), int(utf8.size()), &m_statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        fail(code);
    } else if (!m_statement) {
        // Only a comment or white space: SQLite gives no statement for it.
        m_errorCode = SQLITE_MISUSE;
        m_errorMessage = QStringLiteral("Пустой запрос");
    } else {
        // Where a column comes from is known once it is prepared: a date is
        // told by its column, never by what a text looks like.
        const int count = columnCount();
        // SQLite gives no origin table or column for expressions, so computed columns are never
        // treated as dates.
        m_dateColumns.resize(std::size_t(count));
        for (int c = 0; c < count; ++c) {
            const char *table = sqlite3_column_table_name(m_statement, c);
            const char *column = sqlite3_column_origin_name(m_statement, c);
            m_dateColumns[std::size_t(c)] =
                table && column && SqliteEngine::isDateColumn(table, column);
        }
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::fail(int code)
{
    m_errorCode = code;
    // Trimmed connection message, with SQLite's generic text for the code when it is empty;
    // returns false so callers can write return fail(code).
    m_errorMessage = QString::fromUtf8(sqlite3_errmsg(m_connection)).trimmed();
    if (m_errorMessage.isEmpty())
        m_errorMessage = QString::fromUtf8(sqlite3_errstr(code));
    return false;
}

bool SqliteStatement::bind(const QVariantList &values)
{
    // Binding after a step needs a reset first; clearing sets every parameter to NULL, so those
    // beyond values.size() stay NULL. Parameters count from 1.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        const int index = i + 1;
        int code = SQLITE_OK;
        if (value.isNull()) {
            code = sqlite3_bind_null(m_statement, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // Bool binds as 0 or 1.
                code = sqlite3_bind_int64(m_statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                code = sqlite3_bind_double(m_statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array dies at
                // the end of this case.
                code = sqlite3_bind_blob64(m_statement, index, bytes.constData(),
                                           sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Strings and any other type are bound as UTF-8 text of QVariant::toString().
                const QByteArray text = value.toString().toUtf8();
                code =
                    sqlite3_bind_text64(m_statement, index, text.constData(),
                                        sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (code != SQLITE_OK)
            return fail(code);
    }
    return true;
}

SqliteStatement::Step SqliteStatement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return Step::Row;
    if (code == SQLITE_DONE) {
        // Resetting on completion lets the statement be stepped again without an explicit reset.
        sqlite3_reset(m_statement);
        return Step::Done;
    }
    // The message is read before the reset, which could replace the connection's error state.
    fail(code);
    sqlite3_reset(m_statement);
    return Step::Failed;
}

void SqliteStatement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QStringList SqliteStatement::columnNames() const
{
    QStringList names;
    const int count = columnCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(sqlite3_column_name(m_statement, i)).remove(QLatin1Char('"'));
    return names;
}

namespace {

int digits(const char *text, int count)
{
    int number = 0;
    for (int i = 0; i < count; ++i) {
        // -1 for any non-digit, which makes the QDate or QTime built from it invalid: "07" gives
        // 7, "0x" gives -1.
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// 'yyyy-mm-dd hh:mm:ss', as the register keeps its dates; an invalid value
// for anything else.
QDateTime storedDate(const char *text, int size)
{
    // Exactly 19 bytes with the separators at fixed positions, such as 'yyyy-mm-dd hh:mm:ss'.
    if (size != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return {};
    const QDate date(digits(text, 4), digits(text + 5, 2), digits(text + 8, 2));
    const QTime time(digits(text + 11, 2), digits(text + 14, 2), digits(text + 17, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QVariant toVariant(sqlite3_value *value, int column, SharedTexts *texts)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_NULL:
        // SQL NULL becomes a null QVariant typed as QString, not an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_value_blob(value));
        return QVariant(QByteArray(data, sqlite3_value_bytes(value)));
    }
    default: {
        // The pointer first, then the size: asking for the size first could
        // make SQLite convert the value between the two calls.
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const QUtf8StringView text(data, sqlite3_value_bytes(value));
        // With SharedTexts the conversion goes through it, keyed by column; otherwise a new
        // QString is made.
        return QVariant(texts ? texts->fromUtf8(column, text)
                              : QString::fromUtf8(text.data(), text.size()));
    }
    }
}

} // namespace

bool SqliteStatement::isDateColumn(int column) const
{
    // The bounds check also covers a failed prepare, where the vector is empty.
    return column >= 0 && std::size_t(column) < m_dateColumns.size() &&
           m_dateColumns[std::size_t(column)];
}

QVariant SqliteStatement::columnValue(int column, SharedTexts *texts) const
{
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    // Only TEXT values are parsed; a number stored in a date column is returned as a number.
    if (isDateColumn(column) && sqlite3_value_type(value) == SQLITE_TEXT) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const QDateTime date = storedDate(data, sqlite3_value_bytes(value));
        // A text in a date column that is no date stays the text it is.
        if (date.isValid())
            return date;
    }
    return toVariant(value, column, texts);
}

QVariant SqliteStatement::value(int column) const
{
    // Converts without SharedTexts.
    return columnValue(column, nullptr);
}

void SqliteStatement::appendRow(std::vector<QVariant> &values, SharedTexts *texts) const
{
    // Each sqlite3_column_* call takes the connection's mutex; the value
    // itself is read without it, which is safe as long as one thread uses
    // the connection, as Qt's connections require anyway.
    const int count = columnCount();
    // Values are appended to what the caller's vector already holds; nothing is cleared.
    for (int c = 0; c < count; ++c)
        values.push_back(columnValue(c, texts));
}
