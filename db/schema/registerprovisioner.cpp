/*
 * Creates a register's schema from DDL resource files, adds the history to an older register,
 * tells whether a register is empty, and fills an empty one. init dispatches on the backend. For
 * SQLite, the folder's files are removed and rebuilt, each through its own plain connection, and
 * the primary file is made last. For PostgreSQL, the schema is dropped and recreated in one
 * transaction on a session. The fill functions first require an empty register, then write inside
 * a HistoryBulkScope and a TransactionGuard that commits after every part is written.
 */
#include "registerprovisioner.h"

#include "dberror.h"
#include "demoregister.h"
#include "generatedregister.h"
#include "registerhistory.h"
#include "sqliteengine.h"
#include "sqliteregisterfiles.h"
#include "toraquery.h"
#include "torasession.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The three files of a SQLite register; if any one of them is present, the folder counts as
// holding a register.
const char *const sqliteFiles[] = {SqliteEngine::primaryFileName, SqliteEngine::registerFileName,
                                   SqliteEngine::sequencesFileName};

// Each call gives a new name, so connections opened one after another or from several threads
// never share one; the first name ends in 1.
QString connectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zivede_provisioner_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Runs statements on a plain connection to one SQLite file, in one transaction;
// returns the failure's text.
QString runStatements(QSqlDatabase &db, const QStringList &statements, QString *failed)
{
    {
        // WAL is set before the transaction starts, because SQLite does not change the journal
        // mode inside one.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            return pragma.lastError().text();
    }
    if (!db.transaction())
        return db.lastError().text();
    // The first failing statement stops the loop: it is reported through failed, and everything
    // run before it is rolled back.
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            *failed = statement;
            const QString text = query.lastError().text();
            db.rollback();
            return text;
        }
    }
    if (!db.commit())
        return db.lastError().text();
    return {};
}

void runOnSqliteFile(const QString &file, const QStringList &statements)
{
    const QString name = connectionName();
    QString failure;
    QString failedStatement;
    {
        // Made first with the register's mode: SQLite would make it readable
        // by every account, and its journals take the mode of their file.
        SqliteRegisterFiles::createFile(file, QFileInfo(file).absolutePath());
        // The handle lives in this block, so it is gone before removeDatabase. With an empty
        // statement list, the file is still created and put in WAL mode.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open())
            failure = runStatements(db, statements, &failedStatement);
        else
            failure = QStringLiteral("Не удалось создать файл \"%1\": %2")
                          .arg(file, db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw DbError(failure, failedStatement);
}

// Reads the first column of the first row straight from the session's connection; a result with no
// row counts as a failure too.
QVariant singleValue(TOraSession &session, const QString &sql)
{
    QSqlQuery query(session.database());
    if (!query.exec(sql) || !query.next())
        throw session.failure(query.lastError(), sql);
    return query.value(0);
}

} // namespace

QStringList RegisterProvisioner::ddlStatements(const QString &name)
{
    QFile file(QStringLiteral(":/zivede/schema/%1.sql").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Нет описания схемы \"%1\"").arg(name));
    // A statement ends with a line ending in ';', except inside a function
    // body between $$ marks and inside a trigger's BEGIN ... END.
    QStringList statements;
    QStringList current;
    bool inDollarBody = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Comment lines are dropped everywhere, but blank lines only between statements.
        if (trimmed.startsWith(QLatin1String("--")) || (current.isEmpty() && trimmed.isEmpty()))
            continue;
        current << line;
        // A line with one $$ opens or closes a body; a line with two, as in $$ SELECT 1 $$, leaves
        // the state as it was.
        if (line.count(QLatin1String("$$")) % 2 == 1)
            inDollarBody = !inDollarBody;
        if (inDollarBody || !trimmed.endsWith(QLatin1Char(';')))
            continue;
        // QStringList::contains matches whole lines, so only a trigger with a line that is exactly
        // BEGIN waits here for a line reading END; before it ends.
        const bool triggerBody = current.constFirst().trimmed().startsWith(
                                     QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive) &&
                                 current.contains(QLatin1String("BEGIN"));
        if (triggerBody && trimmed.compare(QLatin1String("END;"), Qt::CaseInsensitive) != 0)
            continue;
        // Lines keep their indentation, and the final ';' is cut, so "DROP TABLE X;" gives "DROP
        // TABLE X".
        QString statement = current.join(QLatin1Char('\n')).trimmed();
        statement.chop(1);
        statements << statement.trimmed();
        current.clear();
    }
    // Text after the last ';' is still returned as a statement of its own.
    const QString rest = current.join(QLatin1Char('\n')).trimmed();
    if (!rest.isEmpty())
        statements << rest;
    return statements;
}

