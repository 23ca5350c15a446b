#include "postgressnapshotstore.h"

#include "dbengine.h"
#include "dberror.h"
#include "torasession.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

const QString listSql =
    QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'zivede\\_snapshot\\_%'");
// Every copy reads the same snapshot of the register: the one the first
// statement of the transaction sees.
const QString repeatableReadSql = QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
const QString quietSql = QStringLiteral("SET LOCAL client_min_messages TO warning");
const QString createSchemaSql = QStringLiteral("CREATE SCHEMA %1");
const QString copyTableSql =
    QStringLiteral("CREATE TABLE %1.%2 AS SELECT %3 FROM zem_developer.%2");
const QString createInfoSql =
    QStringLiteral("CREATE TABLE %1.snapshot_info (action varchar(32), taken_at timestamp(0))");
const QString writeInfoSql = QStringLiteral("INSERT INTO %1.snapshot_info VALUES (?, ?)");
const QString readInfoSql =
    QStringLiteral("SELECT action, to_char(taken_at, 'YYYYMMDD_HH24MISS') FROM %1.snapshot_info");
const QString countRowsSql = QStringLiteral("SELECT count(*) FROM %1.%2");
const QString snapshotTablesSql =
    QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = ? AND tablename IN "
                   "(%1, 'snapshot_info')")
        .arg(EquipmentTables::quotedList(true));
// A sequence moves up to the largest key the snapshot holds, never down.
const QString advanceSequenceSql = QStringLiteral(
    "SELECT setval('zem_developer.%1', k.m) FROM (SELECT max(m) AS m FROM (SELECT max(%3) AS m "
    "FROM %2.%4 UNION ALL SELECT max(%5) FROM %2.%6) u) k, zem_developer.%1 s "
    "WHERE k.m > s.last_value - CASE WHEN s.is_called THEN 0 ELSE 1 END");
// A workstation open in an editor holds its row: wait for it as long as
// SQLite waits for its write lock, then give up with the server's reason.
const QString lockTimeoutSql = QStringLiteral("SET LOCAL lock_timeout = '5s'");
// TRUNCATE rather than DELETE: no dead rows to write and vacuum, and it is
// undone with the transaction. Readers wait for the few seconds of the
// restore instead of reading rows about to go.
const QString emptySql = QStringLiteral("TRUNCATE %1");
// The tables' own indexes other than their keys: dropped while the rows go
// in and built again from their definitions afterwards, which takes half
// the time of filling them row by row.
const QString secondaryIndexesSql =
    QStringLiteral(
        "SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
        "pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
        "JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
        "WHERE n.nspname = 'zem_developer' AND t.relname IN (%1) AND NOT EXISTS (SELECT 1 FROM "
        "pg_constraint k WHERE k.conindid = i.indexrelid)")
        .arg(EquipmentTables::quotedList(true));
const QString dropIndexesSql = QStringLiteral("DROP INDEX %1");
const QString indexMemorySql = QStringLiteral("SET LOCAL maintenance_work_mem = '128MB'");
const QString copyBackSql =
    QStringLiteral("INSERT INTO zem_developer.%1 (%2) SELECT %2 FROM %3.%1");
const QString dropSchemaSql = QStringLiteral("DROP SCHEMA %1 CASCADE");

const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^zivede_snapshot_(\\d{8}_\\d{6}(?:_\\d+)?)(?:_[a-z][a-z0-9]*)?$"));
    return pattern;
}

QSqlQuery run(TOraSession &session, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(session.database());
    bool done = false;
    if (values.isEmpty()) {
        // Statements such as CREATE SCHEMA cannot be prepared on the server.
        done = session.watched([&] { return query.exec(sql); });
    } else {
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = session.watched([&] { return query.exec(); });
    }
    if (!done)
        throw session.failure(query.lastError(), sql);
    return query;
}

QString lower(const char *name)
{
    return QString::fromLatin1(name).toLower();
}

} // namespace

PostgresSnapshotStore::PostgresSnapshotStore(TOraSession &session)
    : m_session(session)
{
}

QString PostgresSnapshotStore::nameFor(const QString &stamp, const QString &action) const
{
    return QLatin1String(schemaPrefix) + stamp + QLatin1Char('_') + action;
}

