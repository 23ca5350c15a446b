#include "torasession.h"

#include "dbengine.h"
#include "dberror.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace {

QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zivede_session_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

TOraSession::TOraSession(QObject *parent)
    : QObject(parent)
    , m_connectionName(newConnectionName())
{
}

TOraSession::~TOraSession()
{
    // Its owner may be gone already.
    setResponseWait(nullptr);
    try {
        disconnectFromDatabase();
    } catch (const DbError &) {
        // the connection is gone either way
    }
}

void TOraSession::setSettings(const ConnectionSettings &settings)
{
    m_settings = settings;
}

void TOraSession::setResponseWait(ResponseWait *wait)
{
    m_responseWait = wait;
    if (m_engine)
        m_engine->setResponseWait(wait);
}

bool TOraSession::isConnectionLost() const
{
    return m_connected && m_engine && m_engine->connectionLost();
}

bool TOraSession::isReadOnly() const
{
    return m_connected && m_engine && m_engine->isReadOnly();
}

void TOraSession::dropLostConnection()
{
    if (isConnectionLost())
        closeConnection(false);
}

QString TOraSession::reportConnectionLost()
{
    m_lostChanges = m_inTransaction;
    // Queued: the failure is still being handled on the call stack, and a
    // slot may well want the session again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isConnectionLost())
                Q_EMIT connectionLost();
        },
        Qt::QueuedConnection);
    // Nothing is said without a transaction: what a window holds unsaved
    // is for the window to tell.
    return m_lostChanges ? QStringLiteral("Изменения, ещё не сохранённые в реестре, потеряны: "
                                          "сервер их отменил.")
                         : QString();
}

