#pragma once

#include "connectionsettings.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TOraSession;

// Who runs an action on the register, for the messages of those refused.
struct BulkActionHolder
{
    QString action; // "load", "dates", "restore", "manual"
    QString user;   // the account the program runs under
    QString program;
    QString host;
    qint64 pid = 0;
    QDateTime since;

    static BulkActionHolder current(const QString &action);
    // "key=value" lines, UTF-8; fromText reads them back (an empty holder
    // when the text holds none).
    QByteArray toText() const;
    static BulkActionHolder fromText(const QByteArray &text);
    // "загрузка реестра из книги (начал(а) ivanov, программа zivede-admin,
    // компьютер ws-12, процесс 4242, с 13.12.2026 07:40:01)"
    QString description() const;
    // The action's name in the user's words.
    static QString actionName(const QString &action);
};

// One action that changes the register wholesale at a time: the load, the
// installation dates, a snapshot and a restore. The lock is held for the
// whole action and let go when the object goes (or the program ends). A
// second action is refused at once: the constructor throws DbError naming
// what runs, who started it and since when, and nothing has changed.
//
// An action that changes rows also keeps other users' changes out for its
// length: a transaction of another session is refused when it opens
// (TOraSession asks DbEngine::admitWriter), and the action waits a few
// seconds for transactions already open, then gives up with a message.
// The action's own sessions are marked with TOraSession::setInBulkAction.
//
// SQLite: flock on two lock files in the register's folder ("zivede.lock",
// which also holds the holder's description, and "zivede-writers.lock"),
// never a lock on the register's own files. PostgreSQL: advisory locks on a
// connection of the lock's own, whose last statement names the holder.
class BulkActionLock
{
public:
    enum class Writers { Allowed, Excluded };
    static constexpr int writersWaitSeconds = 5;

    // session, when given, is marked as the action's own while the lock lives.
    BulkActionLock(const ConnectionSettings &settings, const QString &action, Writers writers,
                   TOraSession *session = nullptr);
    ~BulkActionLock();
    BulkActionLock(const BulkActionLock &) = delete;
    BulkActionLock &operator=(const BulkActionLock &) = delete;

    // Texts shared with the engines' refusal of a change.
    static QString refusedText(const QString &action, const BulkActionHolder &holder);
    static QString changeRefusedText(const BulkActionHolder &holder);
    static QString writersBusyText(const QString &action);

    class Backend;

private:
    std::unique_ptr<Backend> m_backend;
    TOraSession *m_session;
};

// The advisory-lock keys of a PostgreSQL register, and the statement that
// reads back the holder of the action lock; shared with PostgresEngine.
namespace PostgresBulkLock {
inline constexpr int keySpace = 0x7A697664; // "zivd"
inline constexpr int actionKey = 1;
inline constexpr int writersKey = 2;
// Reads the description of whoever holds key; empty holder when none.
QString holderSql(int key);
BulkActionHolder holderFromQuery(const QString &query);
} // namespace PostgresBulkLock

// The lock files of an embedded register; shared with SqliteEngine.
namespace SqliteBulkLock {
inline constexpr const char *actionFileName = "zivede.lock";
inline constexpr const char *writersFileName = "zivede-writers.lock";
// Opens (creating) a lock file with the register's file mode; -1 on failure.
int openLockFile(const QString &folder, const char *name);
BulkActionHolder readHolder(const QString &folder);
} // namespace SqliteBulkLock
