#pragma once

#include "connectionsettings.h"
#include "sqldialect.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <functional>
#include <memory>

// What one database engine needs beyond its SQL text: how to open and set up
// a connection, how it draws sequence numbers, how statement failures are
// contained inside a transaction, and how its errors read.
class DbEngine
{
public:
    virtual ~DbEngine() = default;

    // Throws DbError for an unknown kind of connection string.
    static std::unique_ptr<DbEngine> create(const ConnectionSettings &settings);

    virtual const SqlDialect &dialect() const = 0;

    // Opens the connection named connectionName; throws DbError when it fails.
    virtual QSqlDatabase open(const QString &connectionName,
                              const ConnectionSettings &settings) = 0;
    // Last words on a connection about to close.
    virtual void beforeClose(QSqlDatabase &) {}
    virtual void close() {}

    // Draws the next number of a sequence outside the session's transaction.
    // Only called when the dialect does not draw sequences in SQL.
    virtual qint64 nextSequenceValue(const QString &sequenceName);

    // PostgreSQL aborts the whole transaction on a failed statement; Oracle
    // undoes only that statement. Engines that differ guard each statement.
    virtual bool needsStatementSavepoints() const { return false; }
    // The statement that opens a transaction.
    virtual QString beginStatement() const { return QStringLiteral("BEGIN"); }

    // A bulk write (the import's load: thousands of small transactions)
    // trades the durability of its last commits on a power failure for
    // speed, never the register's consistency. Called between transactions;
    // endBulkWrite restores the everyday setting and makes what was written
    // durable, without throwing (it runs from destructors).
    virtual void beginBulkWrite(QSqlDatabase &) {}
    virtual void endBulkWrite(QSqlDatabase &) {}
    // Sent with the opening statement of each transaction of a bulk write,
    // in the same text; empty when the engine needs nothing per transaction.
    virtual QString bulkTransactionStatement() const { return {}; }
    // Whether queries are read through the engine's own interface on the
    // connection's handle rather than through Qt SQL (SqliteStatement).
    virtual bool readsQueriesNatively() const { return false; }
    // Whether a large result can be read in batches through a server cursor.
    virtual bool supportsCursors() const { return false; }

    // Whether a failure showed that the connection itself is gone (the
    // server stopped or the network failed); the session then reconnects.
    virtual bool connectionLost() const { return false; }
    // Called once, from errorText(), when a failure first shows the connection
    // gone; returns what the loss meant for the session's work, for the message.
    void setConnectionLostHandler(std::function<QString()> handler)
    {
        m_connectionLostHandler = std::move(handler);
    }
    // Whether the register can only be read (SQLite files without write access).
    virtual bool isReadOnly() const { return false; }

    virtual QString errorText(const QSqlError &error) const;

protected:
    QString notifyConnectionLost() const
    {
        return m_connectionLostHandler ? m_connectionLostHandler() : QString();
    }

private:
    std::function<QString()> m_connectionLostHandler;
};
