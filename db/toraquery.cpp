/*
 * Runs a TOraQuery's statement on its session and keeps its result as one flat vector of values,
 * row after row. run() translates the text, then draws a sequence value, holds a change for a bulk
 * write, or starts the statement through a server cursor, a native SQLite statement, or a
 * QSqlQuery. fetchMore picks its reader by which of m_cursor, m_native and m_query is live.
 * Navigation pulls batches through ensureRow. Session signals make readRest take the remaining
 * rows before another statement or a rollback, parking any failure in m_pendingError until the
 * next fetchMore. Long, non-forward-only results pass their texts through m_sharedTexts.
 */
#include "toraquery.h"

#include "dbengine.h"
#include "dberror.h"
#include "servercursor.h"
#include "sqliteengine.h"
#include "sqlitestatement.h"
#include "statementscope.h"
#include "torasession.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

namespace {

// A long result repeats its texts (departments, rooms), and its rows share
// them; a short lookup is done before sharing would pay for its tables.
const int shareAfterRows = 512;

} // namespace

TOraQuery::TOraQuery(TOraSession *session, QObject *parent)
    : QObject(parent)
{
    setSession(session);
}

TOraQuery::~TOraQuery()
{
    // A server cursor would stay open on the connection otherwise.
    close();
}

void TOraQuery::setSession(TOraSession *session)
{
    // The prepared statement belongs to the old session's connection, so it is released before
    // switching.
    releaseStatement();
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        // The native statement must be finalized before its connection closes.
        connect(m_session, &TOraSession::aboutToDisconnect, this, &TOraQuery::releaseStatement);
        // Another statement or a rollback first makes this query take its remaining rows (see
        // readRest).
        connect(m_session, &TOraSession::aboutToRunStatement, this, &TOraQuery::readRest);
        connect(m_session, &TOraSession::aboutToRollback, this, &TOraQuery::readRest);
        // Clearing the pointer makes a later run() throw "no session" instead of using a destroyed
        // object.
        connect(m_session, &QObject::destroyed, this, [this] { m_session = nullptr; });
    }
}

void TOraQuery::releaseStatement()
{
    close();
    m_query.reset();
    m_preparedText.clear();
    m_statement.reset();
}

void TOraQuery::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    // Parameters are cleared because their names belong to the old text.
    m_params.clear();
}

void TOraQuery::setParamAsInteger(const QString &name, qint64 value)
{
    m_params.insert(name.toUpper(), value);
}

void TOraQuery::setParamAsString(const QString &name, const QString &value)
{
    // A null QString is stored as an empty, non-null one, so both reach bindValue as the same
    // value.
    m_params.insert(name.toUpper(), value.isNull() ? QString(QLatin1String("")) : value);
}

void TOraQuery::setParamAsDate(const QString &name, const QDate &value)
{
    m_params.insert(name.toUpper(), value);
}

void TOraQuery::setParamAsDateTime(const QString &name, const QDateTime &value)
{
    m_params.insert(name.toUpper(), value);
}

void TOraQuery::open()
{
    run(true);
}

void TOraQuery::execute()
{
    run(false);
}

void TOraQuery::close()
{
    // close ends the current result but keeps m_query and m_statement prepared; execQtSql and
    // prepareNative reuse them when the text is unchanged.
    m_cursor.reset();
    if (m_query)
        m_query->finish();
    if (m_statement)
        m_statement->reset();
    m_native = false;
    m_open = false;
    // Marking the result exhausted makes fetchMore on a closed query return 0.
    m_exhausted = true;
    m_pendingError.reset();
    m_rows.clear();
    m_columns.clear();
    m_columnIndex.clear();
    m_sharedTexts.clear();
    m_current = 0;
    m_dropped = 0;
}

