/*
 * Holds statements for one PostgreSQL connection and sends them all in libpq's pipeline mode.
 * add() turns the dialect's "?" marks into $1, $2… and each value into parameter text. send()
 * first prepares every new parameterised text, then enters pipeline mode, queues the statements
 * and a sync point, and lets collect() read the answers. The first failure is thrown as a
 * PipelineFailure. PQprepare waits for its own answer, so it runs before pipeline mode is entered.
 */
#include "postgrespipeline.h"

#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>

#include <optional>

namespace {

// Takes the result's message when there is one, and the connection's last message otherwise.
// SQLSTATE comes only from a result, so a failure to send or sync carries an empty state.
PipelineFailure failureOf(PGconn *connection, const PGresult *result, const QByteArray &statement)
{
    const char *message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(connection);
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return {QString::fromUtf8(message).trimmed(), QString::fromLatin1(state),
            QString::fromUtf8(statement)};
}

// Leaves pipeline mode however send() ends; on a broken connection libpq
// refuses, and the connection is of no use anyway.
class PipelineMode
{
public:
    explicit PipelineMode(PGconn *connection)
        : m_connection(connection)
    {
    }
    ~PipelineMode()
    {
        if (m_entered)
            PQexitPipelineMode(m_connection);
    }
    // Remembers whether entering worked, so the destructor leaves pipeline mode only when it was
    // entered.
    bool enter() { return m_entered = PQenterPipelineMode(m_connection) == 1; }

private:
    PGconn *m_connection;
    bool m_entered = false;
};

// The dialect marks parameters "?"; PostgreSQL numbers them ($1, $2...).
// Marks inside quotes are text.
QByteArray numberedParameters(const QString &text)
{
    QString numbered;
    numbered.reserve(text.size() + 16);
    QChar quote;
    int next = 1;
    // Example: "a = ? and b = '?'" becomes "a = $1 and b = '?'". A mark inside a double-quoted
    // identifier is kept as it is.
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar(); // a doubled quote closes and opens again
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            // The mark itself is replaced, so the continue skips appending the "?".
            numbered += u'$' + QString::number(next++);
            continue;
        }
        numbered += c;
    }
    return numbered.toUtf8();
}

} // namespace

// The server works out each parameter's type from the statement, so every value goes as text.
std::optional<QByteArray> PostgresPipeline::parameterText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // As Qt's driver takes it: a date that is no date is NULL.
        if (!value.toDateTime().isValid())
            return std::nullopt;
        // Written without a zone, for timestamp columns that have none.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return std::nullopt;
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits give back the same double, so 0.1 goes as "0.10000000000000001"
        // and not "0.1".
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        // Integers and strings, among others, go as Qt writes them.
        return value.toString().toUtf8();
    }
}

void PostgresPipeline::add(const QString &text, const QVariantList &values)
{
    Statement statement;
    statement.text = numberedParameters(text);
    statement.prepared = true;
    statement.values.reserve(std::size_t(values.size()));
    statement.nulls.reserve(std::size_t(values.size()));
    for (const QVariant &value : values) {
        const std::optional<QByteArray> valueText = parameterText(value);
        // nulls and values stay parallel. A NULL holds empty bytes, which queue() turns into a
        // null pointer.
        statement.nulls.push_back(!valueText);
        statement.values.push_back(valueText.value_or(QByteArray()));
    }
    m_held.push_back(std::move(statement));
}

void PostgresPipeline::addPlain(const QString &text)
{
    Statement statement;
    statement.text = text.toUtf8();
    m_held.push_back(std::move(statement));
}

