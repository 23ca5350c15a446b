#pragma once

#include "dbengine.h"
#include "sqliteregisterfiles.h"

#include <QHash>

#include <utility>

struct sqlite3;
struct sqlite3_stmt;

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
    // The register's history: the triggers read who writes, and whether a
    // bulk action is under way, from a row of INVENT_HISTORY_WRITER that
    // lives as long as the transaction (plain SQLite has no session
    // variables a trigger could read). A transaction without the row, such
    // as one of the sqlite3 shell, is recorded as "вне программы".
    void setHistoryWriter(QSqlDatabase &db, const QString &user, bool bulk) override;
    void afterBegin(QSqlDatabase &db) override;
    void beforeCommit(QSqlDatabase &db) override;
    static constexpr const char *insertHistoryWriterSql =
        "INSERT INTO ZEM_DEVELOPER.INVENT_HISTORY_WRITER (USERNAME, BULK) VALUES (?, ?)";
    static constexpr const char *deleteHistoryWriterSql =
        "DELETE FROM ZEM_DEVELOPER.INVENT_HISTORY_WRITER";
    void endBulkWrite(QSqlDatabase &db) override;
    // A shared flock on the register folder's writers' lock file for the
    // transaction's length; refused while a bulk action holds it.
    void admitWriter(QSqlDatabase &db) override;
    void releaseWriter() override;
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
    void runWriterStatement(QSqlDatabase &db, sqlite3_stmt *&statement, const char *sql,
                            bool bindWriter);
    void finalizeWriterStatements();

    SqliteDialect m_dialect;
    QString m_folder;
    QString m_sequenceConnection;
    std::unique_ptr<SqliteRegisterFiles> m_files;
    bool m_readOnly = false;
    bool m_keepsHistory = false; // the register file has the history's tables
    QString m_historyUser;
    bool m_historyBulk = false;
    bool m_writerRow = false; // the open transaction holds a writer row
    sqlite3_stmt *m_insertWriter = nullptr;
    sqlite3_stmt *m_deleteWriter = nullptr;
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
    // The writers' lock file, opened at the first transaction; -1 before,
    // -2 when it cannot be (a register that can only be read).
    int m_writersLock = -1;
};