void TOraQuery::run(bool expectRows)
{
    if (!m_session)
        throw DbError(QStringLiteral("Запрос не связан с сеансом"), m_sql);
    close();
    m_rowsAffected = 0;
    m_session->connectToDatabase();
    DbEngine &engine = m_session->engine();
    const TranslatedStatement &statement = translated();
    // Inside a bulk write an engine may serve even a sequence it keeps in SQL.
    if (!statement.sequenceName.isEmpty() &&
        (statement.text.isEmpty() || m_session->inBulkWrite())) {
        takeSequenceValue(statement);
        return;
    }
    // Every parameter named in the translated text must have been set; parameters set but not used
    // are ignored.
    for (const QString &name : statement.params) {
        if (!m_params.contains(name))
            throw DbError(QStringLiteral("Не задано значение параметра :%1").arg(name), m_sql);
    }
    // A change is held for a later bulk send only while the session is holding changes.
    const bool held =
        statement.kind == TranslatedStatement::Kind::Change && m_session->holdsChanges();
    m_session->prepareForStatement(held);
    if (held) {
        holdChange(statement);
        return;
    }

    const bool isQuery = statement.kind == TranslatedStatement::Kind::Query;
    // Only open() with fetchRows above 0 and FetchAll off reads in batches; execute() always reads
    // whole.
    const bool batched = expectRows && m_fetchRows > 0 && !m_fetchAll;
    // When a cursor is used, startStatement takes it ahead of the native path even if both apply.
    const bool useCursor = batched && isQuery && engine.supportsCursors();
    // Qt's SQLite driver converts every value of every row to UTF-16 as it
    // steps; a query there is read through SQLite's own interface instead.
    const bool native = isQuery && engine.readsQueriesNatively();
    startStatement(statement, useCursor, native);
    // The cursor path has already read its first batch inside openCursor; takeColumns returns
    // false for a statement with no result.
    if (useCursor || !takeColumns(native))
        return;
    // Only a query that asked for batches keeps its statement open; the
    // others are read whole at once, like the windows' small lookups.
    readFirstRows(!batched);
}

const TranslatedStatement &TOraQuery::translated() const
{
    try {
        return m_session->engine().dialect().translate(m_sql);
    } catch (const DbError &error) {
        // The error is rethrown carrying the statement text as the program wrote it.
        throw error.withStatement(m_sql);
    }
}

void TOraQuery::takeSequenceValue(const TranslatedStatement &statement)
{
    qint64 value = 0;
    try {
        value = m_session->engine().nextSequenceValue(statement.sequenceName);
    } catch (const DbError &error) {
        // A bulk write's transaction is all or nothing (and a failed draw
        // may have aborted it on the server).
        if (m_session->inBulkWrite())
            m_session->rollback();
        throw error.withStatement(m_sql);
    }
    // The result is a single row with a single column named after the alias; m_exhausted stays
    // true from close(), so fetchMore reads nothing more.
    setColumns({statement.sequenceAlias});
    m_rows.push_back(value);
    m_open = true;
}

QVariantList TOraQuery::boundValues(const TranslatedStatement &statement) const
{
    const SqlDialect &dialect = m_session->engine().dialect();
    QVariantList values;
    values.reserve(statement.params.size());
    // Values follow the order of statement.params, each converted by the dialect.
    for (const QString &name : statement.params)
        values << dialect.bindValue(m_params.value(name));
    return values;
}

// A change sent later with others (see BulkWriteScope): the transaction is
// opened, held too, if none is open.
void TOraQuery::holdChange(const TranslatedStatement &statement)
{
    StatementScope scope(*m_session, m_sql, true);
    m_session->holdChange(statement.text, boundValues(statement));
    scope.keep();
    // The number of affected rows is unknown until the held change is sent.
    m_rowsAffected = -1;
}

// Runs the statement inside the transaction rules: a change opens the
// transaction if none is open, and a failure undoes this statement alone.
void TOraQuery::startStatement(const TranslatedStatement &statement, bool useCursor, bool native)
{
    StatementScope scope(*m_session, m_sql, statement.kind == TranslatedStatement::Kind::Change);
    try {
        if (useCursor)
            openCursor(statement.text, boundValues(statement));
        else if (native)
            prepareNative(statement.text, boundValues(statement));
        else
            execQtSql(statement);
    } catch (const DbError &) {
        // Clearing the text forces execQtSql to prepare again on the next run instead of reusing a
        // query that may have failed.
        m_preparedText.clear();
        // The undo happens before the rethrow, so the transaction state is settled when the caller
        // sees the error.
        scope.undo();
        throw;
    }
    scope.keep();
}

