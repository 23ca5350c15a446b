#pragma once

#include "snapshotstore.h"

class TOraSession;

// Snapshots of a register on PostgreSQL: a schema per snapshot,
// "zivede_snapshot_yyyyMMdd_HHmmss[_n]_action", holding copies of the five tables
// made in one REPEATABLE READ transaction, and a one-row table snapshot_info
// with the action and the time. The schema appears whole or not at all.
class PostgresSnapshotStore : public SnapshotStore
{
public:
    static constexpr const char *schemaPrefix = "zivede_snapshot_";

    explicit PostgresSnapshotStore(TOraSession &session);

    QString nameFor(const QString &stamp, const QString &action) const override;
    QString stampOf(const QString &name) const override;
    QStringList names() override;
    void write(const QString &name, const QString &action, const QDateTime &takenAt) override;
    RegisterSnapshot describe(const QString &name) override;
    void restore(const QString &name) override;
    void remove(const QString &name) override;
    QString location() const override;

private:
    TOraSession &m_session;
};
