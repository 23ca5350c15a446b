#include "sqliteengine.h"

#include "bulkactionlock.h"
#include "columnlimits.h"
#include "dberror.h"
#include "sqliteregisterfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Changes the case of ASCII and of the basic Cyrillic letters (U+0400 to
// U+045F) directly in UTF-8 into dst, which has room for size bytes; false
// when the text holds anything else.
template<bool toUpper>
bool changeCaseFast(const char *text, int size, char *dst)
{
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (toUpper)
                dst[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
            else
                dst[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
            continue;
        }
        if ((c != 0xD0 && c != 0xD1) || i + 1 >= size)
            return false;
        const auto n = static_cast<unsigned char>(text[i + 1]);
        if (n < 0x80 || n > 0xBF)
            return false;
        // The code point's offset from U+0400: 0x00..0x7F.
        int offset = (c == 0xD0 ? 0 : 0x40) + (n - 0x80);
        if (toUpper) {
            if (offset >= 0x30 && offset <= 0x4F) // а..я
                offset -= 0x20;
            else if (offset >= 0x50 && offset <= 0x5F) // ѐ..џ
                offset -= 0x50;
        } else {
            if (offset >= 0x10 && offset <= 0x2F) // А..Я
                offset += 0x20;
            else if (offset <= 0x0F) // Ѐ..Џ
                offset += 0x50;
        }
        if (offset >= 0x60)
            return false; // beyond the basic letters
        dst[i] = char(offset < 0x40 ? 0xD0 : 0xD1);
        dst[i + 1] = char(0x80 + (offset & 0x3F));
        ++i;
    }
    return true;
}

template<bool toUpper>
void caseFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    // Called for every row of a list: the result is written straight into
    // memory SQLite takes over, with no copy in between.
    auto *out = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(size) + 1));
    if (!text || !out) {
        sqlite3_free(out);
        sqlite3_result_error_nomem(context);
        return;
    }
    if (changeCaseFast<toUpper>(text, size, out)) {
        sqlite3_result_text(context, out, size, sqlite3_free);
        return;
    }
    sqlite3_free(out);
    const QString s = QString::fromUtf8(text, size);
    const QByteArray changed = (toUpper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(context, changed.constData(), int(changed.size()), SQLITE_TRANSIENT);
}

void execOrThrow(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DbError(query.lastError().text(), sql);
}

} // namespace

QString SqliteDialect::dateLiteral(const QString &ddmmyyyy) const
{
    // Dates are kept as 'yyyy-mm-dd hh:mm:ss' text, so they compare as text.
    return ddmmyyyy.mid(6, 4) + QLatin1Char('-') + ddmmyyyy.mid(3, 2) + QLatin1Char('-') +
           ddmmyyyy.left(2) + QLatin1String(" 00:00:00");
}

SqliteEngine::~SqliteEngine()
{
    SqliteEngine::close();
}

sqlite3 *SqliteEngine::handle(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void SqliteEngine::prepareConnection(QSqlDatabase &db)
{
    sqlite3 *sqlite = handle(db);
    if (!sqlite)
        throw DbError(QStringLiteral("Нет дескриптора соединения SQLite"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(sqlite, "upper", 1, flags, nullptr, &caseFunction<true>, nullptr,
                            nullptr);
    sqlite3_create_function(sqlite, "lower", 1, flags, nullptr, &caseFunction<false>, nullptr,
                            nullptr);
    execOrThrow(db, QStringLiteral("PRAGMA case_sensitive_like = ON"));
    // A large ORDER BY (a report's rows) is sorted with a helper thread:
    // before its first row is read nothing else runs, and a report of
    // 400 000 rows gets its first row in 1.3 s instead of 1.5 s.
    execOrThrow(db, QStringLiteral("PRAGMA threads = 1"));
}

namespace {

// Opens a plain connection to a register file by its URI; throws the reason
// in the user's words when SQLite cannot read it.
void openFile(QSqlDatabase &db, const QString &uri, const QString &path, int busyTimeoutMs)
{
    db.setDatabaseName(uri);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        throw DbError(
            QStringLiteral("Файл \"%1\" не открывается: %2").arg(path, db.lastError().text()));
}

// The number of tables of those names (a comma-separated list) in a schema;
// throws when the file turns out damaged or no database once SQLite reads it.
int countTables(QSqlDatabase &db, const QString &schema, const QString &tables, const QString &path)
{
    QSqlQuery query(db);
    const QString names = QLatin1Char('\'') +
                          QString(tables).replace(QLatin1String(", "), QLatin1String("', '")) +
                          QLatin1Char('\'');
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' "
                                   "AND upper(name) IN (%2)")
                        .arg(schema, names)) ||
        !query.next())
        throw DbError(SqliteRegisterFiles::damagedText(path, query.lastError().text()));
    return query.value(0).toInt();
}

} // namespace

