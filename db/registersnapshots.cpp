/*
 * Implements the snapshot manager: each instance opens a session of its own, marks it as serving a
 * bulk action, and picks a SQLite or PostgreSQL store by the settings' backend; the store does the
 * copying, while this code names, orders, prunes and restores. Each name carries a stamp of the
 * second it was taken, plus a counter when several fall in one second, and every ordering here
 * sorts by that stamp, never by name. take and restore hold the register's BulkActionLock around
 * their work, while takeBefore skips it for callers that hold it already. A restore first
 * snapshots the current rows, then restores inside a history bulk scope, records one history row,
 * and prunes last.
 */
#include "registersnapshots.h"

#include "bulkactionlock.h"
#include "dberror.h"
#include "postgressnapshotstore.h"
#include "registerhistory.h"
#include "snapshotstore.h"
#include "sqlitesnapshotstore.h"
#include "torasession.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// Every field is fixed-width and the most significant comes first, so stamps sort as text in time
// order; the result is 15 characters, which StampOrder and snapshotStampTime rely on when they
// take left(15).
const QString stampFormat = QStringLiteral("yyyyMMdd_HHmmss");

// "yyyyMMdd_HHmmss" then an optional "_n": snapshots taken within one second
// are told apart, and ordered, by n.
struct StampOrder
{
    QString seconds;
    int n = 1;

    // The counter starts at index 16, past the underscore at 15, and a stamp without one counts as
    // 1. For a seconds part S: S gives 1, S_2 gives 2 and S_10 gives 10, so S_10 sorts after S_2,
    // which a plain text comparison would not do.
    static StampOrder of(const QString &stamp)
    {
        StampOrder order;
        order.seconds = stamp.left(15);
        if (stamp.size() > 16)
            order.n = stamp.mid(16).toInt();
        return order;
    }
    bool operator<(const StampOrder &other) const
    {
        // The counter is compared as a number, and only between stamps of the same second.
        return seconds != other.seconds ? seconds < other.seconds : n < other.n;
    }
};

void requireAction(const QString &action)
{
    // The name is checked before it reaches the store: a lower-case Latin letter, then at most 31
    // lower-case letters or digits.
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9]{0,31}$"));
    if (!pattern.match(action).hasMatch())
        throw DbError(QStringLiteral("Неверное имя действия снимка \"%1\": ожидаются строчные "
                                     "латинские буквы и цифры")
                          .arg(action));
}

} // namespace

QDateTime snapshotStampTime(const QString &stamp)
{
    // Any counter suffix is ignored; a stamp that does not parse gives an invalid QDateTime.
    return QDateTime::fromString(stamp.left(15), stampFormat);
}

RegisterSnapshots::RegisterSnapshots(const ConnectionSettings &settings, int kept)
    : m_session(std::make_unique<TOraSession>())
    , m_kept(std::max(1, kept))
{
    m_session->setSettings(settings);
    // Its changes are those of the action it serves.
    m_session->setInBulkAction(true);
    // An unknown backend throws from the constructor, so no half-built object is left with m_store
    // unset.
    switch (settings.backend()) {
    case ConnectionSettings::Backend::Sqlite:
        m_store = std::make_unique<SqliteSnapshotStore>(*m_session, settings.sqliteFolder());
        break;
    case ConnectionSettings::Backend::Postgres:
        m_store = std::make_unique<PostgresSnapshotStore>(*m_session);
        break;
    case ConnectionSettings::Backend::Invalid:
        throw DbError(QStringLiteral("Снимки реестра: неизвестный вид строки подключения \"%1\"")
                          .arg(settings.url));
    }
}

RegisterSnapshots::~RegisterSnapshots() = default;

const QStringList &RegisterSnapshots::tables()
{
    // Built on the first call and shared by every later one.
    static const QStringList names = EquipmentTables::names();
    return names;
}

QString RegisterSnapshots::restoreCommand(const ConnectionSettings &settings, const QString &name)
{
    // SQLite is given as "sqlite:" plus the absolute folder, so the command works from any
    // directory. PostgreSQL URLs lose their password. Any other URL is used as it stands.
    QString db = settings.url;
    if (settings.backend() == ConnectionSettings::Backend::Sqlite)
        db = QLatin1String("sqlite:") + QDir(settings.sqliteFolder()).absolutePath();
    else if (settings.backend() == ConnectionSettings::Backend::Postgres)
        db = QUrl(settings.url).toString(QUrl::RemovePassword);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    // A value with any character outside the plain set is put in single quotes, and each inner
    // quote becomes '\'' (close, escape, reopen). A folder path with a space therefore stays one
    // shell word.
    if (!plain.match(db).hasMatch())
        db = QLatin1Char('\'') + db.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
             QLatin1Char('\'');
    return QStringLiteral("zivede-admin snapshot restore %1 --db %2").arg(name, db);
}

QString RegisterSnapshots::takeBefore(const TOraSession &session, const QString &action)
{
    // zivede.conf is read on every call, with the default count used when the file is invalid. No
    // lock is taken, because the calling action holds it already.
    const AppConfig config = AppConfig::load();
    const int kept = config.isValid() ? config.snapshotsKept : AppConfig::defaultSnapshotsKept;
    return RegisterSnapshots(session.settings(), kept).takeHeld(action);
}

QString RegisterSnapshots::take(const QString &action)
{
    requireAction(action);
    // Writers stay allowed because the snapshot is one consistent read. The lock is released when
    // it goes out of scope, after pruning.
    const BulkActionLock lock(m_session->settings(), action, BulkActionLock::Writers::Allowed);
    return takeHeld(action);
}