void TOraQuery::execQtSql(const TranslatedStatement &statement)
{
    // The prepared query is reused while the translated text stays the same; values are bound
    // again on every run.
    if (!m_query || m_preparedText != statement.text) {
        m_query = std::make_unique<QSqlQuery>(m_session->database());
        // Not forward-only: PostgreSQL's streaming mode would hold the
        // connection until every row is read.
        m_query->setForwardOnly(false);
        // The text is cleared before preparing, so a failed prepare cannot leave a stale match
        // behind.
        m_preparedText.clear();
        if (!m_session->watched([&] { return m_query->prepare(statement.text); }))
            throw m_session->failure(m_query->lastError(), m_sql);
        m_preparedText = statement.text;
    }
    const QVariantList values = boundValues(statement);
    // Binding is positional, in the order of boundValues.
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values.at(i));
    if (!m_session->watched([&] { return m_query->exec(); }))
        throw m_session->failure(m_query->lastError(), m_sql);
}

// False for a statement without a result.
bool TOraQuery::takeColumns(bool native)
{
    // A native statement is always a query, so rowsAffected stays 0 from run().
    if (native) {
        setColumns(m_statement->columnNames());
        m_native = true;
        return true;
    }
    m_rowsAffected = m_query->numRowsAffected();
    // A statement with no result is finished right away, freeing it on the connection.
    if (!m_query->isSelect()) {
        m_query->finish();
        return false;
    }
    const QSqlRecord record = m_query->record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    setColumns(columns);
    return true;
}

void TOraQuery::setColumns(const QStringList &columns)
{
    m_columns = columns;
    m_columnIndex.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        // Names are upper-cased so that fieldIndex matches without regard to case; with a
        // duplicate name the later column wins the index entry.
        m_columns[i] = m_columns[i].toUpper();
        m_columnIndex.insert(m_columns[i], i);
    }
}

void TOraQuery::readFirstRows(bool whole)
{
    // The fetch functions stop on m_exhausted, so it must be cleared before any reading starts.
    m_open = true;
    m_exhausted = false;
    try {
        if (whole)
            fetchAllRows();
        else
            fetchMore(m_fetchRows);
    } catch (const DbError &) {
        // A failure on the first read closes the query, leaving no half-open result.
        close();
        throw;
    }
}

void TOraQuery::prepareNative(const QString &text, const QVariantList &values)
{
    // The old statement is finalized before a new one is prepared on the same connection.
    if (!m_statement || m_statement->text() != text) {
        m_statement.reset();
        auto statement =
            std::make_unique<SqliteStatement>(SqliteEngine::handle(m_session->database()), text);
        if (!statement->isValid()) {
            // This cast relies on native reading being chosen only for an engine whose
            // readsQueriesNatively() is true.
            const auto &engine = static_cast<const SqliteEngine &>(m_session->engine());
            throw DbError(engine.errorText(statement->errorCode(), statement->errorMessage()),
                          m_sql);
        }
        m_statement = std::move(statement);
    }
    // bind starts the statement over with the new values.
    if (!m_statement->bind(values))
        throwNativeError();
}

void TOraQuery::throwNativeError()
{
    const auto &engine = static_cast<const SqliteEngine &>(m_session->engine());
    throw DbError(engine.errorText(m_statement->errorCode(), m_statement->errorMessage()), m_sql);
}

int TOraQuery::fetchNative(int maxRows)
{
    int fetched = 0;
    // A forward-only result lets go of its rows: sharing would only keep texts.
    bool share = !m_forwardOnly && fetchedCount() >= shareAfterRows;
    while (fetched < maxRows && !m_exhausted) {
        const SqliteStatement::Step step = m_statement->step();
        if (step != SqliteStatement::Step::Row) {
            // Both Done and Failed end the result; only Failed throws.
            m_exhausted = true;
            if (step == SqliteStatement::Step::Failed)
                throwNativeError();
            break;
        }
        m_statement->appendRow(m_rows, share ? &m_sharedTexts : nullptr);
        ++fetched;
        share = share || (!m_forwardOnly && fetchedCount() >= shareAfterRows);
    }
    return fetched;
}

// The rows that remain are read at once, from the snapshot the result
// began with, so the result is the one the statement gave: re-running it
// later and skipping the rows already held would show a row committed in
// between twice, or lose one for a row deleted. On SQLite the statement
// must end before another one runs (they would share its snapshot) or the
// session writes (WAL refuses a writer on an old snapshot); a server cursor
// is read too, so that no result stays partly read past the next action.
void TOraQuery::readRest()
{
    // Nothing is done when the query is closed, already fully read, or already holds an unreported
    // failure.
    if (!m_open || m_exhausted || m_pendingError)
        return;
    try {
        fetchAllRows();
    } catch (const DbError &error) {
        // The failure is kept rather than thrown because this runs from another statement's
        // signal; resetting the statement releases its snapshot.
        m_pendingError = error;
        m_exhausted = true;
        if (m_statement)
            m_statement->reset();
    }
}