QSqlDatabase SqliteEngine::open(const QString &connectionName, const ConnectionSettings &settings)
{
    m_folder = settings.sqliteFolder();
    if (m_folder.isEmpty())
        throw DbError(QStringLiteral("Не указана папка реестра: ожидается sqlite:ПАПКА"));
    m_files = std::make_unique<SqliteRegisterFiles>(m_folder);
    m_folder = QDir::toNativeSeparators(QDir(m_folder).absolutePath());
    // Nothing here creates or rewrites a file: SQLite would take a missing or
    // empty file for a new database. Only zivede-admin init makes registers.
    if (const QString problem = m_files->folderProblem(); !problem.isEmpty())
        throw DbError(problem);
    const QString primaryName = QLatin1String(primaryFileName);
    if (const QString problem = m_files->fileProblem(primaryName); !problem.isEmpty())
        throw DbError(problem);
    m_readOnly = m_files->readOnly();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    openFile(db, m_files->uri(primaryName), m_files->path(primaryName), busyTimeoutMs);
    prepareConnection(db);
    countTables(db, QStringLiteral("main"), QStringLiteral("SQLITE_MASTER"),
                m_files->path(primaryName));
    // The primary file takes part in every write transaction; in WAL mode its
    // readers and writers do not block each other either. A register that
    // can only be read keeps the mode its files have.
    if (!m_readOnly)
        execOrThrow(db, QStringLiteral("PRAGMA main.journal_mode = WAL"));

    // Without a sound register file the "link" is down: statements on the
    // register's tables then fail as they would with the link down, and
    // their message says what is wrong with the file.
    const QString registerName = QLatin1String(registerFileName);
    const QString registerPath = m_files->path(registerName);
    m_registerProblem = m_files->fileProblem(registerName);
    if (m_registerProblem.isEmpty()) {
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ZEM_DEVELOPER"));
        attach.addBindValue(m_files->uri(registerName));
        if (!attach.exec())
            m_registerProblem =
                SqliteRegisterFiles::damagedText(registerPath, attach.lastError().text());
    }
    if (m_registerProblem.isEmpty()) {
        try {
            // Any of the register's own tables will do: one may be renamed
            // for a while by whoever looks after the register.
            const QString tables =
                QStringLiteral("INVENT_ARMS, INVENT_DEPTS, INVENT_DEVREESTR, INVENT_ARMDEVS");
            if (countTables(db, QStringLiteral("ZEM_DEVELOPER"), tables, registerPath) == 0)
                m_registerProblem = SqliteRegisterFiles::notRegisterText(registerPath, tables);
        } catch (const DbError &error) {
            m_registerProblem = error.serverText();
        }
        if (m_registerProblem.isEmpty())
            m_keepsHistory = countTables(db, QStringLiteral("ZEM_DEVELOPER"),
                                         QStringLiteral("INVENT_HISTORY_WRITER"), registerPath) > 0;
        if (!m_registerProblem.isEmpty())
            execOrThrow(db, QStringLiteral("DETACH DATABASE ZEM_DEVELOPER"));
        else if (!m_readOnly)
            execOrThrow(db, QStringLiteral("PRAGMA ZEM_DEVELOPER.journal_mode = WAL"));
    }
    if (m_registerProblem.isEmpty()) {
        // Every list of workstations reads all of their index; with SQLite's
        // default 2 MB of page cache a register of 100 000 workstations goes
        // back to the file for it on each refresh (0.16 s to the first rows
        // instead of 0.14 s). 8 MB holds that index (6 MB) and keeps a list
        // of a million rows under 200 MB. The cache is a ceiling, taken only
        // as pages are read.
        execOrThrow(db,
                    QStringLiteral("PRAGMA ZEM_DEVELOPER.cache_size = -%1").arg(registerCacheKib));
    }

    const QString sequencesName = QLatin1String(sequencesFileName);
    m_sequenceProblem = m_files->fileProblem(sequencesName);
    if (m_sequenceProblem.isEmpty()) {
        m_sequenceConnection = connectionName + QLatin1String("_sequences");
        QSqlDatabase seq =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sequenceConnection);
        const QString path = m_files->path(sequencesName);
        try {
            openFile(seq, m_files->uri(sequencesName), path, busyTimeoutMs);
            if (countTables(seq, QStringLiteral("main"), QStringLiteral("SEQUENCES"), path) == 0)
                m_sequenceProblem =
                    SqliteRegisterFiles::notRegisterText(path, QStringLiteral("SEQUENCES"));
            else if (!m_readOnly)
                execOrThrow(seq, QStringLiteral("PRAGMA journal_mode = WAL"));
        } catch (const DbError &error) {
            m_sequenceProblem = error.serverText();
        }
        if (!m_sequenceProblem.isEmpty())
            close();
    }
    return db;
}

