#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class SharedTexts;
struct sqlite3;
struct sqlite3_stmt;

// A statement prepared on a SQLite connection and read through SQLite's own
// interface. Qt's driver turns every column of every row into UTF-16 as it
// steps; here a value is made only when it is asked for, and a text can be
// looked at in SQLite's UTF-8 before any copy is made.
// It is finalized when destroyed, which must happen before the connection
// closes: SQLite refuses to close a connection with statements left.
class SqliteStatement
{
public:
    enum class Step { Row, Done, Failed };

    // Prepares text; isValid() tells whether it worked, errorCode() and
    // errorMessage() why not.
    SqliteStatement(sqlite3 *connection, const QString &text);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    const QString &text() const { return m_text; }

    // Starts over with these values for the "?" marks, in order: integers
    // as integers, NULL of any type as NULL, anything else as UTF-8 text.
    bool bind(const QVariantList &values);
    Step step();
    // Ends the reading and its snapshot; the values stay bound, so the next
    // step() runs the statement again from its first row.
    void reset();

    int columnCount() const;
    // As Qt's driver names them: the double quotes taken out.
    QStringList columnNames() const;
    // INTEGER as qlonglong, FLOAT as double, TEXT as QString, BLOB as
    // QByteArray, NULL as a null QString, as Qt's driver gives them; the
    // text of one of the register's date columns (see
    // SqliteEngine::isDateColumn) read straight from it as a QDateTime.
    QVariant value(int column) const;
    // Whether the column is one of the register's date columns itself: an
    // expression over one (MIN(INSDATE)) gives text.
    bool isDateColumn(int column) const;
    // Appends the current row's values; texts through texts when given.
    void appendRow(std::vector<QVariant> &values, SharedTexts *texts) const;

    int errorCode() const { return m_errorCode; }
    const QString &errorMessage() const { return m_errorMessage; }

private:
    bool fail(int code);
    QVariant columnValue(int column, SharedTexts *texts) const;

    sqlite3 *m_connection = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_text;
    std::vector<bool> m_dateColumns;
    int m_errorCode = 0;
    QString m_errorMessage;
};
