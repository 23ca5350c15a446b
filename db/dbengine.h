#pragma once

#include "connectionsettings.h"
#include "dberror.h"
#include "sqldialect.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <functional>
#include <memory>

class ResponseWait;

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
    // Called when the dialect does not draw sequences in SQL, and inside a
    // bulk write, where an engine may draw numbers in blocks; the unused rest
    // of a block becomes a gap, as with Oracle's cached sequences.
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
    // Inside a bulk write an engine may hold changes back and send them
    // together, with the commit or before the next statement it does not
    // hold: one round trip instead of one per statement. A held statement's
    // failure surfaces there (DbError), and its transaction must then be
    // rolled back whole. Its rows affected are not known.
    virtual bool holdsBulkChanges() const { return false; }
    // A change with its values bound in the order of its parameters.
    virtual void holdChange(const QString & /*text*/, const QVariantList & /*values*/) {}
    // A statement without parameters, such as the one opening a transaction.
    virtual void holdStatement(const QString & /*text*/) {}
    virtual bool holdsAny() const { return false; }
    // Sends what is held and then each of closing; throws DbError.
    virtual void sendHeld(QSqlDatabase &, const QStringList & /*closing*/ = {}) {}
    // Drops what is held, unsent (before a rollback).
    virtual void dropHeld() {}

    // The register's history: who the session's changes are recorded under
    // (empty: the engine's default) and whether a bulk action is under way,
    // whose rows leave no history of their own. Called on connecting and
    // whenever either changes; throws DbError.
    virtual void setHistoryWriter(QSqlDatabase &, const QString & /*user*/, bool /*bulk*/) {}
    // Called right after a transaction opens and right before it commits.
    virtual void afterBegin(QSqlDatabase &) {}
    virtual void beforeCommit(QSqlDatabase &) {}
    // Called when a transaction opens on a session that is not part of an
    // action changing the register wholesale (see BulkActionLock): throws
    // DbError, naming the action, while one keeps other users' changes out.
    // releaseWriter is called when that transaction ends; it never throws.
    virtual void admitWriter(QSqlDatabase &) {}
    virtual void releaseWriter() {}

    // Whether queries are read through the engine's own interface on the
    // connection's handle rather than through Qt SQL (SqliteStatement).
    virtual bool readsQueriesNatively() const { return false; }
    // Whether a large result can be read in batches through a server cursor.
    virtual bool supportsCursors() const { return false; }

    // Looks at a failed statement for what it says of the connection: an
    // engine whose connection turned out gone (the server stopped or the
    // network failed) marks itself lost, and the session learns of it once
    // through the handler below. Wording the failure is errorText()'s job.
    virtual void noteFailure(const QSqlError &) {}
    // Whether a failure showed that the connection itself is gone; the
    // session then reconnects.
    virtual bool connectionLost() const { return false; }
    // Called once, from noteFailure(), when a failure first shows the
    // connection gone; returns what the loss meant for the session's work,
    // for the message.
    void setConnectionLostHandler(std::function<QString()> handler)
    {
        m_connectionLostHandler = std::move(handler);
    }
    // Runs a call that waits for the server (a statement, a commit) and
    // returns its result. An engine that can tell a silent server watches it
    // meanwhile: after the settings' response timeout without a word it asks
    // the ResponseWait whether to wait on, and otherwise gives the connection
    // up, so that the call fails and the connection counts as lost.
    virtual bool watched(const std::function<bool()> &call) { return call(); }
    // True while watched() waits for an answer.
    virtual bool isWaiting() const { return false; }
    void setResponseWait(ResponseWait *wait) { m_responseWait = wait; }

    // Whether the register can only be read (SQLite files without write access).
    virtual bool isReadOnly() const { return false; }

    // The failure in the user's words; the server's own text where nothing
    // better is known. Changes nothing.
    virtual QString errorText(const QSqlError &error) const;
    // The same as an exception, with the kind of failure (see noteFailure).
    virtual DbError failure(const QSqlError &error, const QString &statement) const
    {
        return DbError(errorText(error), statement);
    }

protected:
    QString notifyConnectionLost() const
    {
        return m_connectionLostHandler ? m_connectionLostHandler() : QString();
    }
    ResponseWait *responseWait() const { return m_responseWait; }

private:
    std::function<QString()> m_connectionLostHandler;
    ResponseWait *m_responseWait = nullptr;
};
