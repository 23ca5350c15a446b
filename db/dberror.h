#pragma once

#include <QString>

#include <stdexcept>

// A failure of the database or of the access layer: the server's own text,
// and the statement (as the program wrote it) when one was running.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &serverText, const QString &statement = {})
        : std::runtime_error(serverText.toStdString())
        , m_serverText(serverText)
        , m_statement(statement)
    {
    }

    QString serverText() const { return m_serverText; }
    QString statement() const { return m_statement; }

private:
    QString m_serverText;
    QString m_statement;
};
