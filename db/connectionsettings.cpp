/*
 * Tells the backend by the url's prefix. For SQLite, it strips "sqlite:" to give the folder, so
 * "sqlite:/data/reg" yields "/data/reg".
 */
#include "connectionsettings.h"

ConnectionSettings::Backend ConnectionSettings::backend() const
{
    if (url.startsWith(QLatin1String("sqlite:")))
        return Backend::Sqlite;
    if (url.startsWith(QLatin1String("postgresql://")) ||
        url.startsWith(QLatin1String("postgres://")))
        return Backend::Postgres;
    return Backend::Invalid;
}

QString ConnectionSettings::sqliteFolder() const
{
    if (backend() != Backend::Sqlite)
        return {};
    return url.mid(int(qstrlen("sqlite:")));
}
