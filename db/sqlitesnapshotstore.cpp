/*
 * Takes, lists, describes, restores and removes snapshots of an embedded register as standalone
 * SQLite files in a subfolder of the register's folder. write copies the schema ZEM_DEVELOPER of
 * the session's connection into a hidden ".part" file with SQLite's online backup, takes the copy
 * out of WAL mode and renames it into place; on any failure the part file is deleted. restore
 * attaches the snapshot, and the sequences file when it exists, to the session's own connection
 * under fixed aliases, checks the equipment tables, raises the sequence counters, then swaps the
 * table rows in one transaction, detaching on every path. describe opens a snapshot on a
 * connection of its own and counts its rows.
 */
#include "sqlitesnapshotstore.h"

#include "dbengine.h"
#include "dberror.h"
#include "sqliteengine.h"
#include "sqliteregisterfiles.h"
#include "torasession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// The SQL texts below spell these aliases out literally, so a change here must be made there too.
const QString snapshotAlias = QStringLiteral("ZIVEDE_SNAPSHOT");
const QString sequencesAlias = QStringLiteral("ZIVEDE_SEQUENCES");
// Only the alias is spliced into the text; the file path is bound as a parameter.
const QString attachSql = QStringLiteral("ATTACH DATABASE ? AS %1");
const QString detachSql = QStringLiteral("DETACH DATABASE %1");
// restore compares this count with the number of equipment tables, so a file missing any one of
// them is rejected.
const QString countTablesSql =
    QStringLiteral("SELECT count(*) FROM ZIVEDE_SNAPSHOT.sqlite_master WHERE type = 'table' "
                   "AND name IN (%1)")
        .arg(EquipmentTables::quotedList());
// A number already drawn stays drawn: the counter only moves up, to the
// largest key the snapshot holds.
const QString advanceSequenceSql = QStringLiteral(
    "UPDATE ZIVEDE_SEQUENCES.SEQUENCES SET VALUE = max(VALUE, (SELECT coalesce(max(CAST(K AS "
    "INTEGER)), 0) FROM (SELECT %2 K FROM ZIVEDE_SNAPSHOT.%1 UNION ALL SELECT %4 FROM "
    "ZIVEDE_SNAPSHOT.%3))) WHERE NAME = '%5'");
// A negative cache_size is in KiB rather than pages, and it applies to the ZEM_DEVELOPER schema
// only.
const QString cacheSizeSql = QStringLiteral("PRAGMA ZEM_DEVELOPER.cache_size = %1");
const QString deleteSql = QStringLiteral("DELETE FROM ZEM_DEVELOPER.%1");
// %2 is one column list used for both the insert and the select, so the columns pair up by name
// whatever their order in either file.
const QString copyBackSql =
    QStringLiteral("INSERT INTO ZEM_DEVELOPER.%1 (%2) SELECT %2 FROM ZIVEDE_SNAPSHOT.%1");
// Run on a snapshot's own connection, so the table name needs no schema prefix.
const QString countRowsSql = QStringLiteral("SELECT count(*) FROM %1");

// Group 1 is the stamp (eight digits, underscore, six digits, optionally an underscore and a
// counter), group 2 the action: for NNNNNNNN_NNNNNN_2_import they are NNNNNNNN_NNNNNN_2 and
// import. Built once and shared by every caller.
const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}_\\d{6}(?:_\\d+)?)_([a-z][a-z0-9]*)$"));
    return pattern;
}

// What a failed write of the copy means to the person who has to fix it.
QString writeFailure(int code, sqlite3 *db)
{
    // The connection's message when there is a connection, otherwise SQLite's generic text for the
    // code, as after close() has already released the handle.
    const QString sqliteText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    // Masking keeps the primary code, so extended codes such as a variant of SQLITE_READONLY fall
    // into the same case.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("на диске нет места (%1)").arg(sqliteText);
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав на запись (%1)").arg(sqliteText);
    default:
        return sqliteText;
    }
}

