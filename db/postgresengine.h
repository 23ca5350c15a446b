#pragma once

#include "callthread.h"
#include "dbengine.h"
#include "postgrespipeline.h"

#include <QHash>

#include <deque>

class PostgresDialect : public SqlDialect
{
protected:
    bool sequencesInSql() const override { return true; }
    bool needsExplicitNullOrdering() const override { return false; }
    bool needsEmptyLikeEscape() const override { return true; }
    bool needsTextCastInUpper() const override { return true; }
    bool needsTextCastInConcatenation() const override { return true; }
    bool needsInlineViewAlias() const override { return true; }
};

// The multi-user register on a PostgreSQL server. The register's tables live
// in the schema zem_developer, which is also first on the search path (for
// OPER, written without a schema). Dates are timestamp(0) columns read with
// DateStyle ISO, DMY, so that 'dd.mm.yyyy' texts compare as Oracle's do.
//
// A server that stops answering must not hang the program: connecting gives
// up after the connect timeout, TCP keepalives notice a peer that went away
// while the session idles, a statement waits at most lockTimeoutSeconds for
// a row another session holds, and one that hears nothing from the server
// for the response timeout asks the session's ResponseWait whether to wait
// on (see watched()).
class PostgresEngine : public DbEngine
{
public:
    static constexpr int defaultConnectTimeoutSeconds = 5;
    static constexpr int lockTimeoutSeconds = 5;

    ~PostgresEngine() override;

    const SqlDialect &dialect() const override { return m_dialect; }
    QSqlDatabase open(const QString &connectionName, const ConnectionSettings &settings) override;
    bool needsStatementSavepoints() const override { return true; }
    // Asynchronous commit, for the transaction alone: a rollback or a lost
    // connection cannot leave the session committing that way.
    QString bulkTransactionStatement() const override
    {
        return QStringLiteral("SET LOCAL synchronous_commit TO OFF");
    }
    void beginBulkWrite(QSqlDatabase &db) override;
    // The history's triggers read the session's settings zivede.user (empty:
    // the database account) and zivede.bulk.
    void setHistoryWriter(QSqlDatabase &db, const QString &user, bool bulk) override;
    static constexpr const char *historyWriterSql =
        "SELECT set_config('zivede.user', ?, false), set_config('zivede.bulk', ?, false)";
    void endBulkWrite(QSqlDatabase &db) override;
    // In blocks inside a bulk write, one at a time otherwise.
    qint64 nextSequenceValue(const QString &sequenceName) override;
    // A bulk write's changes go in libpq's pipeline mode: a row of the
    // import's load (its transaction's opening, its changes and the commit)
    // in one round trip.
    bool holdsBulkChanges() const override { return true; }
    void holdChange(const QString &text, const QVariantList &values) override;
    void holdStatement(const QString &text) override { m_pipeline.addPlain(text); }
    bool holdsAny() const override { return !m_pipeline.isEmpty(); }
    void sendHeld(QSqlDatabase &db, const QStringList &closing = {}) override;
    void dropHeld() override { m_pipeline.clear(); }
    bool supportsCursors() const override { return true; }
    void noteFailure(const QSqlError &error) override;
    // A shared advisory lock for the transaction's length; refused while a
    // bulk action holds it exclusively.
    void admitWriter(QSqlDatabase &db) override;
    bool connectionLost() const override { return m_lost; }
    QString errorText(const QSqlError &error) const override;
    DbError failure(const QSqlError &error, const QString &statement) const override;
    bool watched(const std::function<bool()> &call) override;
    bool isWaiting() const override { return m_watching; }

    // What the user is told when connecting failed, from libpq's text.
    static QString connectFailureText(const QString &server, int timeoutSeconds,
                                      const QString &clientText);

private:
    bool connectionBroken() const;
    QString lostText() const;
    DbError noted(const QSqlError &error, const QString &statement = {});
    // Milliseconds since the server last sent anything on the connection's
    // socket, as far as the socket tells; -1 when it cannot tell.
    qint64 silenceOnSocket() const;
    bool answerWaiting() const;
    void giveUp();

    PostgresDialect m_dialect;
    PostgresPipeline m_pipeline;
    bool m_inBulkWrite = false;
    QHash<QString, std::deque<qint64>> m_sequenceBlocks;
    QString m_connectionName;
    QString m_server; // host:port, for messages
    int m_responseTimeoutSeconds = 0;
    // Set by noteFailure() when a failure came from a broken connection; the
    // session reconnects before its next statement.
    bool m_lost = false;
    DbError::Kind m_lostKind = DbError::Kind::ConnectionLost;
    QString m_lostDetail; // the client library's words about the loss
    QString m_lostNote;   // what the loss meant for the session's work
    int m_socket = -1;    // while watched() waits
    bool m_watching = false;
    CallThread m_callThread; // where watched() runs its calls
    bool m_gaveUp = false;   // watched() gave the connection up
};
