/*
 * Wraps one statement in the transaction handling its engine needs. The constructor may open a
 * transaction or set a savepoint, and the caller then calls keep() on success or undo() on
 * failure. The three flags set in the constructor decide whether undo() rolls back the whole
 * transaction, rolls back to the savepoint, or does nothing.
 */
#include "statementscope.h"

#include "dbengine.h"
#include "dberror.h"
#include "torasession.h"

#include <QSqlQuery>

namespace {

const char savepointName[] = "zivede_statement";

} // namespace

StatementScope::StatementScope(TOraSession &session, const QString &sql, bool change)
    : m_session(session)
{
    if (change) {
        try {
            // m_opened records whether this scope opened the transaction, so that undo() rolls
            // back only a transaction it owns.
            m_opened = m_session.beginTransactionIfNeeded();
        } catch (const DbError &error) {
            throw error.withStatement(sql);
        }
    }
    // A bulk write's transactions are all or nothing: a failure undoes
    // the whole transaction, which spares PostgreSQL a savepoint (two
    // round trips) around every statement.
    m_wholeTransaction = m_session.inBulkWrite() && m_session.inTransaction() && !m_opened;
    // A savepoint is needed only inside a transaction that was already open and that a bulk write
    // does not already cover.
    m_guarded = m_session.engine().needsStatementSavepoints() && m_session.inTransaction() &&
                !m_opened && !m_wholeTransaction;
    if (m_guarded)
        run(QStringLiteral("SAVEPOINT "));
}

void StatementScope::keep()
{
    if (m_guarded)
        run(QStringLiteral("RELEASE SAVEPOINT "));
}

void StatementScope::undo()
{
    // A transaction this scope opened has nothing before it worth keeping, so it is rolled back
    // whole.
    if (m_opened || m_wholeTransaction)
        m_session.rollback();
    else if (m_guarded)
        run(QStringLiteral("ROLLBACK TO SAVEPOINT "));
}

void StatementScope::run(const QString &command)
{
    // Every scope uses the same savepoint name; release or rollback always refers to the most
    // recent one.
    const QString sql = command + QLatin1String(savepointName);
    QSqlQuery query(m_session.database());
    if (!m_session.watched([&] { return query.exec(sql); }))
        throw m_session.failure(query.lastError(), sql);
}