QString PostgresSnapshotStore::stampOf(const QString &name) const
{
    const QRegularExpressionMatch match = namePattern().match(name);
    if (!match.hasMatch() || !snapshotStampTime(match.captured(1)).isValid())
        return {};
    return match.captured(1);
}

QString PostgresSnapshotStore::location() const
{
    const QUrl url(m_session.settings().url);
    return QStringLiteral("база данных \"%1\" на сервере %2").arg(url.path().mid(1), url.host());
}

QStringList PostgresSnapshotStore::names()
{
    QStringList found;
    QSqlQuery query = run(m_session, listSql);
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!stampOf(name).isEmpty())
            found << name;
    }
    return found;
}

void PostgresSnapshotStore::write(const QString &name, const QString &action,
                                  const QDateTime &takenAt)
{
    m_session.beginTransactionIfNeeded();
    TransactionGuard guard(m_session);
    run(m_session, repeatableReadSql);
    run(m_session, quietSql);
    run(m_session, createSchemaSql.arg(name));
    for (const EquipmentTable &table : EquipmentTables::all)
        run(m_session, copyTableSql.arg(name, lower(table.name),
                                        QString::fromLatin1(table.columns).toLower()));
    run(m_session, createInfoSql.arg(name));
    // As text: the column has no time zone, and the time is the local one.
    run(m_session, writeInfoSql.arg(name),
        {action, takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    guard.commit();
}

RegisterSnapshot PostgresSnapshotStore::describe(const QString &name)
{
    RegisterSnapshot snapshot;
    snapshot.name = name;
    QSqlQuery info = run(m_session, readInfoSql.arg(name));
    if (info.next()) {
        snapshot.action = info.value(0).toString();
        snapshot.takenAt = snapshotStampTime(info.value(1).toString());
    } else {
        snapshot.takenAt = snapshotStampTime(stampOf(name));
    }
    for (const QString &table : RegisterSnapshots::tables()) {
        QSqlQuery count = run(m_session, countRowsSql.arg(name, table.toLower()));
        snapshot.rowCounts << (count.next() ? count.value(0).toLongLong() : 0);
    }
    return snapshot;
}

void PostgresSnapshotStore::restore(const QString &name)
{
    {
        QSqlQuery check = run(m_session, snapshotTablesSql, {name});
        if (!check.next() || check.value(0).toInt() != int(std::size(EquipmentTables::all)) + 1)
            throw DbError(QStringLiteral("схема %1 не снимок реестра").arg(name));
    }
    m_session.beginTransactionIfNeeded();
    TransactionGuard guard(m_session);
    run(m_session, lockTimeoutSql);
    // Sequences first: a moved sequence stays moved whatever follows.
    // setval is not undone by a rollback, so it never hands out a key twice.
    for (const SnapshotSequence &sequence : snapshotSequences) {
        const QString first = lower(sequence.keyColumns[0]);
        const QString second = lower(sequence.keyColumns[1]);
        run(m_session,
            advanceSequenceSql.arg(lower(sequence.name), name, first.section(QLatin1Char('.'), 1),
                                   first.section(QLatin1Char('.'), 0, 0),
                                   second.section(QLatin1Char('.'), 1),
                                   second.section(QLatin1Char('.'), 0, 0)));
    }
    QStringList tables;
    for (const EquipmentTable &table : EquipmentTables::all)
        tables << QLatin1String("zem_developer.") + lower(table.name);
    run(m_session, emptySql.arg(tables.join(QLatin1String(", "))));

    QStringList indexes;
    QStringList definitions;
    {
        QSqlQuery query = run(m_session, secondaryIndexesSql);
        while (query.next()) {
            indexes << query.value(0).toString();
            definitions << query.value(1).toString();
        }
    }
    if (!indexes.isEmpty())
        run(m_session, dropIndexesSql.arg(indexes.join(QLatin1String(", "))));
    for (const EquipmentTable &table : EquipmentTables::all)
        run(m_session, copyBackSql.arg(lower(table.name), lower(table.columns), name));
    run(m_session, indexMemorySql);
    for (const QString &definition : definitions)
        run(m_session, definition);
    guard.commit();
}

void PostgresSnapshotStore::remove(const QString &name)
{
    m_session.beginTransactionIfNeeded();
    TransactionGuard guard(m_session);
    run(m_session, quietSql);
    run(m_session, dropSchemaSql.arg(name));
    guard.commit();
}
