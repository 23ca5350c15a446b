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
class PostgresEngine : public DbEngine
{
public:
    ~PostgresEngine() override;

    const SqlDialect &dialect() const override { return m_dialect; }
    QSqlDatabase open(const QString &connectionName, const ConnectionSettings &settings) override;
    bool needsStatementSavepoints() const override { return true; }
    bool supportsCursors() const override { return true; }

private:
    PostgresDialect m_dialect;
};