void TOraQuery::openCursor(const QString &text, const QVariantList &values)
{
    try {
        m_cursor = std::make_unique<ServerCursor>(*m_session, text, values);
    } catch (const DbError &error) {
        throw error.withStatement(m_sql);
    }
    // The ServerCursor constructor opens the cursor; the first batch is read here.
    readFirstRows(false);
}

int TOraQuery::fetchFromCursor(int maxRows)
{
    // A round trip always asks for at least m_fetchRows: fetchMore(1) with fetchRows 100 still
    // fetches 100, and fetchAllRows asks for 1024.
    const int batch = qMax(maxRows, m_fetchRows);
    QSqlQuery query;
    try {
        query = m_cursor->fetch(batch);
    } catch (const DbError &error) {
        m_exhausted = true;
        m_cursor.reset();
        throw error.withStatement(m_sql);
    }
    // Column names come from the first fetch.
    if (m_columns.isEmpty()) {
        const QSqlRecord record = query.record();
        QStringList columns;
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i);
        setColumns(columns);
    }
    int fetched = 0;
    const int columns = int(m_columns.size());
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            keepValue(c, query.value(c));
        ++fetched;
    }
    // A short batch marks the end; when the last batch is exactly full, the next fetch returns 0
    // rows and ends it.
    if (fetched < batch) {
        // The last rows are in: the server lets go of the result.
        m_exhausted = true;
        m_cursor.reset();
    }
    return fetched;
}

int TOraQuery::fetchMore(int maxRows)
{
    if (m_pendingError) {
        // A parked failure is thrown once; m_exhausted is already true, so later calls return 0.
        const DbError error = *m_pendingError;
        m_pendingError.reset();
        throw error;
    }
    if (m_exhausted)
        return 0;
    if (m_cursor)
        return fetchFromCursor(maxRows);
    if (m_native)
        return fetchNative(maxRows);
    return fetchQtSql(maxRows);
}

void TOraQuery::stopReading()
{
    // Unlike close(), stopReading keeps the rows, columns and open state already read.
    m_cursor.reset();
    if (m_query)
        m_query->finish();
    if (m_statement)
        m_statement->reset();
    m_exhausted = true;
    m_pendingError.reset();
}

int TOraQuery::fetchQtSql(int maxRows)
{
    int fetched = 0;
    const int columns = int(m_columns.size());
    while (fetched < maxRows && !m_exhausted && m_query) {
        if (!m_query->next()) {
            m_exhausted = true;
            // next() returns false both at the end and on an error; lastError tells them apart.
            const QSqlError error = m_query->lastError();
            m_query->finish();
            if (error.isValid())
                throw m_session->failure(error, m_sql);
            break;
        }
        for (int c = 0; c < columns; ++c)
            keepValue(c, m_query->value(c));
        ++fetched;
    }
    return fetched;
}

void TOraQuery::keepValue(int column, QVariant value)
{
    // Only non-null texts are shared, and only in a result that is not forward-only and already
    // holds 512 rows.
    if (value.typeId() == QMetaType::QString && !value.isNull() && !m_forwardOnly &&
        fetchedCount() >= shareAfterRows)
        value = m_sharedTexts.share(column, value.toString());
    m_rows.push_back(std::move(value));
}

void TOraQuery::fetchAllRows()
{
    // Reads 1024 rows per call until the end; a failure propagates to the caller.
    while (!m_exhausted)
        fetchMore(1024);
}

bool TOraQuery::ensureRow(int row)
{
    // Fetching continues while the row is not yet held and more may come, or while a parked
    // failure waits for fetchMore to throw it.
    while (row >= fetchedCount() && (!m_exhausted || m_pendingError)) {
        // Passed rows are dropped before fetching, so memory holds about one batch.
        if (m_forwardOnly)
            dropPassedRows();
        fetchMore(m_fetchRows > 0 ? m_fetchRows : 256);
    }
    return row < fetchedCount();
}

