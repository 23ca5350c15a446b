/*
 * Reads a query's rows in batches through a named PostgreSQL server cursor. The constructor
 * declares the cursor with the parameters written into its text, fetch() reads the next rows, and
 * the destructor closes it.
 */
#include "servercursor.h"

#include "dbengine.h"
#include "dberror.h"
#include "torasession.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlField>

namespace {

const char savepointName[] = "zivede_cursor_close";

// Puts the values in place of the "?" marks, as literals the driver quotes:
// the server cannot prepare DECLARE with parameters.
QString inlineParameters(const QString &text, const QVariantList &values, const QSqlDriver &driver)
{
    QString out;
    qsizetype next = 0;
    QChar quote;
    // Quotes are tracked so that a '?' inside '...' or "..." is copied as it is; marks beyond the
    // given values stay too. With [5], a = ? AND b = '?' becomes a = 5 AND b = '?'.
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?') && next < values.size()) {
            const QVariant &value = values.at(next++);
            QSqlField field(QString(), value.metaType());
            field.setValue(value);
            out += driver.formatValue(field);
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

ServerCursor::ServerCursor(TOraSession &session, const QString &text, const QVariantList &values)
    : m_session(session)
{
    // The counter is shared by every cursor in the process, so names never repeat on a connection.
    static QAtomicInt counter;
    QSqlDatabase db = m_session.database();
    const QString name = QStringLiteral("zivede_cursor_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    // WITH HOLD keeps the cursor open after its transaction commits; NO SCROLL allows forward
    // reads only.
    const QString declare = QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2")
                                .arg(name, inlineParameters(text, values, *db.driver()));
    QSqlQuery query(db);
    if (!m_session.watched([&] { return query.exec(declare); }))
        throw m_session.failure(query.lastError());
    // The name is set only once DECLARE has succeeded.
    m_name = name;
}

ServerCursor::~ServerCursor()
{
    if (!m_session.isConnected())
        return;
    // The cursor is gone already when the transaction that declared it was
    // rolled back; a failed CLOSE must not abort the session's transaction.
    QSqlQuery query(m_session.database());
    // Outside a transaction no savepoint is taken; inside one, a failed CLOSE is undone back to
    // the savepoint and the transaction carries on.
    const bool guarded = m_session.inTransaction();
    if (guarded)
        query.exec(QStringLiteral("SAVEPOINT ") + QLatin1String(savepointName));
    const bool closed = query.exec(QStringLiteral("CLOSE ") + m_name);
    if (guarded) {
        query.exec(closed
                       ? QStringLiteral("RELEASE SAVEPOINT ") + QLatin1String(savepointName)
                       : QStringLiteral("ROLLBACK TO SAVEPOINT ") + QLatin1String(savepointName));
    }
}

QSqlQuery ServerCursor::fetch(int rows)
{
    QSqlQuery query(m_session.database());
    query.setForwardOnly(true);
    // Returns up to rows rows; a batch with none means the cursor is exhausted.
    const QString fetchSql = QStringLiteral("FETCH %1 FROM %2").arg(rows).arg(m_name);
    if (!m_session.watched([&] { return query.exec(fetchSql); }))
        throw m_session.failure(query.lastError());
    return query;
}
