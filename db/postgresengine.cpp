#include "postgresengine.h"

#include "bulkactionlock.h"
#include "columnlimits.h"
#include "dberror.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

#include <libpq-fe.h>

namespace {

// Keepalives: an idle session learns within about half a minute that the
// server or the network went away, instead of on the user's next save.
const char keepaliveOptions[] =
    "keepalives=1;keepalives_idle=15;keepalives_interval=5;keepalives_count=3";

// SQLSTATE of a lock wait that ran out (lock_timeout).
const char lockNotAvailable[] = "55P03";

// Numbers a bulk write draws from a sequence at a time; the most it leaves
// unused.
constexpr int bulkSequenceBlock = 100;
// Held changes sent at the latest: libpq blocks while sending, so a
// pipeline is kept well short of what the socket's buffers hold.
constexpr int mostHeldStatements = 200;

PGconn *connectionOf(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // Qt names the type by libpq's struct tag.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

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
    PGconn *connection = connectionOf(QSqlDatabase::database(m_connectionName, false));
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

void PostgresEngine::beginBulkWrite(QSqlDatabase &)
{
    m_inBulkWrite = true;
}

void PostgresEngine::endBulkWrite(QSqlDatabase &)
{
    m_inBulkWrite = false;
    m_sequenceBlocks.clear();
}

qint64 PostgresEngine::nextSequenceValue(const QString &sequenceName)
{
    std::deque<qint64> &block = m_sequenceBlocks[sequenceName];
    if (block.empty()) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.prepare(QStringLiteral("SELECT nextval(?) FROM generate_series(1, %1)")
                          .arg(m_inBulkWrite ? bulkSequenceBlock : 1));
        query.addBindValue(sequenceName.toLower());
        if (!query.exec())
            throw DbError(errorText(query.lastError()));
        while (query.next())
            block.push_back(query.value(0).toLongLong());
        // Drawn one after another, but the order of the rows is not promised.
        std::sort(block.begin(), block.end());
        if (block.empty())
            throw DbError(
                QStringLiteral("Последовательность %1 не выдала номер").arg(sequenceName));
    }
    const qint64 value = block.front();
    block.pop_front();
    return value;
}

void PostgresEngine::holdChange(const QString &text, const QVariantList &values)
{
    m_pipeline.add(text, values);
    if (m_pipeline.size() >= mostHeldStatements) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        sendHeld(db);
    }
}

void PostgresEngine::sendHeld(QSqlDatabase &db, const QStringList &closing)
{
    PGconn *connection = connectionOf(db);
    if (!connection) {
        m_pipeline.clear();
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    }
    try {
        m_pipeline.send(connection, closing);
    } catch (const PipelineFailure &failure) {
        const QSqlError error(QString(), failure.message, QSqlError::StatementError,
                              failure.sqlState);
        throw DbError(errorText(error), failure.statement);
    }
}

void PostgresEngine::admitWriter(QSqlDatabase &db)
{
    const QString sql = QStringLiteral("SELECT pg_try_advisory_xact_lock_shared(%1, %2)")
                            .arg(PostgresBulkLock::keySpace)
                            .arg(PostgresBulkLock::writersKey);
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        throw DbError(errorText(query.lastError()), sql);
    if (query.value(0).toBool())
        return;
    BulkActionHolder holder;
    QSqlQuery described(db);
    if (described.exec(PostgresBulkLock::holderSql(PostgresBulkLock::writersKey)) &&
        described.next())
        holder = PostgresBulkLock::holderFromQuery(described.value(0).toString());
    throw DbError(BulkActionLock::changeRefusedText(holder));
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
