#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

struct pg_conn;

// Why a held statement failed: the server's message and SQLSTATE, and the
// statement's text.
struct PipelineFailure
{
    QString message;
    QString sqlState;
    QString statement;
};

// Statements held back on one PostgreSQL connection and sent together in
// libpq's pipeline mode: one round trip for all of them instead of one each.
// Nothing reaches the server before send(). The first statement that fails
// there makes the server skip the rest, and send() throws its failure; the
// transaction it ran in is then aborted and must be rolled back.
class PostgresPipeline
{
public:
    // A statement with parameters ($1, $2...), bound in this order; prepared
    // on the connection the first time its text comes.
    void add(const QString &text, const QVariantList &values);
    // A statement without parameters (BEGIN, SET LOCAL...).
    void addPlain(const QString &text);
    bool isEmpty() const { return m_held.empty(); }
    int size() const { return int(m_held.size()); }
    // Drops what is held, unsent.
    void clear() { m_held.clear(); }

    // Sends what is held and then each of closing (statements without
    // parameters, such as COMMIT) and waits for every answer. Throws
    // PipelineFailure; what was held is gone either way.
    void send(pg_conn *connection, const QStringList &closing = {});

    // The text of a value as PostgreSQL takes it for a parameter of unknown
    // type; none for SQL NULL.
    static std::optional<QByteArray> parameterText(const QVariant &value);

private:
    struct Statement
    {
        QByteArray text;
        bool prepared = false;          // with parameters, by the name in m_names
        std::vector<QByteArray> values; // in the order of $1, $2...
        std::vector<bool> nulls;
    };

    void prepare(pg_conn *connection, const Statement &statement);
    void queue(pg_conn *connection, const Statement &statement);
    void collect(pg_conn *connection, const std::vector<Statement> &sent);

    std::vector<Statement> m_held;
    QHash<QByteArray, QByteArray> m_names; // statement text -> prepared name
};
