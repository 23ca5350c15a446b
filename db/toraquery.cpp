#include "toraquery.h"

#include "dbengine.h"
#include "dberror.h"
#include "sqliteengine.h"
#include "sqlitestatement.h"
#include "torasession.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

namespace {

const char savepointName[] = "zivede_statement";

// A long result repeats its texts (departments, rooms), and its rows share
// them; a short lookup is done before sharing would pay for its tables.
const int shareAfterRows = 512;

void runGuardStatement(QSqlDatabase &db, const DbEngine &engine, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DbError(engine.errorText(query.lastError()), sql);
}

// Puts the values in place of the "?" marks, as literals the driver quotes;
// for statements the server cannot prepare with parameters (DECLARE).
QString inlineParameters(const QString &text, const QVariantList &values, const QSqlDriver &driver)
{
    QString out;
    qsizetype next = 0;
    QChar quote;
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

TOraQuery::TOraQuery(TOraSession *session, QObject *parent)
    : QObject(parent)
{
    setSession(session);
}

TOraQuery::~TOraQuery() = default;

void TOraQuery::setSession(TOraSession *session)
{
    releaseStatement();
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        connect(m_session, &TOraSession::aboutToDisconnect, this, &TOraQuery::releaseStatement);
        connect(m_session, &TOraSession::aboutToBeginTransaction, this, &TOraQuery::suspendStream);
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
    m_params.clear();
}

void TOraQuery::setParamAsInteger(const QString &name, qint64 value)
{
    m_params.insert(name.toUpper(), value);
}

void TOraQuery::setParamAsString(const QString &name, const QString &value)
{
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
    closeCursor();
    if (m_query)
        m_query->finish();
    if (m_statement)
        m_statement->reset();
    m_native = false;
    m_open = false;
    m_exhausted = true;
    m_rows.clear();
    m_columns.clear();
    m_columnIndex.clear();
    m_sharedTexts.clear();
    m_current = 0;
}

void TOraQuery::run(bool expectRows)
{
    if (!m_session)
        throw DbError(QStringLiteral("Запрос не связан с сеансом"), m_sql);
    close();
    m_rowsAffected = 0;
    m_session->connectToDatabase();
    DbEngine &engine = m_session->engine();

    const TranslatedStatement *statement = nullptr;
    try {
        statement = &engine.dialect().translate(m_sql);
    } catch (const DbError &error) {
        throw DbError(error.serverText(), m_sql);
    }

    auto setColumns = [this](const QStringList &columns) {
        m_columns = columns;
        for (int i = 0; i < m_columns.size(); ++i) {
            m_columns[i] = m_columns[i].toUpper();
            m_columnIndex.insert(m_columns[i], i);
        }
    };

    if (!statement->sequenceName.isEmpty()) {
        const qint64 value = engine.nextSequenceValue(statement->sequenceName);
        setColumns({statement->sequenceAlias});
        m_rows.push_back(value);
        m_open = true;
        return;
    }

    for (const QString &name : statement->params) {
        if (!m_params.contains(name))
            throw DbError(QStringLiteral("Не задано значение параметра :%1").arg(name), m_sql);
    }

    // Oracle undoes a failed statement alone. A transaction opened for this
    // statement is rolled back whole; inside an older one, engines that
    // would abort the whole transaction get a savepoint around the statement.
    bool opened = false;
    if (statement->kind == TranslatedStatement::Kind::Change) {
        try {
            opened = m_session->beginTransactionIfNeeded();
        } catch (const DbError &error) {
            throw DbError(error.serverText(), m_sql);
        }
    }
    QSqlDatabase db = m_session->database();
    const bool guarded = engine.needsStatementSavepoints() && m_session->inTransaction() && !opened;
    if (guarded)
        runGuardStatement(db, engine, QStringLiteral("SAVEPOINT ") + QLatin1String(savepointName));
    auto undoStatement = [&] {
        if (opened)
            m_session->rollback();
        else if (guarded)
            runGuardStatement(db, engine,
                              QStringLiteral("ROLLBACK TO SAVEPOINT ") +
                                  QLatin1String(savepointName));
    };
    auto keepStatement = [&] {
        if (guarded)
            runGuardStatement(db, engine,
                              QStringLiteral("RELEASE SAVEPOINT ") + QLatin1String(savepointName));
    };

    const SqlDialect &dialect = engine.dialect();
    const bool useCursor = expectRows && m_fetchRows > 0 && !m_fetchAll &&
                           statement->kind == TranslatedStatement::Kind::Query &&
                           engine.supportsCursors();
    // Qt's SQLite driver converts every value of every row to UTF-16 as it
    // steps; a query there is read through SQLite's own interface instead.
    const bool native =
        statement->kind == TranslatedStatement::Kind::Query && engine.readsQueriesNatively();
    try {
        if (useCursor || native) {
            QVariantList values;
            for (const QString &name : statement->params)
                values << dialect.bindValue(m_params.value(name));
            if (useCursor)
                openCursor(statement->text, values);
            else
                prepareNative(statement->text, values);
        } else {
            if (!m_query || m_preparedText != statement->text) {
                m_query = std::make_unique<QSqlQuery>(db);
                // Not forward-only: PostgreSQL's streaming mode would hold the
                // connection until every row is read.
                m_query->setForwardOnly(false);
                m_preparedText.clear();
                if (!m_query->prepare(statement->text))
                    throw DbError(engine.errorText(m_query->lastError()), m_sql);
                m_preparedText = statement->text;
            }
            for (int i = 0; i < statement->params.size(); ++i)
                m_query->bindValue(i, dialect.bindValue(m_params.value(statement->params.at(i))));
            if (!m_query->exec())
                throw DbError(engine.errorText(m_query->lastError()), m_sql);
        }
    } catch (const DbError &) {
        m_preparedText.clear();
        undoStatement();
        throw;
    }
    keepStatement();
    if (useCursor)
        return;

    if (native) {
        setColumns(m_statement->columnNames());
        m_native = true;
    } else {
        m_rowsAffected = m_query->numRowsAffected();
        if (!m_query->isSelect()) {
            m_query->finish();
            return;
        }
        const QSqlRecord record = m_query->record();
        QStringList columns;
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i);
        setColumns(columns);
    }
    m_open = true;
    m_exhausted = false;
    m_suspended = false;
    // Only a query that asked for batches keeps its statement open; the
    // others are read whole at once, like the windows' small lookups.
    try {
        if (m_fetchAll || !expectRows || m_fetchRows <= 0)
            fetchAllRows();
        else
            fetchMore(1);
    } catch (const DbError &) {
        close();
        throw;
    }
}

void TOraQuery::prepareNative(const QString &text, const QVariantList &values)
{
    if (!m_statement || m_statement->text() != text) {
        m_statement.reset();
        auto statement =
            std::make_unique<SqliteStatement>(SqliteEngine::handle(m_session->database()), text);
        if (!statement->isValid()) {
            const auto &engine = static_cast<const SqliteEngine &>(m_session->engine());
            throw DbError(engine.errorText(statement->errorCode(), statement->errorMessage()),
                          m_sql);
        }
        m_statement = std::move(statement);
    }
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
    bool share = fetchedCount() >= shareAfterRows;
    while (fetched < maxRows && !m_exhausted) {
        const SqliteStatement::Step step = m_statement->step();
        if (step != SqliteStatement::Step::Row) {
            m_exhausted = true;
            if (step == SqliteStatement::Step::Failed)
                throwNativeError();
            break;
        }
        m_statement->appendRow(m_rows, share ? &m_sharedTexts : nullptr);
        ++fetched;
        share = share || fetchedCount() >= shareAfterRows;
    }
    return fetched;
}

void TOraQuery::suspendStream()
{
    // A connection that still reads an older snapshot cannot start writing
    // (SQLite's WAL refuses it at once), so an open stream lets go of its
    // statement before the session's transaction begins, and picks up
    // after the rows it has when more are wanted.
    if (!m_open || m_exhausted || !m_cursor.isEmpty() || m_suspended)
        return;
    if (m_native && m_statement) {
        m_statement->reset();
        m_suspended = true;
    } else if (!m_native && m_query) {
        m_query->finish();
        m_suspended = true;
    }
}

void TOraQuery::resumeStream()
{
    m_suspended = false;
    if (m_native) {
        // The values stay bound: the statement runs again from its first row.
        for (int skipped = 0; skipped < fetchedCount(); ++skipped) {
            const SqliteStatement::Step step = m_statement->step();
            if (step == SqliteStatement::Step::Row)
                continue;
            m_exhausted = true;
            if (step == SqliteStatement::Step::Failed)
                throwNativeError();
            return;
        }
        return;
    }
    if (!m_query->exec())
        throw DbError(m_session->engine().errorText(m_query->lastError()), m_sql);
    for (int skipped = 0; skipped < fetchedCount(); ++skipped) {
        if (!m_query->next()) {
            m_exhausted = true;
            m_query->finish();
            return;
        }
    }
}

void TOraQuery::openCursor(const QString &text, const QVariantList &values)
{
    static QAtomicInt counter;
    QSqlDatabase db = m_session->database();
    const DbEngine &engine = m_session->engine();
    const QString name = QStringLiteral("zivede_cursor_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    // WITH HOLD: the cursor outlives the commits and rollbacks of other
    // windows, so the list can go on scrolling while they save.
    const QString declare = QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2")
                                .arg(name, inlineParameters(text, values, *db.driver()));
    QSqlQuery query(db);
    if (!query.exec(declare))
        throw DbError(engine.errorText(query.lastError()), m_sql);
    m_cursor = name;
    m_open = true;
    m_exhausted = false;
    fetchFromCursor(m_fetchRows);
}

int TOraQuery::fetchFromCursor(int maxRows)
{
    QSqlQuery query(m_session->database());
    const int batch = qMax(maxRows, m_fetchRows);
    if (!query.exec(QStringLiteral("FETCH %1 FROM %2").arg(batch).arg(m_cursor))) {
        const QString text = m_session->engine().errorText(query.lastError());
        m_exhausted = true;
        closeCursor();
        throw DbError(text, m_sql);
    }
    if (m_columns.isEmpty()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i) {
            m_columns << record.fieldName(i).toUpper();
            m_columnIndex.insert(m_columns.last(), i);
        }
    }
    int fetched = 0;
    const int columns = int(m_columns.size());
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            keepValue(c, query.value(c));
        ++fetched;
    }
    if (fetched < batch) {
        m_exhausted = true;
        closeCursor();
    }
    return fetched;
}

