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
    int connectTimeoutSeconds = 0; // 0: the engine's default

    Backend backend() const;
    // The folder of a "sqlite:DIR" url; empty for other backends.
    QString sqliteFolder() const;
};