// A plain connection to one file of SQLite's own, closed when it goes.
class SqliteFile
{
public:
    // A failed open does not throw: callers check openCode(), and the handle SQLite may still
    // return is closed by the destructor.
    SqliteFile(const QString &path, int flags)
    {
        m_code = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    }
    ~SqliteFile() { sqlite3_close(m_db); }
    // Copying is deleted so the one handle is closed exactly once.
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    int openCode() const { return m_code; }
    // sqlite3_close's own result, for a copy that must be complete on disk.
    int close()
    {
        const int code = sqlite3_close(m_db);
        // Cleared so the destructor's sqlite3_close gets null and does nothing.
        m_db = nullptr;
        return code;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_code = SQLITE_OK;
};

// Returns the row count or throws DbError carrying the SQL; -1 marks failure because count(*) is
// never negative.
qint64 countRows(sqlite3 *db, const QString &table)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = countRowsSql.arg(table).toUtf8();
    qint64 rows = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (rows < 0)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(sql));
    return rows;
}

} // namespace

// m_folder is the snapshots subfolder; m_registerFolder is kept to find the sequences file and to
// derive the mode of new files.
SqliteSnapshotStore::SqliteSnapshotStore(TOraSession &session, const QString &registerFolder)
    : m_session(session)
    , m_registerFolder(registerFolder)
    , m_folder(QDir(registerFolder).filePath(QLatin1String(folderName)))
{
}

QString SqliteSnapshotStore::nameFor(const QString &stamp, const QString &action) const
{
    // Performs no check; stampOf accepts the result only when the action is lowercase letters and
    // digits starting with a letter.
    return stamp + QLatin1Char('_') + action;
}

QString SqliteSnapshotStore::stampOf(const QString &name) const
{
    const QRegularExpressionMatch match = namePattern().match(name);
    // An empty result means "not a snapshot", so names() skips any other .db file as well as a
    // well-formed stamp that is no valid time.
    if (!match.hasMatch() || !snapshotStampTime(match.captured(1)).isValid())
        return {};
    return match.captured(1);
}

QString SqliteSnapshotStore::filePath(const QString &name) const
{
    return QDir(m_folder).filePath(name + QLatin1String(".db"));
}

QString SqliteSnapshotStore::location() const
{
    return QStringLiteral("папка \"%1\"").arg(QDir::toNativeSeparators(m_folder));
}

QStringList SqliteSnapshotStore::names()
{
    QStringList found;
    // Only readable regular files; chopped(3) drops the ".db" suffix before the name is matched.
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Readable);
    for (const QString &file : files) {
        const QString name = file.chopped(3);
        if (!stampOf(name).isEmpty())
            found << name;
    }
    return found;
}