void TOraQuery::dropPassedRows()
{
    // Counts the rows before the current one that are still held: with current 250, 100 already
    // dropped and 300 fetched, 150 rows are erased and m_dropped becomes 250.
    const int passed = std::min(m_current, fetchedCount()) - m_dropped;
    if (passed <= 0)
        return;
    m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(passed) * m_columns.size());
    m_dropped += passed;
}

void TOraQuery::first()
{
    // After rows are dropped the start cannot be reached again.
    if (m_dropped > 0)
        throw DbError(QStringLiteral("Запрос читается только вперёд: его первые строки уже "
                                     "не хранятся"),
                      m_sql);
    m_current = 0;
    ensureRow(0);
}

void TOraQuery::next()
{
    // The cursor advances only past a row that exists, then fetches ahead so that eof() answers
    // correctly.
    if (ensureRow(m_current))
        ++m_current;
    ensureRow(m_current);
}

bool TOraQuery::eof()
{
    return !m_open || !ensureRow(m_current);
}

int TOraQuery::recordCount()
{
    // Counts the rows fetched so far, dropped ones included; this is the size of the whole result
    // only once it has been read to the end.
    return fetchedCount();
}

QVariant TOraQuery::value(int row, int column) const
{
    // Dropped or out-of-range cells read as an invalid QVariant.
    if (row < m_dropped || column < 0 || row >= fetchedCount() || column >= m_columns.size())
        return {};
    return m_rows[size_t(row - m_dropped) * size_t(m_columns.size()) + size_t(column)];
}

int TOraQuery::fieldIndex(const QString &name) const
{
    const auto it = m_columnIndex.constFind(name.toUpper());
    if (it == m_columnIndex.constEnd())
        throw DbError(QStringLiteral("Поле %1 не найдено").arg(name), m_sql);
    return *it;
}

QVariant TOraQuery::currentValue(const QString &name) const
{
    const int index = fieldIndex(name);
    // The name is checked first, so an unknown field throws its own error even when there is no
    // current row.
    if (!m_open || m_current >= fetchedCount())
        throw DbError(QStringLiteral("Нет текущей строки для поля %1").arg(name), m_sql);
    return value(m_current, index);
}

QVariant TOraQuery::fieldValue(int index) const
{
    if (index < 0 || index >= m_columns.size())
        throw DbError(QStringLiteral("Нет поля с номером %1").arg(index), m_sql);
    if (!m_open || m_current >= fetchedCount())
        throw DbError(QStringLiteral("Нет текущей строки"), m_sql);
    return value(m_current, index);
}

qint64 TOraQuery::fieldAsInteger(const QString &name) const
{
    const QVariant v = currentValue(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 number = v.toLongLong(&ok);
    if (ok)
        return number;
    // A text such as "12.6" fails the integer conversion and is rounded to 13.
    const double real = v.toDouble(&ok);
    if (ok)
        return qRound64(real);
    throw DbError(
        QStringLiteral("Значение поля %1 \"%2\" не является числом").arg(name, v.toString()),
        m_sql);
}

QString TOraQuery::fieldAsString(const QString &name) const
{
    return displayText(currentValue(name));
}

QDateTime TOraQuery::fieldAsDateTime(const QString &name) const
{
    return toDateTime(currentValue(name));
}

bool TOraQuery::fieldIsNull(const QString &name) const
{
    return currentValue(name).isNull();
}

QDateTime TOraQuery::toDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    // A date becomes a date-time at midnight.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    // Text is tried as "yyyy-MM-dd hh:mm:ss", then as "dd.MM.yyyy"; when both fail the result is
    // an invalid QDateTime.
    QDateTime dt = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(value.toString(), QStringLiteral("dd.MM.yyyy"));
    return dt;
}

QString TOraQuery::numberText(double number)
{
    // -0.0 compares equal to 0, so negative zero is caught here too.
    if (number == 0)
        return QStringLiteral("0"); // not "-0"
    // The fewest digits that give the number back, never in exponent form.
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

QString TOraQuery::displayText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime dt = toDateTime(value);
        // At midnight only the date is shown, so a value from a DATE column reads as dd.MM.yyyy.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    default:
        // Any other type, text included, is shown exactly as QVariant::toString gives it.
        return value.toString();
    }
}
