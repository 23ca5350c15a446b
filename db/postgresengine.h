#pragma once

#include "dbengine.h"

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
// while the session idles, and a statement waits at most lockTimeoutSeconds
// for a row another session holds.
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
    bool supportsCursors() const override { return true; }
    bool connectionLost() const override { return m_lost; }
    QString errorText(const QSqlError &error) const override;

    // What the user is told when connecting failed, from libpq's text.
    static QString connectFailureText(const QString &server, int timeoutSeconds,
                                      const QString &clientText);

private:
    bool connectionBroken() const;

    PostgresDialect m_dialect;
    QString m_connectionName;
    QString m_server; // host:port, for messages
    // Set by errorText() when the failure it explains came from a broken
    // connection; the session reconnects before its next statement.
    mutable bool m_lost = false;
    mutable QString m_lostText;
};
