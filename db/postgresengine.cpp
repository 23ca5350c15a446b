#include "postgresengine.h"

#include "dberror.h"

#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

PostgresEngine::~PostgresEngine() = default;

QSqlDatabase PostgresEngine::open(const QString &connectionName, const ConnectionSettings &settings)
{
    const QUrl url(settings.url);
    if (!url.isValid() || url.host().isEmpty())
        throw DbError(QStringLiteral("Неверный адрес сервера PostgreSQL: %1").arg(settings.url));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName().isEmpty() ? settings.user : url.userName());
    db.setPassword(url.password().isEmpty() ? settings.password : url.password());
    QStringList options;
    if (settings.connectTimeoutSeconds > 0) // libpq takes 2 s as its least
        options
            << QStringLiteral("connect_timeout=%1").arg(qMax(2, settings.connectTimeoutSeconds));
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems())
        options << key + QLatin1Char('=') + value;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw DbError(errorText(db.lastError()));

    QSqlQuery setup(db);
    // The list sorts the whole register by computed names: work_mem keeps
    // that sort in memory rather than on disk.
    for (const char *statement :
         {"SET search_path TO zem_developer, public", "SET DateStyle TO 'ISO, DMY'",
          "SET client_encoding TO 'UTF8'", "SET work_mem TO '64MB'"}) {
        if (!setup.exec(QLatin1String(statement)))
            throw DbError(errorText(setup.lastError()), QLatin1String(statement));
    }
    return db;
}