void TOraQuery::closeCursor()
{
    if (m_cursor.isEmpty())
        return;
    const QString name = std::exchange(m_cursor, QString());
    if (!m_session || !m_session->isConnected())
        return;
    // The cursor is gone already when the transaction that declared it was
    // rolled back; a failed CLOSE must not abort the session's transaction.
    QSqlQuery query(m_session->database());
    const bool guarded = m_session->inTransaction();
    if (guarded)
        query.exec(QStringLiteral("SAVEPOINT ") + QLatin1String(savepointName));
    const bool closed = query.exec(QStringLiteral("CLOSE ") + name);
    if (guarded) {
        query.exec(closed
                       ? QStringLiteral("RELEASE SAVEPOINT ") + QLatin1String(savepointName)
                       : QStringLiteral("ROLLBACK TO SAVEPOINT ") + QLatin1String(savepointName));
    }
}

int TOraQuery::fetchMore(int maxRows)
{
    if (!m_cursor.isEmpty())
        return fetchFromCursor(maxRows);
    if (m_suspended && !m_exhausted)
        resumeStream();
    if (m_native)
        return m_exhausted ? 0 : fetchNative(maxRows);
    int fetched = 0;
    const int columns = int(m_columns.size());
    while (fetched < maxRows && !m_exhausted && m_query) {
        if (!m_query->next()) {
            m_exhausted = true;
            const QSqlError error = m_query->lastError();
            m_query->finish();
            if (error.isValid())
                throw DbError(m_session->engine().errorText(error), m_sql);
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
    if (value.typeId() == QMetaType::QString && !value.isNull() && fetchedCount() >= shareAfterRows)
        value = m_sharedTexts.share(column, value.toString());
    m_rows.push_back(std::move(value));
}

void TOraQuery::fetchAllRows()
{
    while (!m_exhausted)
        fetchMore(1024);
}

bool TOraQuery::ensureRow(int row)
{
    while (row >= fetchedCount() && !m_exhausted)
        fetchMore(256);
    return row < fetchedCount();
}

void TOraQuery::first()
{
    m_current = 0;
    ensureRow(0);
}

void TOraQuery::next()
{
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
    return fetchedCount();
}

QVariant TOraQuery::value(int row, int column) const
{
    if (row < 0 || column < 0 || row >= fetchedCount() || column >= m_columns.size())
        return {};
    return m_rows[size_t(row) * size_t(m_columns.size()) + size_t(column)];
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
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    QDateTime dt = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(value.toString(), QStringLiteral("dd.MM.yyyy"));
    return dt;
}

QString TOraQuery::displayText(const QVariant &value)
{
    static const QRegularExpression storedDate(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    if (value.isNull())
        return {};
    QDateTime dt;
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        dt = toDateTime(value);
    else if (value.typeId() == QMetaType::QString && storedDate.match(value.toString()).hasMatch())
        dt = toDateTime(value);
    if (dt.isValid()) {
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return value.toString();
}
