/*
 * Picks the engine for a connection string and supplies base defaults that the engines may
 * override.
 */
#include "dbengine.h"

#include "dberror.h"
#include "postgresengine.h"
#include "sqliteengine.h"

std::unique_ptr<DbEngine> DbEngine::create(const ConnectionSettings &settings)
{
    switch (settings.backend()) {
    case ConnectionSettings::Backend::Sqlite:
        return std::make_unique<SqliteEngine>();
    case ConnectionSettings::Backend::Postgres:
        return std::make_unique<PostgresEngine>();
    case ConnectionSettings::Backend::Invalid:
        break;
    }
    // Reached only for Invalid, so an unknown url fails here instead of yielding no engine.
    throw DbError(QStringLiteral("Неизвестный вид строки подключения \"%1\": ожидается "
                                 "sqlite:ПАПКА или postgresql://пользователь@узел:порт/база")
                      .arg(settings.url));
}

qint64 DbEngine::nextSequenceValue(const QString &sequenceName)
{
    // The base engine draws no sequence numbers of its own, so any draw through it fails.
    throw DbError(QStringLiteral("Последовательность %1 недоступна").arg(sequenceName));
}

QString DbEngine::errorText(const QSqlError &error) const
{
    const QString text = error.databaseText().trimmed();
    // Prefers the server's own words and falls back to Qt's text when the driver gave none.
    return text.isEmpty() ? error.text().trimmed() : text;
}
