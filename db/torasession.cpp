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
    return m_lostChanges ? QStringLiteral("Изменения, ещё не сохранённые в реестре, потеряны: "
                                          "сервер их отменил.")
                         : QStringLiteral("Несохранённых изменений не было.");
}

void TOraSession::connectToDatabase()
{
    dropLostConnection();
    if (m_connected)
        return;
    auto engine = DbEngine::create(m_settings);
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
    if (!isConnectionLost() && db.commit()) {
        m_inTransaction = false;
        releaseWriter();
        return;
    }
    const QString text = m_engine->errorText(db.lastError());
    throw DbError(text, QStringLiteral("COMMIT"));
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
    const bool rolledBack = db.rollback();
    releaseWriter();
    if (!rolledBack) {
        const QString text = m_engine->errorText(db.lastError());
        if (!isConnectionLost())
            throw DbError(text, QStringLiteral("ROLLBACK"));
    }
}

void TOraSession::executeNative(const QString &sql)
{
    connectToDatabase();
    prepareForStatement();
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        const QString text = m_engine->errorText(query.lastError());
        throw DbError(text, sql);
    }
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

bool TOraSession::beginTransactionIfNeeded()
{
    if (m_inTransaction)
        return false;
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
    // Sent with the opening statement: one round trip per transaction.    if (!setting.isEmpty())
    statement += QLatin1String("; ") + setting;
    if (!begin.exec(statement)) {
        const QString text = m_engine->errorText(begin.lastError());
        // The opening statement may have run before the setting failed.
        if (!setting.isEmpty() && !isConnectionLost())
            QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        throw DbError(text, statement);
    }
    m_inTransaction = true;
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