void SqliteSnapshotStore::write(const QString &name, const QString &, const QDateTime &)
{
    // Read before mkpath so only a folder created by this call has its mode set.
    const bool folderExisted = QFileInfo::exists(m_folder);
    // mkpath also succeeds when the folder already exists; isDir rejects a path that exists as
    // something else.
    if (!QDir().mkpath(m_folder) || !QFileInfo(m_folder).isDir())
        throw DbError(QStringLiteral("не удалось создать папку снимков"));
    // A new folder opens to those its files do.
    if (!folderExisted)
        ::chmod(QFile::encodeName(m_folder).constData(),
                SqliteRegisterFiles::newFileMode(m_registerFolder) == 0660 ? 0770 : 0700);
    const QString target = filePath(name);
    // A dotted name without the .db suffix, in the same folder: names() never lists it, and the
    // rename stays within one file system.
    const QString partial =
        QDir(m_folder).filePath(QLatin1Char('.') + name + QLatin1String(".part"));
    // Cleared first, so a leftover of the same name cannot be reused with its old contents and
    // mode, since createFile accepts an existing file.
    removeDeadParts();
    // Made first with the register's mode: SQLite takes an empty file for a
    // new database, and its journal gets the file's mode.
    if (!SqliteRegisterFiles::createFile(partial, m_registerFolder))
        throw DbError(
            QStringLiteral("файл \"%1\" не создаётся: %2")
                .arg(QDir::toNativeSeparators(partial), QString::fromLocal8Bit(::strerror(errno))));

    // The backup reads the schema ZEM_DEVELOPER of the session's own connection.
    sqlite3 *source = SqliteEngine::handle(m_session.database());
    if (!source)
        throw DbError(QStringLiteral("нет соединения с реестром"));
    QString failure;
    {
        SqliteFile copy(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        int code = copy.openCode();
        if (code == SQLITE_OK) {
            // One step copies every page inside one read transaction of the
            // register file: a consistent copy, while writers go on in WAL.
            sqlite3_backup *backup =
                sqlite3_backup_init(copy.handle(), "main", source, "ZEM_DEVELOPER");
            // When backup_init fails, the error sits on the destination connection.
            if (!backup) {
                code = sqlite3_errcode(copy.handle());
            } else {
                // With -1 the step returns SQLITE_DONE once every page is copied; finish then
                // reports the final result, otherwise the step's own error (for example
                // SQLITE_BUSY or SQLITE_FULL) is kept.
                code = sqlite3_backup_step(backup, -1);
                const int finished = sqlite3_backup_finish(backup);
                code = code == SQLITE_DONE ? finished : code;
            }
        }
        // A copy of its own, with no WAL file beside it: a single file that
        // can be moved, kept or opened read-only.
        if (code == SQLITE_OK)
            code = sqlite3_exec(copy.handle(), "PRAGMA journal_mode = DELETE", nullptr, nullptr,
                                nullptr);
        // The close result is checked as well; after close there is no connection left to ask for
        // a message, hence nullptr.
        if (code != SQLITE_OK)
            failure = writeFailure(code, copy.handle());
        else if ((code = copy.close()) != SQLITE_OK)
            failure = writeFailure(code, nullptr);
    }
    // QFile::rename does not overwrite an existing file, so a name that is already taken leaves
    // the older snapshot in place and reports failure.
    if (failure.isEmpty() && !QFile::rename(partial, target))
        failure = QStringLiteral("файл \"%1\" не переименован в \"%2\"")
                      .arg(QDir::toNativeSeparators(partial), QDir::toNativeSeparators(target));
    if (!failure.isEmpty()) {
        // Any journal SQLite left beside the part is removed by the next write's removeDeadParts.
        QFile::remove(partial);
        throw DbError(failure);
    }
}

void SqliteSnapshotStore::removeDeadParts()
{
    // Snapshots are written one at a time (under the register's
    // BulkActionLock): a part present now belongs to one that died, with
    // the journal or log SQLite kept beside it.
    const QDir folder(m_folder);
    // The names start with a dot, so QDir::Hidden is needed to list them.
    const QStringList parts =
        folder.entryList({QStringLiteral(".*.part"), QStringLiteral(".*.part-journal"),
                          QStringLiteral(".*.part-wal"), QStringLiteral(".*.part-shm")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &part : parts)
        QFile::remove(folder.filePath(part));
}

RegisterSnapshot SqliteSnapshotStore::describe(const QString &name)
{
    // The match is not checked: for a name outside the pattern, takenAt is invalid and action is
    // empty, and the open below decides whether the call succeeds.
    const QRegularExpressionMatch match = namePattern().match(name);
    RegisterSnapshot snapshot;
    snapshot.name = name;
    snapshot.takenAt = snapshotStampTime(match.captured(1));
    snapshot.action = match.captured(2);
    SqliteFile file(filePath(name), SQLITE_OPEN_READONLY);
    if (file.openCode() != SQLITE_OK)
        throw DbError(writeFailure(file.openCode(), file.handle()));
    // One count per table, in the order of RegisterSnapshots::tables(); the first failed count
    // throws and ends the description.
    for (const QString &table : RegisterSnapshots::tables())
        snapshot.rowCounts << countRows(file.handle(), table);
    return snapshot;
}

void SqliteSnapshotStore::attach(const QString &file, const QString &alias)
{
    QSqlQuery query(m_session.database());
    query.prepare(attachSql.arg(alias));
    query.addBindValue(file);
    if (!query.exec())
        throw m_session.failure(query.lastError(), attachSql.arg(alias));
}

void SqliteSnapshotStore::detach(const QString &alias)
{
    QSqlQuery query(m_session.database());
    query.exec(detachSql.arg(alias)); // gone with the connection at the latest
}

void SqliteSnapshotStore::restore(const QString &name)
{
    attach(filePath(name), snapshotAlias);
    // The sequences file is optional: when it is absent, only the tables are restored.
    const QString sequences =
        QDir(m_registerFolder).filePath(QLatin1String(SqliteEngine::sequencesFileName));
    bool sequencesAttached = false;
    try {
        QSqlQuery check(m_session.database());
        if (!check.exec(countTablesSql) || !check.next() ||
            check.value(0).toInt() != int(std::size(EquipmentTables::all)))
            throw DbError(QStringLiteral("файл \"%1\" не снимок реестра")
                              .arg(QDir::toNativeSeparators(filePath(name))));
        // Releases the statement, so it holds no read on the attached snapshot during the writes
        // and the detach.
        check.finish();
        if (QFileInfo::exists(sequences)) {
            attach(sequences, sequencesAlias);
            sequencesAttached = true;
            // Run while both aliases are attached and before the tables are replaced.
            advanceSequences();
        }
        replaceTables();
    } catch (...) {
        // Detached in reverse order of attaching, then the error is rethrown; the success path
        // below does the same.
        if (sequencesAttached)
            detach(sequencesAlias);
        detach(snapshotAlias);
        throw;
    }
    if (sequencesAttached)
        detach(sequencesAlias);
    detach(snapshotAlias);
}

void SqliteSnapshotStore::advanceSequences()
{
    for (const SnapshotSequence &sequence : snapshotSequences) {
        // Each key column is written as "table.column" and split at the first dot, so "A.ID" gives
        // table A and column ID.
        const QString first = QLatin1String(sequence.keyColumns[0]);
        const QString second = QLatin1String(sequence.keyColumns[1]);
        m_session.executeNative(advanceSequenceSql.arg(
            first.section(QLatin1Char('.'), 0, 0), first.section(QLatin1Char('.'), 1),
            second.section(QLatin1Char('.'), 0, 0), second.section(QLatin1Char('.'), 1),
            QLatin1String(sequence.name)));
    }
}

void SqliteSnapshotStore::replaceTables()
{
    // Filling the indexes of half a million rows touches pages all over the
    // file: a cache that holds them saves re-reading them (64 MB, this
    // connection only).
    m_session.executeNative(cacheSizeSql.arg(-65536));
    // Every table is emptied before any is filled, all between beginTransactionIfNeeded and
    // guard.commit.
    m_session.beginTransactionIfNeeded();
    TransactionGuard guard(m_session);
    for (const EquipmentTable &table : EquipmentTables::all)
        m_session.executeNative(deleteSql.arg(QLatin1String(table.name)));
    for (const EquipmentTable &table : EquipmentTables::all)
        m_session.executeNative(
            copyBackSql.arg(QLatin1String(table.name), QLatin1String(table.columns)));
    guard.commit();
}

void SqliteSnapshotStore::remove(const QString &name)
{
    const QString file = filePath(name);
    // Also fails, and throws, when the file is already gone.
    if (!QFile::remove(file))
        throw DbError(QStringLiteral("Не удалось удалить файл снимка \"%1\"")
                          .arg(QDir::toNativeSeparators(file)));
}
