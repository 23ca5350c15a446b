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

void TOraSession::connectToDatabase()
{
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
    m_connected = true;
    m_inTransaction = false;
    Q_EMIT connected();
}

void TOraSession::disconnectFromDatabase()
{
    if (!m_connected)
        return;
    Q_EMIT aboutToDisconnect();
    {
        QSqlDatabase db = database();
        if (m_inTransaction)
            db.rollback();
        m_engine->beforeClose(db);
        db.close();
    }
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
    prepareForStatement();
    QSqlDatabase db = database();
    if (!db.commit()) {
        const QString text = m_engine->errorText(db.lastError());
        throw DbError(text, QStringLiteral("COMMIT"));
    }
    m_inTransaction = false;
}

void TOraSession::rollback()
{
    if (!m_connected)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    if (!m_inTransaction)
        return;
    Q_EMIT aboutToRollback();
    QSqlDatabase db = database();
    m_inTransaction = false;
    if (!db.rollback())
        throw DbError(m_engine->errorText(db.lastError()), QStringLiteral("ROLLBACK"));
}

void TOraSession::executeNative(const QString &sql)
{
    connectToDatabase();
    prepareForStatement();
    QSqlQuery query(database());
    if (!query.exec(sql))
        throw DbError(m_engine->errorText(query.lastError()), sql);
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
    prepareForStatement();
    QSqlQuery begin(database());
    const QString statement = m_engine->beginStatement();
    if (!begin.exec(statement))
        throw DbError(m_engine->errorText(begin.lastError()), statement);
    m_inTransaction = true;
    return true;
}

void TOraSession::prepareForStatement()
{
    Q_EMIT aboutToRunStatement();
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