void RegisterProvisioner::init(const ConnectionSettings &settings, bool force)
{
    switch (settings.backend()) {
    case ConnectionSettings::Backend::Sqlite:
        initSqlite(settings, force);
        return;
    case ConnectionSettings::Backend::Postgres:
        initPostgres(settings, force);
        return;
    // Invalid leaves the switch and reaches the error below.
    case ConnectionSettings::Backend::Invalid:
        break;
    }
    throw DbError(QStringLiteral("Неизвестный вид строки подключения \"%1\": ожидается "
                                 "sqlite:ПАПКА или postgresql://пользователь@узел:порт/база")
                      .arg(settings.url));
}

void RegisterProvisioner::initSqlite(const ConnectionSettings &settings, bool force)
{
    const QString folder = settings.sqliteFolder();
    if (folder.isEmpty())
        throw DbError(QStringLiteral("Не указана папка реестра: ожидается sqlite:ПАПКА"));
    QDir dir(folder);
    // A missing folder is made together with all its parents.
    if (!dir.exists() && !QDir().mkpath(folder))
        throw DbError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));

    QStringList present;
    for (const char *file : sqliteFiles) {
        if (QFileInfo::exists(dir.filePath(QLatin1String(file))))
            present << QLatin1String(file);
    }
    // Without force nothing is removed, and the message names the files found.
    if (!present.isEmpty() && !force) {
        throw DbError(QStringLiteral("В папке \"%1\" уже есть реестр (%2); он не тронут. "
                                     "Чтобы заменить его пустым, укажите --force.")
                          .arg(QDir::toNativeSeparators(dir.absolutePath()),
                               present.join(QLatin1String(", "))));
    }
    for (const char *file : sqliteFiles) {
        // Journal and WAL files are removed along with their database, so none is left next to a
        // new file of the same name.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString path = dir.filePath(QLatin1String(file) + QLatin1String(suffix));
            if (QFileInfo::exists(path) && !QFile::remove(path))
                throw DbError(QStringLiteral("Не удалось удалить файл \"%1\"").arg(path));
        }
    }

    // The history's DDL runs in the same transaction as the tables.
    runOnSqliteFile(dir.filePath(QLatin1String(SqliteEngine::registerFileName)),
                    ddlStatements(QStringLiteral("sqlite")) +
                        ddlStatements(QStringLiteral("sqlite_history")));
    runOnSqliteFile(dir.filePath(QLatin1String(SqliteEngine::sequencesFileName)),
                    ddlStatements(QStringLiteral("sqlite_sequences")));
    // The primary file last: its presence marks a complete register.
    runOnSqliteFile(dir.filePath(QLatin1String(SqliteEngine::primaryFileName)), {});
}

