#pragma once

#include "dberror.h"
#include "sharedtexts.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;
class ServerCursor;
class SqliteStatement;
class TOraSession;
struct TranslatedStatement;

// A statement in the Oracle dialect with its parameters and result rows.
// The text stays as the program wrote it (sql() reads it back); it is
// translated for the session's engine only when the query runs.
// A result is read whole when the query opens, or, with setFetchRows, in
// batches as it is asked for; the rows read so far stay available. A result
// still being read never outlives the snapshot it started from: before any
// other statement runs on the session it takes its remaining rows.
class TOraQuery : public QObject
{
    Q_OBJECT
public:
    explicit TOraQuery(TOraSession *session, QObject *parent = nullptr);
    ~TOraQuery() override;

    TOraSession *session() const { return m_session; }
    void setSession(TOraSession *session);

    // Replaces the whole text; closes the query and forgets the parameters.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    // Parameter names are matched without regard to case. An empty string
    // reaches the server as NULL.
    void setParamAsInteger(const QString &name, qint64 value);
    void setParamAsString(const QString &name, const QString &value);
    void setParamAsDate(const QString &name, const QDate &value);
    void setParamAsDateTime(const QString &name, const QDateTime &value);

    // With FetchAll the whole result is read on open, so recordCount() is
    // the size of the result; otherwise it counts the rows read so far.
    void setFetchAll(bool fetchAll) { m_fetchAll = fetchAll; }
    bool fetchAll() const { return m_fetchAll; }
    // Rows read per round trip for a large result. With 0 (the default) a
    // result is read whole when the query opens; above 0 the first rows are
    // read on open and the rest with fetchMore: a SQLite statement stays
    // open meanwhile, and PostgreSQL's result is held in a server cursor read
    // in batches of this size. Either is released once the last row is read;
    // a reader should read on soon, so that it holds neither for long.
    void setFetchRows(int rows) { m_fetchRows = rows; }
    int fetchRows() const { return m_fetchRows; }
    // With fetchRows above 0: the rows before the current one are let go
    // whenever the next batch is read, so a result of any length is read
    // in the memory of one batch (a report written as it is read). Rows let
    // go of read as empty; first() after that throws DbError.
    void setForwardOnly(bool forwardOnly) { m_forwardOnly = forwardOnly; }
    bool isForwardOnly() const { return m_forwardOnly; }

    void open();    // a statement that returns rows
    void execute(); // a statement that changes data (or any other)
    void close();
    bool isOpen() const { return m_open; }
    // -1 for a change held back in a bulk write (see BulkWriteScope).
    int rowsAffected() const { return m_rowsAffected; }

    // Fields of the current row. NULL reads as 0 and as "".
    qint64 fieldAsInteger(const QString &name) const;
    QString fieldAsString(const QString &name) const;
    QDateTime fieldAsDateTime(const QString &name) const;
    bool fieldIsNull(const QString &name) const;
    QVariant fieldValue(int index) const;
    int fieldCount() const { return int(m_columns.size()); }
    QStringList fieldNames() const { return m_columns; }

    void first();
    void next();
    bool eof();
    int recordCount();

    // Row access for grids. The rows read so far, those a forward-only
    // query let go of included.
    int fetchedCount() const { return m_dropped + heldCount(); }
    bool canFetchMore() const { return m_open && (!m_exhausted || m_pendingError); }
    // Reads up to maxRows further rows and returns how many came. A failure
    // met while the rest was taken for another statement is thrown here.
    int fetchMore(int maxRows);
    // Lets go of the statement, its snapshot or cursor, without reading on:
    // the rows read so far stay, and no more come.
    void stopReading();
    QVariant value(int row, int column) const;
    int currentRow() const { return m_current; }

    // The text of a value as the program shows it: NULL as "", a date
    // value as dd.mm.yyyy (with the time when it is not midnight), a number
    // in full (numberText). A text stays as it is, whatever it looks like:
    // only a date column gives dates.
    static QString displayText(const QVariant &value);
    // A number in full, never in exponent form: 100000 as "100000" (a
    // PostgreSQL SUM is a numeric, read as a double), 0.125 as "0.125".
    static QString numberText(double number);
    // A date-time value, also from the text form an engine stores dates in.
    static QDateTime toDateTime(const QVariant &value);

private:
    int heldCount() const
    {
        return m_columns.isEmpty() ? 0 : int(m_rows.size() / m_columns.size());
    }
    void dropPassedRows();
    void releaseStatement();
    void readRest();
    void run(bool expectRows);
    const TranslatedStatement &translated() const;
    void takeSequenceValue(const TranslatedStatement &statement);
    void holdChange(const TranslatedStatement &statement);
    QVariantList boundValues(const TranslatedStatement &statement) const;
    void startStatement(const TranslatedStatement &statement, bool useCursor, bool native);
    void execQtSql(const TranslatedStatement &statement);
    bool takeColumns(bool native);
    void setColumns(const QStringList &columns);
    void readFirstRows(bool whole);
    void prepareNative(const QString &text, const QVariantList &values);
    int fetchNative(int maxRows);
    int fetchQtSql(int maxRows);
    void throwNativeError();
    void openCursor(const QString &text, const QVariantList &values);
    int fetchFromCursor(int maxRows);
    void fetchAllRows();
    void keepValue(int column, QVariant value);
    bool ensureRow(int row);
    int fieldIndex(const QString &name) const;
    QVariant currentValue(const QString &name) const;

    TOraSession *m_session = nullptr;
    QString m_sql;
    QHash<QString, QVariant> m_params;
    bool m_fetchAll = false;
    int m_fetchRows = 0;
    bool m_forwardOnly = false;
    int m_dropped = 0;                      // rows a forward-only query has let go of
    std::unique_ptr<ServerCursor> m_cursor; // a result still held on the server

    std::unique_ptr<QSqlQuery> m_query;
    QString m_preparedText;
    // A query on SQLite, read through SQLite's own interface.
    std::unique_ptr<SqliteStatement> m_statement;
    bool m_native = false; // the open result comes from m_statement
    QStringList m_columns;
    QHash<QString, int> m_columnIndex;
    std::vector<QVariant> m_rows; // row after row, fieldCount() values each
    SharedTexts m_sharedTexts;
    bool m_open = false;
    bool m_exhausted = true;
    // A failure met while the rest of the rows was read ahead of another
    // statement; the reader learns of it from its next fetchMore.
    std::optional<DbError> m_pendingError;
    int m_current = 0;
    int m_rowsAffected = 0;
};