void SqliteEngine::setHistoryWriter(QSqlDatabase &, const QString &user, bool bulk)
{
    m_historyUser = user;
    m_historyBulk = bulk;
}

// Runs one of the writer row's statements, prepared once per connection:
// they run twice in every write transaction, the load's thousands included.
void SqliteEngine::runWriterStatement(QSqlDatabase &db, sqlite3_stmt *&statement, const char *sql,
                                      bool bindWriter)
{
    sqlite3 *connection = handle(db);
    if (!connection)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), QLatin1String(sql));
    int code = SQLITE_OK;
    if (!statement)
        code =
            sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code == SQLITE_OK && bindWriter) {
        const QByteArray user = m_historyUser.toUtf8();
        code = m_historyUser.isEmpty() ? sqlite3_bind_null(statement, 1)
                                       : sqlite3_bind_text(statement, 1, user.constData(),
                                                           int(user.size()), SQLITE_TRANSIENT);
        if (code == SQLITE_OK)
            code =
                m_historyBulk ? sqlite3_bind_int(statement, 2, 1) : sqlite3_bind_null(statement, 2);
    }
    if (code == SQLITE_OK)
        code = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(connection);
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (code != SQLITE_OK)
        throw DbError(errorText(code, QString::fromUtf8(sqlite3_errmsg(connection))),
                      QLatin1String(sql));
}

void SqliteEngine::finalizeWriterStatements()
{
    sqlite3_finalize(m_insertWriter);
    sqlite3_finalize(m_deleteWriter);
    m_insertWriter = nullptr;
    m_deleteWriter = nullptr;
}

void SqliteEngine::afterBegin(QSqlDatabase &db)
{
    m_writerRow = false;
    if (!m_keepsHistory || m_readOnly || (m_historyUser.isEmpty() && !m_historyBulk))
        return;
    runWriterStatement(db, m_insertWriter, insertHistoryWriterSql, true);
    m_writerRow = true;
}

void SqliteEngine::beforeCommit(QSqlDatabase &db)
{
    if (!m_writerRow)
        return;
    runWriterStatement(db, m_deleteWriter, deleteHistoryWriterSql, false);
    m_writerRow = false;
}