QString RegisterSnapshots::takeHeld(const QString &action)
{
    // The write comes before pruning, so a failed write drops no old snapshot.
    const QString name = write(action);
    prune();
    return name;
}

QString RegisterSnapshots::write(const QString &action)
{
    requireAction(action);
    try {
        m_session->connectToDatabase();
        // Later than every snapshot of the same second, even one since
        // dropped: names order the snapshots, and a reused name would sort
        // before newer ones.
        const QDateTime now = QDateTime::currentDateTime();
        const QString seconds = now.toString(stampFormat);
        // For example, existing stamps S and S_2 in this second give last 2, so the new stamp is
        // S_3. A single bare S gives last 1 and the new stamp S_2. With none in this second, last
        // stays 0 and the bare stamp is used.
        int last = 0;
        for (const QString &existing : m_store->names()) {
            const StampOrder order = StampOrder::of(m_store->stampOf(existing));
            if (order.seconds == seconds)
                last = std::max(last, order.n);
        }
        const QString stamp =
            last == 0 ? seconds : seconds + QLatin1Char('_') + QString::number(last + 1);
        const QString name = m_store->nameFor(stamp, action);
        m_store->write(name, action, now);
        return name;
    } catch (const DbError &e) {
        // The error is rethrown with the store's location, so the text says where the snapshot was
        // to go; the failing statement is kept.
        throw DbError(QStringLiteral("Не удалось сделать снимок реестра (%1): %2")
                          .arg(m_store->location(), e.serverText()),
                      e.statement());
    }
}

QList<QString> RegisterSnapshots::namesOldestFirst()
{
    m_session->connectToDatabase();
    QList<QString> names = m_store->names();
    // The comparator asks the store for both stamps on every comparison.
    std::sort(names.begin(), names.end(), [this](const QString &a, const QString &b) {
        return StampOrder::of(m_store->stampOf(a)) < StampOrder::of(m_store->stampOf(b));
    });
    return names;
}

void RegisterSnapshots::prune()
{
    // The new snapshot is safely written; failing to drop an old one must not
    // stop the action it was taken for. The next snapshot tries again.
    try {
        const QList<QString> names = namesOldestFirst();
        // Drops from the oldest end until m_kept remain. With seven snapshots and m_kept 5,
        // indices 0 and 1 are removed.
        for (qsizetype i = 0; i + m_kept < names.size(); ++i)
            m_store->remove(names.at(i));
    } catch (const DbError &) {
    }
}

QList<RegisterSnapshot> RegisterSnapshots::list()
{
    QList<RegisterSnapshot> snapshots;
    // The listing itself is outside the try, so a failure to list throws; only a single unreadable
    // snapshot is tolerated.
    for (const QString &name : namesOldestFirst()) {
        try {
            snapshots << m_store->describe(name);
        } catch (const DbError &) {
            // Listed all the same, without rows, so that it can be dropped.
            RegisterSnapshot unreadable;
            unreadable.name = name;
            unreadable.takenAt = snapshotStampTime(m_store->stampOf(name));
            snapshots << unreadable;
        }
    }
    return snapshots;
}

void RegisterSnapshots::requireExisting(const QString &name)
{
    m_session->connectToDatabase();
    // A name is accepted only if the store both gives it a stamp and lists it among its snapshots.
    if (m_store->stampOf(name).isEmpty() || !m_store->names().contains(name))
        throw DbError(
            QStringLiteral("Снимок реестра \"%1\" не найден (%2)").arg(name, m_store->location()));
}

QString RegisterSnapshots::restore(const QString &name)
{
    requireExisting(name);
    // Writers are excluded because the restore replaces every row of the five tables. Existence is
    // checked before the lock is taken, so an unknown name fails without waiting for the lock.
    const BulkActionLock lock(m_session->settings(), QLatin1String(restoreAction),
                              BulkActionLock::Writers::Excluded);
    // The current rows first, so the restore itself can be undone. The oldest
    // snapshots are dropped only afterwards: the one being restored may be
    // among them.
    const QString before = write(QLatin1String(restoreAction));
    try {
        // One row in the register's history, which the restore never rewinds.
        const HistoryBulkScope history(*m_session);
        m_store->restore(name);
    } catch (const DbError &e) {
        if (m_session->isConnectionLost()) {
            // The server undid the restore's one transaction with the connection.
            throw DbError(QStringLiteral("Связь с базой данных потеряна во время восстановления "
                                         "из снимка \"%1\": сервер отменил его, реестр остался "
                                         "как был (его состояние сохранено и в снимке \"%2\"). "
                                         "Повторить восстановление: %3")
                              .arg(name, before, restoreCommand(m_session->settings(), name)));
        }
        throw DbError(QStringLiteral("Реестр не восстановлен из снимка \"%1\" и остался как был "
                                     "(его состояние сохранено в снимке \"%2\"): %3")
                          .arg(name, before, e.serverText()),
                      e.statement());
    }
    // The returned failure text is discarded: the restore stands whether or not its history row
    // was written.
    RegisterHistory::recordBulk(*m_session,
                                {QLatin1String(RegisterHistory::restoreAction), name, before, {}});
    prune();
    return before;
}

void RegisterSnapshots::setHistoryUser(const QString &user)
{
    m_session->setHistoryUser(user);
}

void RegisterSnapshots::drop(const QString &name)
{
    requireExisting(name);
    // Unlike take and restore, dropping takes no BulkActionLock.
    m_store->remove(name);
}
