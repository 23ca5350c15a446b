#pragma once

#include <QString>
#include <QStringList>

// Where the register lives and how the program logs into it.
//
// url is either "sqlite:DIR" (a folder holding the primary database file and
// the register file) or a PostgreSQL URI "postgresql://user@host:port/db".
struct ConnectionSettings
{
    enum class Backend { Sqlite, Postgres, Invalid };

    QString url;
    QString serviceName = QStringLiteral("ZIVEDE"); // the primary alias shown to users
    QString linkedName = QStringLiteral("PROD");    // the linked database shown in messages
    QString user;                                   // the application account
    QString password;
    // Seconds a server may take to accept a connection; 0: the engine's
    // default. libpq takes nothing below 2 s.
    static constexpr int leastConnectTimeoutSeconds = 2;
    static constexpr int mostConnectTimeoutSeconds = 600;
    int connectTimeoutSeconds = 0;
    // Seconds a statement may hear nothing from a server before the session
    // asks whether to wait on (see ResponseWait); 0 waits without end.
    static constexpr int defaultResponseTimeoutSeconds = 60;
    static constexpr int mostResponseTimeoutSeconds = 86400;
    int responseTimeoutSeconds = defaultResponseTimeoutSeconds;

    Backend backend() const;
    // The folder of a "sqlite:DIR" url; empty for other backends.
    QString sqliteFolder() const;
};
