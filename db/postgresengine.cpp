#include "postgresengine.h"

#include "columnlimits.h"
#include "dberror.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

#include <libpq-fe.h>

namespace {

// Keepalives: an idle session learns within about half a minute that the
// server or the network went away, instead of on the user's next save.
const char keepaliveOptions[] =
    "keepalives=1;keepalives_idle=15;keepalives_interval=5;keepalives_count=3";

// SQLSTATE of a lock wait that ran out (lock_timeout).
const char lockNotAvailable[] = "55P03";

} // namespace

PostgresEngine::~PostgresEngine() = default;

QString PostgresEngine::connectFailureText(const QString &server, int timeoutSeconds,
                                           const QString &clientText)
{
    const QString text = clientText.trimmed();
    if (text.contains(QLatin1String("timeout expired"))) {
        return QStringLiteral("Сервер базы данных %1 не ответил за %2 с (%3)")
            .arg(server)
            .arg(timeoutSeconds)
            .arg(text);
    }
    return QStringLiteral("Нет связи с сервером базы данных %1: %2").arg(server, text);
}

QSqlDatabase PostgresEngine::open(const QString &connectionName, const ConnectionSettings &settings)
{
    const QUrl url(settings.url);
    if (!url.isValid() || url.host().isEmpty())
        throw DbError(QStringLiteral("Неверный адрес сервера PostgreSQL: %1").arg(settings.url));

    m_connectionName = connectionName;
    m_server = url.host() + QLatin1Char(':') + QString::number(url.port(5432));
    m_lost = false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName().isEmpty() ? settings.user : url.userName());
    db.setPassword(url.password().isEmpty() ? settings.password : url.password());
    // libpq takes 2 s as its least.
    const int timeout = qMax(2, settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds
                                                                   : defaultConnectTimeoutSeconds);
    QStringList options{QStringLiteral("connect_timeout=%1").arg(timeout),
                        QLatin1String(keepaliveOptions)};
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems())
        options << key + QLatin1Char('=') + value;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw DbError(connectFailureText(m_server, timeout, DbEngine::errorText(db.lastError())));

    QSqlQuery setup(db);
    // The list sorts the whole register by computed names: work_mem keeps
    // that sort in memory rather than on disk.
    const QString lockTimeout = QStringLiteral("SET lock_timeout TO '%1s'").arg(lockTimeoutSeconds);
    for (const QString &statement : {QStringLiteral("SET search_path TO zem_developer, public"),
                                     QStringLiteral("SET DateStyle TO 'ISO, DMY'"),
                                     QStringLiteral("SET client_encoding TO 'UTF8'"),
                                     QStringLiteral("SET work_mem TO '64MB'"), lockTimeout}) {
        if (!setup.exec(statement))
            throw DbError(errorText(setup.lastError()), statement);
    }
    // The reports' statements look costly to the planner (correlated
    // look-ups on every row), so PostgreSQL compiles them before running:
    // 0.4 s of compiling for a report over 100 000 devices that runs in 0.7 s
    // without it. A server older than 11 has no such setting, and nothing else
    // depends on it.
    setup.exec(QStringLiteral("SET jit TO off"));
    return db;
}

bool PostgresEngine::connectionBroken() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QSqlDriver *driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    auto *connection = *static_cast<PGconn *const *>(handle.constData());
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

QString PostgresEngine::errorText(const QSqlError &error) const
{
    const QString text = DbEngine::errorText(error);
    const QString code = error.nativeErrorCode();
    // Class 08 is a connection failure, 57P01 to 57P03 a server shutting down.
    const bool serverGone = code.startsWith(QLatin1String("08")) ||
                            code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
                            code == QLatin1String("57P03");
    if (m_lost || serverGone || connectionBroken()) {
        // Every later failure of the dead connection (the savepoint's undo,
        // the rollback) tells the same story as the first.
        if (!std::exchange(m_lost, true)) {
            const QString note = notifyConnectionLost();
            m_lostText = QStringLiteral("Потеряна связь с сервером базы данных %1 (%2).")
                             .arg(m_server, text);
            if (!note.isEmpty())
                m_lostText += QLatin1Char(' ') + note;
            m_lostText += QStringLiteral(" Связь будет восстановлена при следующем действии.");
        }
        return m_lostText;
    }
    if (code == QLatin1String(lockNotAvailable)) {
        return QStringLiteral("Запись занята другим пользователем: строку реестра держит другой "
                              "сеанс дольше %1 с. Повторите действие позже. (%2)")
            .arg(lockTimeoutSeconds)
            .arg(text);
    }
    const QString tooLong = ColumnLimits::tooLongMessage(text);
    return tooLong.isEmpty() ? text : tooLong;
}
