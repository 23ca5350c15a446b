#include "postgresengine.h"

#include "bulkactionlock.h"
#include "columnlimits.h"
#include "dberror.h"
#include "responsewait.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <utility>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Keepalives: an idle session learns within about half a minute that the
// server or the network went away, instead of on the user's next save.
const char keepaliveOptions[] =
    "keepalives=1;keepalives_idle=15;keepalives_interval=5;keepalives_count=3";

// SQLSTATE of a lock wait that ran out (lock_timeout).
const char lockNotAvailable[] = "55P03";

// How often a watched call looks at its socket, and how long it runs
// before the windows are repainted: most statements answer sooner.
constexpr auto watchStep = std::chrono::milliseconds(50);
constexpr qint64 quietStartMs = 200;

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
        return QStringLiteral("Сервер базы данных %1 не ответил за %2 с.")
                   .arg(server)
                   .arg(timeoutSeconds) +
               DbError::technicalLine(text);
    }
    return QStringLiteral("Нет связи с сервером базы данных %1.").arg(server) +
           DbError::technicalLine(text);
}

QSqlDatabase PostgresEngine::open(const QString &connectionName, const ConnectionSettings &settings)
{
    const QUrl url(settings.url);
    if (!url.isValid() || url.host().isEmpty())
        throw DbError(QStringLiteral("Неверный адрес сервера PostgreSQL: %1").arg(settings.url));

    m_connectionName = connectionName;
    m_server = url.host() + QLatin1Char(':') + QString::number(url.port(5432));
    m_responseTimeoutSeconds = qMax(0, settings.responseTimeoutSeconds);
    m_lost = false;
    m_gaveUp = false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName().isEmpty() ? settings.user : url.userName());
    db.setPassword(url.password().isEmpty() ? settings.password : url.password());
    // The settings file accepts no less than libpq takes; a smaller value
    // given in code is raised to it, so the message names what was used.
    const int timeout = qMax(ConnectionSettings::leastConnectTimeoutSeconds,
                             settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds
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
        if (!watched([&] { return setup.exec(statement); }))
            throw noted(setup.lastError(), statement);
    }
    // The reports' statements look costly to the planner (correlated
    // look-ups on every row), so PostgreSQL compiles them before running:
    // 0.4 s of compiling for a report over 100 000 devices that runs in 0.7 s
    // without it. A server older than 11 has no such setting, and nothing else
    // depends on it.
    watched([&] { return setup.exec(QStringLiteral("SET jit TO off")); });
    return db;
}

