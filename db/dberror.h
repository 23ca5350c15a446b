#pragma once

#include <QString>

#include <stdexcept>

// A failure of the database or of the access layer: the text for the user
// (the server's own words where nothing better is known), the statement (as
// the program wrote it) when one was running, and whether the failure took
// the connection with it.
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Failure,        // the statement failed; the connection is as it was
        ConnectionLost, // the server or the network went away
        NoAnswer,       // the server stopped answering and the connection was given up
    };

    explicit DbError(const QString &serverText, const QString &statement = {},
                     Kind kind = Kind::Failure, const QString &detail = {})
        : std::runtime_error(serverText.toStdString())
        , m_serverText(serverText)
        , m_statement(statement)
        , m_detail(detail)
        , m_kind(kind)
    {
    }

    QString serverText() const { return m_serverText; }
    QString statement() const { return m_statement; }
    Kind kind() const { return m_kind; }
    // The connection went with the failure: the session's open transaction
    // is gone, and its next statement connects again.
    bool connectionLost() const { return m_kind != Kind::Failure; }
    // The server's or the client library's own words, for a last technical
    // line; empty when they said nothing beyond the text.
    QString detail() const { return m_detail; }

    // The same failure, met while running another statement.
    DbError withStatement(const QString &statement) const
    {
        return DbError(m_serverText, statement, m_kind, m_detail);
    }

    // The technical line that ends a message: a line break and the words
    // given, on one line; nothing when they are blank.
    static QString technicalLine(const QString &words)
    {
        const QString line = words.simplified();
        return line.isEmpty() ? QString() : QStringLiteral("\nПодробности: ") + line;
    }

private:
    QString m_serverText;
    QString m_statement;
    QString m_detail;
    Kind m_kind;
};
