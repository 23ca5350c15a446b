/*
 * Takes a register-wide lock for a bulk action, so two bulk actions never run at once, and can
 * also keep ordinary writers out. For SQLite it uses flock on two files in the register folder.
 * The action file is held exclusively and carries the holder's description, and an exclusive lock
 * on the writers file is waited for while other sessions hold it shared. For PostgreSQL it uses
 * advisory locks on a connection of its own and puts the hex-encoded description in the statement
 * text, where other clients read it back from pg_stat_activity. BulkActionHolder turns the
 * holder's identity into key=value lines and back. The lock lasts as long as the BulkActionLock
 * object, which also flags the given session as being in a bulk action.
 */
#include "bulkactionlock.h"

#include "dbengine.h"
#include "dberror.h"
#include "sqliteregisterfiles.h"
#include "torasession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Used for both writing and reading, so since survives the round trip, to the second.
const QString sinceFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QString accountName()
{
    // The name of the effective user, or the numeric uid when the system has no entry for it.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

} // namespace

BulkActionHolder BulkActionHolder::current(const QString &action)
{
    BulkActionHolder holder;
    holder.action = action;
    holder.user = accountName();
    holder.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The executable's file name, or the application name when that is empty.
    if (holder.program.isEmpty())
        holder.program = QCoreApplication::applicationName();
    holder.host = QSysInfo::machineHostName();
    holder.pid = QCoreApplication::applicationPid();
    holder.since = QDateTime::currentDateTime();
    return holder;
}

QByteArray BulkActionHolder::toText() const
{
    QByteArray text;
    const auto line = [&text](const char *key, const QString &value) {
        // Newlines become spaces so each value stays on one line for fromText. An '=' inside a
        // value is harmless because fromText splits at the first one.
        QString clean = value;
        clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += key + QByteArray("=") + clean.toUtf8() + '\n';
    };
    line("action", action);
    line("user", user);
    line("program", program);
    line("host", host);
    line("pid", QString::number(pid));
    line("since", since.toString(sinceFormat));
    return text;
}

BulkActionHolder BulkActionHolder::fromText(const QByteArray &text)
{
    BulkActionHolder holder;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips lines with no '=' or an empty key. Unknown keys are ignored, and missing ones keep
        // their defaults. A pid that is not a number becomes 0, and a bad since becomes an invalid
        // QDateTime.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (key == "action")
            holder.action = value;
        else if (key == "user")
            holder.user = value;
        else if (key == "program")
            holder.program = value;
        else if (key == "host")
            holder.host = value;
        else if (key == "pid")
            holder.pid = value.toLongLong();
        else if (key == "since")
            holder.since = QDateTime::fromString(value, sinceFormat);
    }
    return holder;
}

QString BulkActionHolder::actionName(const QString &action)
{
    if (action == QLatin1String("load"))
        return QStringLiteral("загрузка реестра из книги");
    if (action == QLatin1String("dates"))
        return QStringLiteral("проставление дат установки");
    if (action == QLatin1String("restore"))
        return QStringLiteral("восстановление реестра из снимка");
    if (action == QLatin1String("manual"))
        return QStringLiteral("снимок реестра");
    // An action without a fixed phrase is named as given in a general phrase.
    return QStringLiteral("действие \"%1\" с реестром").arg(action);
}