void TOraSession::connectToDatabase()
{
    dropLostConnection();
    if (m_connected)
        return;
    auto engine = DbEngine::create(m_settings);
    engine->setResponseWait(m_responseWait);
    try {
        engine->open(m_connectionName, m_settings);
    } catch (...) {
        engine->close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
    m_engine = std::move(engine);
    m_engine->setConnectionLostHandler([this] { return reportConnectionLost(); });
    m_connected = true;
    m_inTransaction = false;
    m_lostChanges = false;
    applyHistoryWriter();
    Q_EMIT connected();
}

void TOraSession::disconnectFromDatabase()
{
    if (m_connected)
        closeConnection(!isConnectionLost());
}

void TOraSession::closeConnection(bool rollBack)
{
    Q_EMIT aboutToDisconnect();
    m_engine->dropHeld();
    {
        QSqlDatabase db = database();
        if (rollBack) {
            if (m_inTransaction)
                db.rollback();
            m_engine->beforeClose(db);
        }
        db.close();
    }
    releaseWriter();
    m_engine->close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
    m_inTransaction = false;
    Q_EMIT disconnected();
}

void TOraSession::commit()
{
    if (!m_connected)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    if (!m_inTransaction)
        return;
    if (m_engine->holdsAny()) {
        // The held changes and the commit in one round trip.
        prepareForStatement(true);
        sendHeld({QStringLiteral("COMMIT")});
        m_inTransaction = false;
        releaseWriter();
        return;
    }
    prepareForStatement();
    QSqlDatabase db = database();
    m_engine->beforeCommit(db);
    if (!isConnectionLost() && watched([&] { return db.commit(); })) {
        m_inTransaction = false;
        releaseWriter();
        return;
    }
    throw failure(db.lastError(), QStringLiteral("COMMIT"));
}

void TOraSession::rollback()
{
    if (!m_connected)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    m_engine->dropHeld();
    if (!m_inTransaction)
        return;
    Q_EMIT aboutToRollback();
    m_inTransaction = false;
    if (isConnectionLost()) {
        releaseWriter();
        return;
    }
    QSqlDatabase db = database();
    const bool rolledBack = watched([&] { return db.rollback(); });
    releaseWriter();
    if (!rolledBack) {
        const DbError error = failure(db.lastError(), QStringLiteral("ROLLBACK"));
        if (!isConnectionLost())
            throw error;
    }
}

void TOraSession::executeNative(const QString &sql)
{
    connectToDatabase();
    prepareForStatement();
    QSqlQuery query(database());
    if (!watched([&] { return query.exec(sql); }))
        throw failure(query.lastError(), sql);
}

QSqlDatabase TOraSession::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

DbEngine &TOraSession::engine() const
{
    if (!m_engine)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    return *m_engine;
}

const SqlDialect &TOraSession::dialect() const
{
    return engine().dialect();
}

bool TOraSession::watched(const std::function<bool()> &call)
{
    return engine().watched(call);
}

bool TOraSession::isWaitingForServer() const
{
    return m_engine && m_engine->isWaiting();
}

DbError TOraSession::failure(const QSqlError &error, const QString &statement)
{
    DbEngine &dbEngine = engine();
    dbEngine.noteFailure(error);
    return dbEngine.failure(error, statement);
}

bool TOraSession::beginTransactionIfNeeded()
{
    if (m_inTransaction)
        return false;
    if (m_historyWriterStale)
        applyHistoryWriter();
    const QString setting = m_bulkWriteDepth > 0 ? m_engine->bulkTransactionStatement() : QString();
    if (holdsChanges()) {
        // Sent with the transaction's first changes.
        m_engine->holdStatement(m_engine->beginStatement());
        if (!setting.isEmpty())
            m_engine->holdStatement(setting);
        m_inTransaction = true;
        return true;
    }
    prepareForStatement();
    QSqlQuery begin(database());
    QString statement = m_engine->beginStatement();
    // Sent with the opening statement: one round trip per transaction.
    if (!setting.isEmpty())
        statement += QLatin1String("; ") + setting;
    if (!watched([&] { return begin.exec(statement); })) {
        const DbError error = failure(begin.lastError(), statement);
        // The opening statement may have run before the setting failed.
        if (!setting.isEmpty() && !isConnectionLost()) {
            QSqlQuery undo(database());
            watched([&] { return undo.exec(QStringLiteral("ROLLBACK")); });
        }
        throw error;
    }
    m_inTransaction = true;
    QSqlDatabase db = database();
    m_engine->afterBegin(db);
    admitWriter();
    return true;
}

void TOraSession::admitWriter()
{
    if (m_inBulkAction)
        return;
    QSqlDatabase db = database();
    try {
        m_engine->admitWriter(db);
        m_writerAdmitted = true;
    } catch (const DbError &) {
        m_inTransaction = false;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void TOraSession::releaseWriter()
{
    if (!m_writerAdmitted)
        return;
    m_writerAdmitted = false;
    if (m_engine)
        m_engine->releaseWriter();
}

void TOraSession::setHistoryUser(const QString &user)
{
    m_historyUser = user;
    applyHistoryWriter();
}

void TOraSession::beginHistoryBulk()
{
    if (m_historyBulkDepth++ == 0)
        applyHistoryWriter();
}

void TOraSession::endHistoryBulk()
{
    if (m_historyBulkDepth == 0 || --m_historyBulkDepth > 0)
        return;
    try {
        applyHistoryWriter();
    } catch (const DbError &) {
        // Said again before the next transaction opens: a bulk action's
        // setting left behind would keep every later change out of the
        // history. A lost connection takes it with it anyway.
        m_historyWriterStale = true;
    }
}

void TOraSession::applyHistoryWriter()
{
    if (!m_connected || isConnectionLost())
        return;
    prepareForStatement();
    QSqlDatabase db = database();
    m_engine->setHistoryWriter(db, m_historyUser, m_historyBulkDepth > 0);
    // Said inside a transaction, it may go with a rollback (PostgreSQL's
    // settings do): said again before the next one opens.
    m_historyWriterStale = m_inTransaction;
}

void TOraSession::beginBulkWrite()
{
    connectToDatabase();
    if (m_bulkWriteDepth++ > 0)
        return;
    QSqlDatabase db = database();
    m_engine->beginBulkWrite(db);
}

void TOraSession::endBulkWrite()
{
    if (m_bulkWriteDepth == 0 || --m_bulkWriteDepth > 0)
        return;
    if (!m_connected || isConnectionLost())
        return;
    QSqlDatabase db = database();
    try {
        prepareForStatement();
    } catch (const DbError &) {
        // The failed changes' transaction is aborted; its owner rolls it back.
    }
    m_engine->endBulkWrite(db);
}

bool TOraSession::holdsChanges() const
{
    return m_bulkWriteDepth > 0 && m_connected && m_engine->holdsBulkChanges();
}

void TOraSession::holdChange(const QString &text, const QVariantList &values)
{
    m_engine->holdChange(text, values);
}

void TOraSession::prepareForStatement(bool heldToo)
{
    Q_EMIT aboutToRunStatement();
    if (!heldToo)
        sendHeld();
}

void TOraSession::sendHeld(const QStringList &closing)
{
    if (!m_engine || !m_engine->holdsAny())
        return;
    QSqlDatabase db = database();
    try {
        m_engine->sendHeld(db, closing);
    } catch (const DbError &) {
        // Held changes come from a bulk write, whose transactions are all or
        // nothing; the server has aborted this one already.
        try {
            rollback();
        } catch (const DbError &) {
            // the first failure is the one to tell
        }
        throw;
    }
}

BulkWriteScope::~BulkWriteScope()
{
    try {
        m_session.endBulkWrite();
    } catch (const DbError &) {
        // the setting goes with the connection at the latest
    }
}

HistoryBulkScope::~HistoryBulkScope()
{
    m_session.endHistoryBulk();
}

TransactionGuard::~TransactionGuard()
{
    if (m_done)
        return;
    try {
        m_session.rollback();
    } catch (const DbError &) {
        // nothing more can be done from a destructor
    }
}

void TransactionGuard::commit()
{
    m_session.commit();
    m_done = true;
}
