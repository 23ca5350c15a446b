#pragma once

#include "dbengine.h"
#include "sqliteregisterfiles.h"

#include <QHash>

#include <utility>

struct sqlite3;

class SqliteDialect : public SqlDialect
{
protected:
    bool sequencesInSql() const override { return false; }
    bool needsExplicitNullOrdering() const override { return true; }
    bool needsEmptyLikeEscape() const override { return false; }
    bool needsTextCastInUpper() const override { return false; }
    bool needsTextCastInConcatenation() const override { return false; }
    bool needsInlineViewAlias() const override { return false; }
    QString dateLiteral(const QString &ddmmyyyy) const override;
};

// The embedded register: a folder with the primary database file (no tables),
// the register file attached as ZEM_DEVELOPER, and a side file of sequence
// counters with its own connection, so that a number drawn inside the
// session's transaction stays drawn after a rollback, as Oracle's do.
class SqliteEngine : public DbEngine
{
public:
    static constexpr const char *primaryFileName = "zivede.db";
    static constexpr const char *registerFileName = "register.db";
    static constexpr const char *sequencesFileName = "sequences.db";
    static constexpr int busyTimeoutMs = 5000;
    // Page cache of the register file, in KiB (SQLite's default is 2 MB).
    static constexpr int registerCacheKib = 8 * 1024;

    ~SqliteEngine() override;

    const SqlDialect &dialect() const override { return m_dialect; }
    QSqlDatabase open(const QString &connectionName, const ConnectionSettings &settings) override;
    void beforeClose(QSqlDatabase &db) override;
    bool readsQueriesNatively() const override { return true; }
    bool isReadOnly() const override { return m_readOnly; }
    void close() override;
    qint64 nextSequenceValue(const QString &sequenceName) override;
    // The write lock is taken at once, so a busy register fails the first
    // change, before any transaction is open.
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // synchronous=NORMAL on the register and the sequences: in WAL mode a
    // commit then waits for no disk sync, a crash of the program loses
    // nothing and a power failure at most the last commits; the end
    // restores the setting and checkpoints, which syncs the log.
    void beginBulkWrite(QSqlDatabase &db) override;
    void endBulkWrite(QSqlDatabase &db) override;
    QString errorText(const QSqlError &error) const override;
    // The register's date columns (INVENT_ARMDEVS.INSDATE,
    // INVENT_DATES.INSTDAT), kept as 'yyyy-mm-dd hh:mm:ss' text: a value
    // read from one of them is a date; any other text stays text, whatever
    // it looks like.
    static bool isDateColumn(const char *table, const char *column);
    // The text for a failure SQLite reported itself: its result code and message.
    QString errorText(int code, const QString &message) const;

    // Makes UPPER and LOWER work on Cyrillic, and LIKE case-sensitive, on
    // any connection of the register (the admin tool's too).
    static void prepareConnection(QSqlDatabase &db);
    // SQLite's own handle of an open connection; nullptr when there is none.
    static sqlite3 *handle(const QSqlDatabase &db);

private:
    SqliteDialect m_dialect;
    QString m_folder;
    QString m_sequenceConnection;
    std::unique_ptr<SqliteRegisterFiles> m_files;
    bool m_readOnly = false;
    // During a bulk write numbers are reserved in blocks, like Oracle's
    // CACHE: one write of the sequence file serves many draws. Numbers of a
    // block left unused when the write ends are never handed out.
    struct SequenceBlock
    {
        qint64 next = 0;
        qint64 last = -1;
    };
    QHash<QString, SequenceBlock> m_sequenceBlocks;
    qint64 m_sequenceBlockSize = 1;
    // The synchronous levels a bulk write replaced, per schema ("main",
    // "ZEM_DEVELOPER") of the register connection and of the sequences'.
    QList<std::pair<QString, int>> m_savedSynchronous;
    int m_savedSequenceSynchronous = -1;
    // Why the register file, or the sequence file, is not in use; empty when it is.
    QString m_registerProblem;
    QString m_sequenceProblem;
};