void SqliteEngine::beforeClose(QSqlDatabase &db)
{
    finalizeWriterStatements();
    // Keeps the planner's statistics fresh as the register grows (SQLite's
    // advice for long-lived connections); cheap when nothing changed.
    QSqlQuery optimize(db);
    optimize.exec(QStringLiteral("PRAGMA optimize"));
}

namespace {

// The synchronous level of a schema; -1 when it cannot be read.
int synchronousLevel(QSqlDatabase &db, const QString &schema)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA %1.synchronous").arg(schema)) || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool setSynchronousLevel(QSqlDatabase &db, const QString &schema, int level)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA %1.synchronous = %2").arg(schema).arg(level));
}

// synchronous=NORMAL: in WAL mode, commits are synced at checkpoints only.
constexpr int bulkSynchronousLevel = 1;
// Numbers a bulk write reserves at a time; the most it leaves unused.
constexpr qint64 bulkSequenceBlock = 100;

} // namespace

void SqliteEngine::beginBulkWrite(QSqlDatabase &db)
{
    m_sequenceBlockSize = bulkSequenceBlock;
    if (m_readOnly || !m_savedSynchronous.isEmpty())
        return;
    QStringList schemas{QStringLiteral("main")};
    if (m_registerProblem.isEmpty())
        schemas << QStringLiteral("ZEM_DEVELOPER");
    for (const QString &schema : schemas) {
        const int level = synchronousLevel(db, schema);
        if (level <= bulkSynchronousLevel)
            continue; // already as fast, or unreadable: left alone
        if (!setSynchronousLevel(db, schema, bulkSynchronousLevel))
            continue;
        m_savedSynchronous.append({schema, level});
    }
    if (!m_sequenceConnection.isEmpty()) {
        QSqlDatabase seq = QSqlDatabase::database(m_sequenceConnection, false);
        const int level = synchronousLevel(seq, QStringLiteral("main"));
        if (level > bulkSynchronousLevel &&
            setSynchronousLevel(seq, QStringLiteral("main"), bulkSynchronousLevel))
            m_savedSequenceSynchronous = level;
    }
}

void SqliteEngine::endBulkWrite(QSqlDatabase &db)
{
    m_sequenceBlockSize = 1;
    m_sequenceBlocks.clear();
    // A passive checkpoint waits for nobody; it syncs the log before copying
    // it into the file, so the bulk write's commits are on disk. Failures
    // leave them to the next checkpoint SQLite makes by itself.
    for (const auto &[schema, level] : std::as_const(m_savedSynchronous)) {
        setSynchronousLevel(db, schema, level);
        QSqlQuery checkpoint(db);
        checkpoint.exec(QStringLiteral("PRAGMA %1.wal_checkpoint(PASSIVE)").arg(schema));
    }
    m_savedSynchronous.clear();
    if (m_savedSequenceSynchronous >= 0 && !m_sequenceConnection.isEmpty()) {
        QSqlDatabase seq = QSqlDatabase::database(m_sequenceConnection, false);
        setSynchronousLevel(seq, QStringLiteral("main"), m_savedSequenceSynchronous);
        QSqlQuery checkpoint(seq);
        checkpoint.exec(QStringLiteral("PRAGMA main.wal_checkpoint(PASSIVE)"));
    }
    m_savedSequenceSynchronous = -1;
}

