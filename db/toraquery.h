#pragma once

#include "sharedtexts.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QSqlQuery;
class SqliteStatement;
class TOraSession;

// A statement in the Oracle dialect with its parameters and result rows.
// The text stays as the program wrote it (sql() reads it back); it is
// translated for the session's engine only when the query runs.
// Rows are read from the server as they are needed, so a large result is
// walked without holding it all; the rows read so far stay available.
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
    // result is read whole when the query opens; above 0 it is read as it
    // is needed: a SQLite statement stays open, and PostgreSQL's result is
    // held in a server cursor and read in batches of this size.
    void setFetchRows(int rows) { m_fetchRows = rows; }
    int fetchRows() const { return m_fetchRows; }

    void open();    // a statement that returns rows
    void execute(); // a statement that changes data (or any other)
    void close();
    bool isOpen() const { return m_open; }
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

    // Row access for grids.
    int fetchedCount() const
    {
        return m_columns.isEmpty() ? 0 : int(m_rows.size() / m_columns.size());
    }
    bool canFetchMore() const { return m_open && !m_exhausted; }
    int fetchMore(int maxRows);
    QVariant value(int row, int column) const;
    int currentRow() const { return m_current; }
    void setCurrentRow(int row) { m_current = row; }

    // The text of a value as the program shows it: NULL as "", a date as
    // dd.mm.yyyy (with the time when it is not midnight).
    static QString displayText(const QVariant &value);
    // A date-time value, also from the text form an engine stores dates in.
    static QDateTime toDateTime(const QVariant &value);

private:
    void releaseStatement();
    void suspendStream();
    void resumeStream();
    void run(bool expectRows);
    void prepareNative(const QString &text, const QVariantList &values);
    int fetchNative(int maxRows);
    void throwNativeError();
    void openCursor(const QString &text, const QVariantList &values);
    int fetchFromCursor(int maxRows);
    void closeCursor();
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
    QString m_cursor; // the open server cursor, if any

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
    bool m_suspended = false; // the stream let go of its statement for a writer
    int m_current = 0;
    int m_rowsAffected = 0;
};