void RegisterProvisioner::initPostgres(const ConnectionSettings &settings, bool force)
{
    TOraSession session;
    session.setSettings(settings);
    session.connectToDatabase();

    // Oracle's UPPER knows Cyrillic; PostgreSQL's follows the database's ctype.
    if (!singleValue(session, QStringLiteral("SELECT upper('жёлтый') = 'ЖЁЛТЫЙ'")).toBool()) {
        // Read only to name the setting in the error.
        const QString ctype = singleValue(session, QStringLiteral("SHOW lc_ctype")).toString();
        throw DbError(
            QStringLiteral(
                "База данных создана с LC_CTYPE \"%1\", при котором UPPER не переводит кириллицу "
                "в верхний регистр. Создайте базу с LC_CTYPE, знающим UTF-8, например: "
                "CREATE DATABASE имя TEMPLATE template0 ENCODING 'UTF8' "
                "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                .arg(ctype));
    }

    // A schema with no tables, sequences or other relations is replaced even without force.
    const bool schemaExists =
        singleValue(
            session,
            QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'zem_developer'"))
            .toInt() > 0;
    if (schemaExists) {
        const int objects =
            singleValue(
                session,
                QStringLiteral(
                    "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname = 'zem_developer'"))
                .toInt();
        if (objects > 0 && !force) {
            throw DbError(QStringLiteral("В базе данных уже есть реестр (схема zem_developer, "
                                         "объектов: %1); он не тронут. Чтобы заменить его "
                                         "пустым, укажите --force.")
                              .arg(objects));
        }
    }

    // The drop and the creation run in one transaction, so a failing statement leaves the old
    // schema in place.
    QSqlDatabase db = session.database();
    if (!db.transaction())
        throw session.failure(db.lastError(), QStringLiteral("BEGIN"));
    try {
        if (schemaExists) {
            // SET LOCAL lasts until the transaction ends and keeps the cascade drop's notices out
            // of the output.
            session.executeNative(QStringLiteral("SET LOCAL client_min_messages TO warning"));
            session.executeNative(QStringLiteral("DROP SCHEMA zem_developer CASCADE"));
        }
        for (const QString &statement : ddlStatements(QStringLiteral("postgresql")) +
                                            ddlStatements(QStringLiteral("postgresql_history")))
            session.executeNative(statement);
    } catch (const DbError &) {
        // Only a DbError is caught here: the transaction is rolled back and the error passed on
        // unchanged.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw session.failure(db.lastError(), QStringLiteral("COMMIT"));
}

QStringList RegisterProvisioner::upgrade(const ConnectionSettings &settings)
{
    QStringList steps;
    TOraSession session;
    session.setSettings(settings);
    session.connectToDatabase();
    // Only the history is checked, so steps holds at most one entry.
    if (!RegisterHistory::isKept(session)) {
        if (settings.backend() == ConnectionSettings::Backend::Sqlite) {
            // The session's connection is closed before the file gets a plain connection of its
            // own.
            session.disconnectFromDatabase();
            runOnSqliteFile(QDir(settings.sqliteFolder())
                                .filePath(QLatin1String(SqliteEngine::registerFileName)),
                            ddlStatements(QStringLiteral("sqlite_history")));
        } else {
            // On PostgreSQL, the history's table and triggers are added in one transaction on the
            // session's connection.
            QSqlDatabase db = session.database();
            if (!db.transaction())
                throw DbError(session.engine().errorText(db.lastError()), QStringLiteral("BEGIN"));
            try {
                for (const QString &statement : ddlStatements(QStringLiteral("postgresql_history")))
                    session.executeNative(statement);
            } catch (const DbError &) {
                db.rollback();
                throw;
            }
            if (!db.commit())
                throw DbError(session.engine().errorText(db.lastError()), QStringLiteral("COMMIT"));
        }
        steps << QStringLiteral("история изменений (INVENT_HISTORY и её триггеры)");
    }
    return steps;
}

bool RegisterProvisioner::isEmpty(TOraSession &session)
{
    // Tables are counted one by one, stopping at the first that has rows; OPER is counted last.
    static const char *const tables[] = {"INVENT_DEPTS",   "INVENT_ARMS",  "INVENT_DEVREESTR",
                                         "INVENT_ARMDEVS", "INVENT_SHIPS", "INVENT_USPRIVS",
                                         "INVENT_DATES"};
    TOraQuery query(&session);
    // One query serves every count; it is closed after each one, before the next statement is set.
    auto hasRows = [&query](const QString &sql) {
        query.setSql(sql);
        query.open();
        const bool rows = query.fieldAsInteger(QStringLiteral("N")) > 0;
        query.close();
        return rows;
    };
    for (const char *table : tables) {
        if (hasRows(QStringLiteral("select count(*) N from ZEM_DEVELOPER.%1@PROD")
                        .arg(QLatin1String(table))))
            return false;
    }
    return !hasRows(QStringLiteral("select count(*) N from OPER@PROD"));
}

namespace {

void requireEmpty(TOraSession &session)
{
    if (!RegisterProvisioner::isEmpty(session)) {
        throw DbError(QStringLiteral("Реестр не пуст; данные пишутся только в пустой реестр "
                                     "(создайте его заново: init --force)"));
    }
}

} // namespace

void RegisterProvisioner::fillDemo(TOraSession &session)
{
    // The check runs before anything is written, outside the transaction below.
    requireEmpty(session);
    // A new register starts with an empty history.
    const HistoryBulkScope history(session);
    // Declared after the history scope, the guard is destroyed before it.
    TransactionGuard guard(session);
    DemoRegister demo(session);
    demo.writeOrganisation();
    demo.writeWorkstations(300);
    guard.commit();
}

void RegisterProvisioner::fillGenerated(TOraSession &session, int workstations)
{
    requireEmpty(session);
    const HistoryBulkScope history(session);
    TransactionGuard guard(session);
    DemoRegister demo(session);
    demo.writeOrganisation();
    // With 0, the demo writes no workstations; the generated part that follows throws when the
    // register holds no named configuration.
    demo.writeWorkstations(0);
    // Written in the guard's transaction, after the demo's departments that the workstations are
    // spread over.
    GeneratedRegister(session).writeWorkstations(workstations);
    guard.commit();
}