void SqliteEngine::admitWriter(QSqlDatabase &)
{
    if (m_writersLock == -1) {
        m_writersLock = SqliteBulkLock::openLockFile(m_folder, SqliteBulkLock::writersFileName);
        if (m_writersLock < 0)
            m_writersLock = -2;
    }
    // Without the file nobody can hold it: the folder takes no new files.
    if (m_writersLock < 0)
        return;
    if (::flock(m_writersLock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw DbError(BulkActionLock::changeRefusedText(SqliteBulkLock::readHolder(m_folder)));
}

void SqliteEngine::releaseWriter()
{
    if (m_writersLock >= 0)
        ::flock(m_writersLock, LOCK_UN);
}

void SqliteEngine::close()
{
    finalizeWriterStatements();
    if (m_writersLock >= 0)
        ::close(m_writersLock);
    m_writersLock = -1;
    if (m_sequenceConnection.isEmpty())
        return;
    {
        QSqlDatabase seq = QSqlDatabase::database(m_sequenceConnection, false);
        seq.close();
    }
    QSqlDatabase::removeDatabase(m_sequenceConnection);
    m_sequenceConnection.clear();
}

qint64 SqliteEngine::nextSequenceValue(const QString &sequenceName)
{
    if (m_sequenceConnection.isEmpty())
        throw DbError(QStringLiteral("Последовательность %1 недоступна. %2")
                          .arg(sequenceName, m_sequenceProblem));
    const QString name = sequenceName.toUpper();
    SequenceBlock &block = m_sequenceBlocks[name];
    if (block.next <= block.last)
        return block.next++;

    QSqlDatabase seq = QSqlDatabase::database(m_sequenceConnection, false);
    QSqlQuery query(seq);
    // Its own connection in autocommit: the numbers are taken at once,
    // whatever becomes of the session's transaction.
    query.prepare(
        QStringLiteral("UPDATE SEQUENCES SET VALUE = VALUE + ? WHERE NAME = ? RETURNING VALUE"));
    query.addBindValue(m_sequenceBlockSize);
    query.addBindValue(name);
    if (!query.exec())
        throw DbError(errorText(query.lastError()));
    if (!query.next())
        throw DbError(QStringLiteral("Последовательность %1 не существует").arg(sequenceName));
    const qint64 last = query.value(0).toLongLong();
    query.finish();
    block.last = last;
    block.next = last - m_sequenceBlockSize + 1;
    return block.next++;
}

QString SqliteEngine::errorText(const QSqlError &error) const
{
    return errorText(error.nativeErrorCode().toInt(), DbEngine::errorText(error));
}

bool SqliteEngine::isDateColumn(const char *table, const char *column)
{
    static constexpr std::pair<const char *, const char *> dateColumns[] = {
        {"INVENT_ARMDEVS", "INSDATE"},
        {"INVENT_DATES", "INSTDAT"},
    };
    for (const auto &[dateTable, dateColumn] : dateColumns) {
        if (sqlite3_stricmp(table, dateTable) == 0 && sqlite3_stricmp(column, dateColumn) == 0)
            return true;
    }
    return false;
}

QString SqliteEngine::errorText(int code, const QString &message) const
{
    const QString text = message.trimmed();
    const int primary = code & 0xff;
    if (primary == SQLITE_READONLY && m_files)
        return m_files->readOnlyText() + DbError::technicalLine(text);
    if ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && m_files) {
        return SqliteRegisterFiles::damagedText(m_files->path(QLatin1String(registerFileName)),
                                                text);
    }
    if (!m_registerProblem.isEmpty() &&
        (text.contains(QLatin1String("no such table")) ||
         text.contains(QLatin1String("ZEM_DEVELOPER"), Qt::CaseInsensitive)))
        return m_registerProblem + DbError::technicalLine(text);
    const QString tooLong = ColumnLimits::tooLongMessage(text);
    if (!tooLong.isEmpty())
        return tooLong;
    // The primary code alone: extended codes keep it in the low byte.
    if (primary == SQLITE_BUSY || text.contains(QLatin1String("locked"))) {
        return QStringLiteral("Реестр в папке \"%1\" занят: другая программа держит блокировку "
                              "записи файла реестра дольше %2 с. Повторите действие позже.")
                   .arg(m_folder)
                   .arg(busyTimeoutMs / 1000) +
               DbError::technicalLine(text);
    }
    return text;
}