QString BulkActionHolder::description() const
{
    // An empty action means no description could be read, so the holder is unknown. Only the known
    // parts are listed, and pid only when positive.
    if (action.isEmpty())
        return QStringLiteral("другое действие с реестром (кто его начал, неизвестно)");
    QStringList who;
    if (!user.isEmpty())
        who << QStringLiteral("начал(а) %1").arg(user);
    if (!program.isEmpty())
        who << QStringLiteral("программа %1").arg(program);
    if (!host.isEmpty())
        who << QStringLiteral("компьютер %1").arg(host);
    if (pid > 0)
        who << QStringLiteral("процесс %1").arg(pid);
    if (since.isValid())
        who << QStringLiteral("с %1").arg(since.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    return QStringLiteral("%1 (%2)").arg(actionName(action), who.join(QLatin1String(", ")));
}

QString BulkActionLock::refusedText(const QString &action, const BulkActionHolder &holder)
{
    return QStringLiteral("Реестр занят: уже идёт %1. Действие \"%2\" не начато, реестр не "
                          "изменён. Повторите его, когда то действие закончится.")
        .arg(holder.description(), BulkActionHolder::actionName(action));
}

QString BulkActionLock::changeRefusedText(const BulkActionHolder &holder)
{
    return QStringLiteral("Изменение не сохранено: сейчас идёт %1, и до его окончания реестр "
                          "другим пользователям не изменить. Повторите после его окончания.")
        .arg(holder.description());
}

QString BulkActionLock::writersBusyText(const QString &action)
{
    return QStringLiteral("Реестр изменяют другие пользователи: их изменения не сохранены или "
                          "не отменены за %1 с. Действие \"%2\" не начато, реестр не изменён. "
                          "Повторите, когда они сохранят или закроют свои окна.")
        .arg(BulkActionLock::writersWaitSeconds)
        .arg(BulkActionHolder::actionName(action));
}

// Holds only a virtual destructor: BulkActionLock owns a backend through this base, so destroying
// it runs the derived destructor, which lets the lock go.
class BulkActionLock::Backend
{
public:
    virtual ~Backend() = default;
};

namespace {

class SqliteLock : public BulkActionLock::Backend
{
public:
    SqliteLock(const QString &folder, const QString &action, BulkActionLock::Writers writers)
        : m_folder(folder)
    {
        m_action = SqliteBulkLock::openLockFile(folder, SqliteBulkLock::actionFileName);
        if (m_action < 0)
            throw DbError(cannotLockText(SqliteBulkLock::actionFileName));
        // LOCK_NB never waits. EWOULDBLOCK means another holder has the lock, and any other error
        // is a failure. errno is restored after close because cannotLockText reads it to describe
        // flock's error.
        if (::flock(m_action, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(m_action);
            errno = error;
            if (error != EWOULDBLOCK)
                throw DbError(cannotLockText(SqliteBulkLock::actionFileName));
            // The description is the one the current holder wrote into the same file.
            throw DbError(BulkActionLock::refusedText(action, SqliteBulkLock::readHolder(folder)));
        }
        const QByteArray text = BulkActionHolder::current(action).toText();
        // Truncating first keeps a shorter description from leaving the tail of an older one.
        // pwrite writes at offset 0.
        if (::ftruncate(m_action, 0) != 0 ||
            ::pwrite(m_action, text.constData(), size_t(text.size()), 0) != text.size()) {
            // Only the description is lost; the lock holds all the same.
        }
        if (writers == BulkActionLock::Writers::Excluded)
            excludeWriters(action);
    }

    ~SqliteLock() override { release(); }

private:
    // Reads errno when called, so it must run straight after the call that failed.
    QString cannotLockText(const char *name) const
    {
        return QStringLiteral("Не удалось занять реестр в папке \"%1\": файл блокировки \"%2\" "
                              "не создаётся или не блокируется (%3)")
            .arg(QDir::toNativeSeparators(m_folder), QLatin1String(name),
                 QString::fromLocal8Bit(::strerror(errno)));
    }

    void excludeWriters(const QString &action)
    {
        m_writers = SqliteBulkLock::openLockFile(m_folder, SqliteBulkLock::writersFileName);
        if (m_writers < 0) {
            // The text is built before release, which calls ftruncate and close and may change
            // errno.
            const QString text = cannotLockText(SqliteBulkLock::writersFileName);
            release();
            throw DbError(text);
        }
        // Other sessions hold it shared for the length of a transaction.
        const int tries = BulkActionLock::writersWaitSeconds * 20;
        for (int i = 0; i < tries; ++i) {
            if (::flock(m_writers, LOCK_EX | LOCK_NB) == 0)
                return;
            QThread::msleep(50);
        }
        // Called before throwing from the constructor, because no destructor will run to give the
        // action lock back.
        release();
        throw DbError(BulkActionLock::writersBusyText(action));
    }

    // A constructor that throws runs no destructor: lets go of all.
    void release()
    {
        if (m_writers >= 0)
            ::close(m_writers);
        m_writers = -1;
        // The action file is emptied before it is closed, so a later reader does not find this
        // holder's description. Closing a descriptor drops its flock lock.
        if (::ftruncate(m_action, 0) != 0) {
            // a stale description is overwritten by the next holder
        }
        ::close(m_action);
        m_action = -1;
    }

    QString m_folder;
    int m_action = -1;
    int m_writers = -1;
};

class PostgresLock : public BulkActionLock::Backend
{
public:
    PostgresLock(const ConnectionSettings &settings, const QString &action,
                 BulkActionLock::Writers writers)
    {
        m_session.setSettings(settings);
        m_session.connectToDatabase();
        // The holder's description is in the statement's text: the server
        // shows it for the connection while it idles holding the lock.
        const QString described =
            QStringLiteral(" AS zivede_bulk_action, '%1' AS holder")
                .arg(QString::fromLatin1(BulkActionHolder::current(action).toText().toHex()));
        QSqlQuery query(m_session.database());
        const QString tryLock = QStringLiteral("SELECT pg_try_advisory_lock(%1, %2)")
                                    .arg(PostgresBulkLock::keySpace)
                                    .arg(PostgresBulkLock::actionKey) +
                                described;
        // pg_try_advisory_lock answers false at once, without waiting, when another session holds
        // the key.
        if (!query.exec(tryLock) || !query.next())
            throw DbError(m_session.engine().errorText(query.lastError()), tryLock);
        if (!query.value(0).toBool()) {
            // Reading the holder is best effort: on failure found stays empty, and the refusal
            // then names an unknown holder.
            QSqlQuery holder(m_session.database());
            BulkActionHolder found;
            if (holder.exec(PostgresBulkLock::holderSql(PostgresBulkLock::actionKey)) &&
                holder.next())
                found = PostgresBulkLock::holderFromQuery(holder.value(0).toString());
            throw DbError(BulkActionLock::refusedText(action, found));
        }
        // With writers allowed, only the action key is held.
        if (writers == BulkActionLock::Writers::Allowed)
            return;
        // pg_advisory_lock waits without limit, so lock_timeout bounds its wait on sessions that
        // still hold the writers key.
        const QString wait =
            QStringLiteral("SET lock_timeout = '%1s'").arg(BulkActionLock::writersWaitSeconds);
        const QString lockWriters = QStringLiteral("SELECT pg_advisory_lock(%1, %2)")
                                        .arg(PostgresBulkLock::keySpace)
                                        .arg(PostgresBulkLock::writersKey) +
                                    described;
        if (!query.exec(wait))
            throw DbError(m_session.engine().errorText(query.lastError()), wait);
        if (!query.exec(lockWriters)) {
            const QSqlError error = query.lastError();
            // 55P03 is the SQLSTATE for lock_not_available, which the server raises when
            // lock_timeout runs out.
            if (error.nativeErrorCode() == QLatin1String("55P03"))
                throw DbError(BulkActionLock::writersBusyText(action));
            throw DbError(m_session.engine().errorText(error), lockWriters);
        }
    }

    // Released before the connection closes: a closed connection's locks go
    // only when the server's process for it has ended, which the client does
    // not wait for, so an action started right after this one could still
    // find the register busy. A connection already lost has let them go.
    ~PostgresLock() override
    {
        QSqlQuery query(m_session.database());
        // Releases both keys held by this connection. The result is not checked.
        query.exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    }

private:
    TOraSession m_session;
};

} // namespace

BulkActionLock::BulkActionLock(const ConnectionSettings &settings, const QString &action,
                               Writers writers, TOraSession *session)
    : m_session(session)
{
    switch (settings.backend()) {
    case ConnectionSettings::Backend::Sqlite:
        // A backend's constructor throws when the lock is not taken, and then the session flag
        // below is never set.
        m_backend = std::make_unique<SqliteLock>(settings.sqliteFolder(), action, writers);
        break;
    case ConnectionSettings::Backend::Postgres:
        m_backend = std::make_unique<PostgresLock>(settings, action, writers);
        break;
    case ConnectionSettings::Backend::Invalid:
        throw DbError(
            QStringLiteral("Неизвестный вид строки подключения \"%1\"").arg(settings.url));
    }
    if (m_session)
        m_session->setInBulkAction(true);
}

BulkActionLock::~BulkActionLock()
{
    // The destructor body runs before m_backend is destroyed, so the flag is cleared while the
    // lock is still held.
    if (m_session)
        m_session->setInBulkAction(false);
}

QString PostgresBulkLock::holderSql(int key)
{
    // In pg_locks, a two-key advisory lock has classid as the first key, objid as the second and
    // objsubid 2. Only granted exclusive locks in the current database are matched, and the
    // holder's statement text comes from pg_stat_activity.
    return QStringLiteral("SELECT a.query FROM pg_locks l JOIN pg_stat_activity a ON a.pid = "
                          "l.pid WHERE l.locktype = 'advisory' AND l.granted AND l.mode = "
                          "'ExclusiveLock' AND l.database = (SELECT oid FROM pg_database WHERE "
                          "datname = current_database()) AND l.classid = %1 AND l.objid = %2 "
                          "AND l.objsubid = 2")
        .arg(keySpace)
        .arg(key);
}

BulkActionHolder PostgresBulkLock::holderFromQuery(const QString &query)
{
    // Matches the lowercase hex that toHex writes into the lock statement.
    static const QRegularExpression described(QStringLiteral("'([0-9a-f]*)' AS holder"));
    const QRegularExpressionMatch match = described.match(query);
    if (!match.hasMatch())
        return {};
    return BulkActionHolder::fromText(QByteArray::fromHex(match.captured(1).toLatin1()));
}

int SqliteBulkLock::openLockFile(const QString &folder, const char *name)
{
    const QString path = QDir(folder).filePath(QLatin1String(name));
    // A new file is created through SqliteRegisterFiles. Only when the file already exists is it
    // opened plainly, and on any other failure -1 is returned with errno set.
    const int created = SqliteRegisterFiles::openNewFile(path, folder, O_RDWR);
    if (created >= 0 || errno != EEXIST)
        return created;
    // A lock file, never a register file: its own descriptor is harmless.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
}

BulkActionHolder SqliteBulkLock::readHolder(const QString &folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(actionFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes. A file that cannot be opened gives an empty holder, which
    // description() reports as unknown.
    return BulkActionHolder::fromText(file.read(4096));
}
