#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class TOraSession;

// A query's result held on the server in a cursor and read in batches
// (PostgreSQL), so a long result never has to sit whole in the client.
// WITH HOLD: the cursor outlives the commits of other windows. It is closed
// when the object goes.
class ServerCursor
{
public:
    // Declares the cursor for text with the values in place of its "?"
    // marks; throws DbError with the server's text.
    ServerCursor(TOraSession &session, const QString &text, const QVariantList &values);
    ~ServerCursor();
    ServerCursor(const ServerCursor &) = delete;
    ServerCursor &operator=(const ServerCursor &) = delete;

    // The next rows, up to rows of them, in a query positioned before the
    // first; throws DbError with the server's text.
    QSqlQuery fetch(int rows);

private:
    TOraSession &m_session;
    QString m_name;
};