void PostgresPipeline::prepare(PGconn *connection, const Statement &statement)
{
    if (m_names.contains(statement.text))
        return;
    // Each new text takes the next number: the first is zivede_pipelined_1 and the second
    // zivede_pipelined_2.
    const QByteArray name = "zivede_pipelined_" + QByteArray::number(m_names.size() + 1);
    // Once per text and connection, before the pipeline: a statement that
    // cannot be prepared fails alone, and nothing held has run yet.
    PGresult *result = PQprepare(connection, name.constData(), statement.text.constData(),
                                 int(statement.values.size()), nullptr);
    // Parameter types are passed as null, so the server infers each one.
    const bool prepared = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::optional<PipelineFailure> failure =
        prepared ? std::nullopt : std::optional(failureOf(connection, result, statement.text));
    PQclear(result);
    if (failure)
        throw *failure;
    // Recorded only after success, so a text that failed to prepare is tried again on a later
    // send().
    m_names.insert(statement.text, name);
}

void PostgresPipeline::queue(PGconn *connection, const Statement &statement)
{
    int sent = 0;
    if (statement.prepared) {
        const QByteArray name = m_names.value(statement.text);
        std::vector<const char *> values;
        values.reserve(statement.values.size());
        for (std::size_t i = 0; i < statement.values.size(); ++i)
            values.push_back(statement.nulls[i] ? nullptr : statement.values[i].constData());
        // No lengths or formats are given, so parameters and results are text.
        sent = PQsendQueryPrepared(connection, name.constData(), int(values.size()), values.data(),
                                   nullptr, nullptr, 0);
    } else {
        // A plain statement goes through the extended protocol with no parameters, like the
        // prepared ones.
        sent = PQsendQueryParams(connection, statement.text.constData(), 0, nullptr, nullptr,
                                 nullptr, nullptr, 0);
    }
    if (sent != 1)
        throw failureOf(connection, nullptr, statement.text);
}

void PostgresPipeline::send(PGconn *connection, const QStringList &closing)
{
    // The held statements are moved out before anything can throw, so they are gone whichever way
    // send() ends.
    std::vector<Statement> statements = std::move(m_held);
    m_held.clear();
    for (const QString &text : closing) {
        Statement statement;
        statement.text = text.toUtf8();
        statements.push_back(std::move(statement));
    }
    if (statements.empty())
        return;
    for (const Statement &statement : statements) {
        if (statement.prepared)
            prepare(connection, statement);
    }

    PipelineMode mode(connection);
    // PipelineMode's destructor leaves the mode on every exit after this, throws included.
    if (!mode.enter())
        throw failureOf(connection, nullptr, statements.front().text);
    for (const Statement &statement : statements)
        queue(connection, statement);
    // The sync point closes the batch; collect() reads up to its PGRES_PIPELINE_SYNC.
    if (PQpipelineSync(connection) != 1)
        throw failureOf(connection, nullptr, statements.front().text);
    collect(connection, statements);
}

// Reads every answer up to the sync point. Each statement answers with its
// result and a null; after a failure the rest answer "aborted".
void PostgresPipeline::collect(PGconn *connection, const std::vector<Statement> &sent)
{
    std::optional<PipelineFailure> failure;
    std::size_t answered = 0;
    int nullsInARow = 0;
    for (;;) {
        PGresult *result = PQgetResult(connection);
        if (!result) {
            // Two nulls in a row: nothing more is coming (a broken connection).
            if (++nullsInARow > 1 && PQstatus(connection) == CONNECTION_BAD)
                break;
            continue;
        }
        nullsInARow = 0;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        // The index is clamped, so any extra result is charged to the last statement sent.
        const QByteArray &text = sent[std::min(answered, sent.size() - 1)].text;
        // Only the first failure counts; the ones after it were skipped.
        if (!failure && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_PIPELINE_ABORTED)
            failure = failureOf(connection, result, text);
        PQclear(result);
        ++answered;
    }
    // Fewer answers than statements, or a broken connection, count as a failure even with no error
    // result, and are blamed on the last statement.
    if (!failure && (answered < sent.size() || PQstatus(connection) == CONNECTION_BAD))
        failure = failureOf(connection, nullptr, sent.back().text);
    if (failure)
        throw *failure;
}