bool PostgresEngine::connectionBroken() const
{
    PGconn *connection = connectionOf(QSqlDatabase::database(m_connectionName, false));
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

void PostgresEngine::setHistoryWriter(QSqlDatabase &db, const QString &user, bool bulk)
{
    QSqlQuery query(db);
    query.prepare(QLatin1String(historyWriterSql));
    query.addBindValue(user);
    query.addBindValue(bulk ? QStringLiteral("on") : QStringLiteral("off"));
    if (!query.exec())
        throw DbError(errorText(query.lastError()), QLatin1String(historyWriterSql));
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
        if (!watched([&] { return query.exec(); }))
            throw noted(query.lastError());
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
    std::optional<PipelineFailure> failed;
    watched([&] {
        try {
            m_pipeline.send(connection, closing);
        } catch (const PipelineFailure &failure) {
            failed = failure;
        }
        return !failed;
    });
    if (failed) {
        const QSqlError error(QString(), failed->message, QSqlError::StatementError,
                              failed->sqlState);
        throw noted(error, failed->statement);
    }
}

void PostgresEngine::noteFailure(const QSqlError &error)
{
    // libpq marks the connection bad once it has read the server's farewell
    // (a restart, pg_terminate_backend: SQLSTATE 57P01) and the closed
    // socket, or met a reset: the connection's state alone tells.
    if (m_lost || !connectionBroken())
        return;
    m_lost = true;
    m_lostKind = m_gaveUp ? DbError::Kind::NoAnswer : DbError::Kind::ConnectionLost;
    // After a give-up the client's text speaks of a socket this side closed.
    m_lostDetail = m_gaveUp ? QString() : DbEngine::errorText(error);
    m_lostNote = notifyConnectionLost();
}

QString PostgresEngine::lostText() const
{
    QString text = m_lostKind == DbError::Kind::NoAnswer
                       ? QStringLiteral("Сервер базы данных %1 не отвечает %2 с: связь с ним "
                                        "прервана.")
                             .arg(m_server)
                             .arg(m_responseTimeoutSeconds)
                       : QStringLiteral("Потеряна связь с сервером базы данных %1.").arg(m_server);
    if (!m_lostNote.isEmpty())
        text += QLatin1Char(' ') + m_lostNote;
    text += QStringLiteral(" Связь будет восстановлена при следующем действии.");
    return text + DbError::technicalLine(m_lostDetail);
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
    if (m_lost)
        return lostText();
    const QString text = DbEngine::errorText(error);
    if (error.nativeErrorCode() == QLatin1String(lockNotAvailable)) {
        return QStringLiteral("Запись занята другим пользователем: строку реестра держит другой "
                              "сеанс дольше %1 с. Повторите действие позже.")
                   .arg(lockTimeoutSeconds) +
               DbError::technicalLine(text);
    }
    const QString tooLong = ColumnLimits::tooLongMessage(text);
    return tooLong.isEmpty() ? text : tooLong;
}

DbError PostgresEngine::failure(const QSqlError &error, const QString &statement) const
{
    if (m_lost)
        return DbError(lostText(), statement, m_lostKind, m_lostDetail);
    return DbError(errorText(error), statement);
}

DbError PostgresEngine::noted(const QSqlError &error, const QString &statement)
{
    noteFailure(error);
    return failure(error, statement);
}

qint64 PostgresEngine::silenceOnSocket() const
{
    if (m_socket < 0)
        return -1;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(m_socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
        return info.tcpi_last_data_recv;
    return -1;
}

// Not TCP (a local socket): bytes waiting to be read are an answer.
bool PostgresEngine::answerWaiting() const
{
    pollfd ready{m_socket, POLLIN, 0};
    return m_socket >= 0 && poll(&ready, 1, 0) > 0;
}

void PostgresEngine::giveUp()
{
    m_gaveUp = true;
    // The call's poll() wakes to a closed socket and fails; libpq then
    // marks the connection bad.
    shutdown(m_socket, SHUT_RDWR);
}

// The call runs on a thread of its own while this one watches the socket:
// libpq waits inside poll() and cannot be asked anything meanwhile. The
// connection stays this thread's; nothing else touches it until the call
// has returned. The timer measures silence, not the statement: a long
// result keeps arriving, and each byte starts the period anew.
bool PostgresEngine::watched(const std::function<bool()> &call)
{
    PGconn *connection = connectionOf(QSqlDatabase::database(m_connectionName, false));
    if (m_responseTimeoutSeconds <= 0 || !connection || PQsocket(connection) < 0)
        return call();
    if (m_watching) {
        throw DbError(QStringLiteral("Сервер ещё не ответил на предыдущий запрос: дождитесь "
                                     "ответа и повторите действие."));
    }
    m_watching = true;
    m_socket = PQsocket(connection);
    const auto done = qScopeGuard([this] {
        m_watching = false;
        m_socket = -1;
    });
    std::future<bool> result = m_callThread.run(call);
    const qint64 timeoutMs = qint64(m_responseTimeoutSeconds) * 1000;
    QElapsedTimer period;
    period.start();
    while (result.wait_for(watchStep) != std::future_status::ready) {
        ResponseWait *wait = responseWait();
        if (wait && period.elapsed() >= quietStartMs)
            wait->waiting();
        const qint64 socketSilence = silenceOnSocket();
        qint64 silence = period.elapsed();
        if (socketSilence >= 0)
            silence = std::min(silence, socketSilence);
        else if (answerWaiting())
            period.restart();
        if (silence < timeoutMs)
            continue;
        if (wait && wait->keepWaiting(m_responseTimeoutSeconds)) {
            period.restart();
            continue;
        }
        // The answer may have come while the question was open.
        if (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            giveUp();
        break;
    }
    return result.get();
}
