#pragma once

#include "connectionsettings.h"

#include "dberror.h"

#include <QObject>
#include <QSqlDatabase>

#include <functional>
#include <memory>

class DbEngine;
class QSqlError;
class ResponseWait;
class SqlDialect;

// One connection to the register, in Oracle's manner: nothing commits by
// itself, a transaction begins with the first change after a commit or
// rollback, and a failed statement is undone alone while the transaction
// goes on. Every failure is thrown as a DbError carrying the server's text.
class TOraSession : public QObject
{
    Q_OBJECT
public:
    explicit TOraSession(QObject *parent = nullptr);
    ~TOraSession() override;

    void setSettings(const ConnectionSettings &settings);
    const ConnectionSettings &settings() const { return m_settings; }
    // The primary service's alias, as shown to the user.
    QString server() const { return m_settings.serviceName; }
    void setConnectionTimeout(int seconds) { m_settings.connectTimeoutSeconds = seconds; }
    // Asked when a statement hears nothing from the server for the settings'
    // response timeout; without one the session gives the connection up.
    void setResponseWait(ResponseWait *wait);

    // Connecting a connected session and disconnecting a closed one do nothing.
    // A session whose connection was lost connects again, with the same
    // settings and account: nobody logs in anew.
    void connectToDatabase();
    // Rolls back an open transaction first.
    void disconnectFromDatabase();
    bool isConnected() const { return m_connected && !isConnectionLost(); }
    // True from a failure that showed the server gone until the session is
    // connected again (by its next statement). inTransaction() stays true
    // meanwhile when the lost connection held uncommitted changes: the
    // server has dropped them.
    bool isConnectionLost() const;
    // Whether the lost connection held uncommitted changes (they are gone).
    bool lostChanges() const { return isConnectionLost() && m_lostChanges; }
    // Whether the register can only be read; every change is refused.
    bool isReadOnly() const;

    // A lost connection cannot commit (DbError); rolling it back just lets
    // go of it, since the server has already undone its transaction.
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // See BulkWriteScope. Nested scopes count; the outermost one ends it.
    void beginBulkWrite();
    void endBulkWrite();
    bool inBulkWrite() const { return m_bulkWriteDepth > 0; }
    // Set by BulkActionLock on the sessions of the action holding it: their
    // transactions are the action's own, never refused as another user's.
    void setInBulkAction(bool inAction) { m_inBulkAction = inAction; }
    bool inBulkAction() const { return m_inBulkAction; }

    // Who the register's history names for this session's changes; empty
    // leaves it to the engine (the database account on a server, "вне
    // программы" on an embedded register).
    void setHistoryUser(const QString &user);
    QString historyUser() const { return m_historyUser; }
    // See HistoryBulkScope. Nested scopes count; the outermost one ends it.
    void beginHistoryBulk();
    void endHistoryBulk();
    bool inHistoryBulk() const { return m_historyBulkDepth > 0; }

    // Runs a statement exactly as given, untranslated and outside the
    // program's transaction rules; for the schema tool.
    void executeNative(const QString &sql);

    // For TOraQuery.
    QSqlDatabase database() const;
    DbEngine &engine() const;
    const SqlDialect &dialect() const;
    // Runs a call that waits for the server on this session's connection,
    // watched for a server that stops answering (DbEngine::watched).
    bool watched(const std::function<bool()> &call);
    // True while a statement waits for the server's answer and the program
    // meanwhile repaints its windows: no other statement may run then.
    bool isWaitingForServer() const;
    // The failure a statement met, as thrown: the engine first looks at it
    // for a lost connection.
    DbError failure(const QSqlError &error, const QString &statement = {});
    // True when this call opened the transaction.
    bool beginTransactionIfNeeded();
    // Called before a statement runs on the connection: a result still being
    // read lets go of what it holds first (see aboutToRunStatement), and the
    // changes held back are sent, unless this statement is held too.
    void prepareForStatement(bool heldToo = false);
    // Whether changes are held back and sent together (see
    // DbEngine::holdsBulkChanges): inside a bulk write, on engines that do.
    bool holdsChanges() const;
    void holdChange(const QString &text, const QVariantList &values);

Q_SIGNALS:
    void connected();
    void aboutToDisconnect(); // queries let go of their statements
    // Results still being read take their remaining rows now: a SQLite
    // connection reads every statement from the snapshot of its oldest
    // unfinished one and refuses to write from an old snapshot, and no
    // result is left partly read past the program's next action.
    void aboutToRunStatement();
    // A rollback also ends what was opened inside the transaction (server
    // cursors, SQLite reads): results still being read take their rows now.
    void aboutToRollback();
    void disconnected();
    // Posted once when a failure shows the connection gone, so that whoever
    // shows the connection's state learns of it without polling.
    void connectionLost();

private:
    void sendHeld(const QStringList &closing = {});
    void applyHistoryWriter();
    void admitWriter();
    void releaseWriter();
    void dropLostConnection();
    void closeConnection(bool rollBack);
    QString reportConnectionLost();

    ConnectionSettings m_settings;
    ResponseWait *m_responseWait = nullptr;
    std::unique_ptr<DbEngine> m_engine;
    QString m_connectionName;
    bool m_connected = false;
    bool m_inTransaction = false;
    bool m_lostChanges = false;
    int m_bulkWriteDepth = 0;
    QString m_historyUser;
    int m_historyBulkDepth = 0;
    bool m_historyWriterStale = false; // the engine missed the last change of either
    bool m_inBulkAction = false;
    bool m_writerAdmitted = false;
};

// A bulk action (a load, the installation dates, a restore): for its length
// the session's changes leave no row each in the register's history; the
// action writes one row of its own (RegisterHistory::recordBulk). Begin it
// between transactions.
class HistoryBulkScope
{
public:
    explicit HistoryBulkScope(TOraSession &session)
        : m_session(session)
    {
        m_session.beginHistoryBulk();
    }
    ~HistoryBulkScope();
    HistoryBulkScope(const HistoryBulkScope &) = delete;
    HistoryBulkScope &operator=(const HistoryBulkScope &) = delete;

private:
    TOraSession &m_session;
};

// Many small transactions in a row (the import's load): for its length the
// session's commits stop waiting for the disk, on engines where that risks
// at most the last commits on a power failure and never the register's
// consistency. The everyday durability comes back when the scope ends.
// Its transactions are all or nothing: a statement that fails rolls back
// the whole transaction, not that statement alone. Some engines also hold its
// changes back and send them with the commit or the next query, so a change
// may fail there rather than where it was executed, and its rows affected
// are not known. Begin it between transactions.
class BulkWriteScope
{
public:
    explicit BulkWriteScope(TOraSession &session)
        : m_session(session)
    {
        m_session.beginBulkWrite();
    }
    ~BulkWriteScope();
    BulkWriteScope(const BulkWriteScope &) = delete;
    BulkWriteScope &operator=(const BulkWriteScope &) = delete;

private:
    TOraSession &m_session;
};

// Rolls the session back when it goes out of scope, unless commit() was called.
class TransactionGuard
{
public:
    explicit TransactionGuard(TOraSession &session)
        : m_session(session)
    {
    }
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit();

private:
    TOraSession &m_session;
    bool m_done = false;
};
