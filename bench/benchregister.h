#pragma once

#include "connectionsettings.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A generated register for a measurement: SQLite in a temporary folder, or a
// PostgreSQL database of its own on the server named by ZIVEDE_BENCH_PG (or
// ZIVEDE_TEST_PG), dropped again at the end.
class BenchRegister
{
public:
    BenchRegister(const QString &backend, int workstations);
    ~BenchRegister();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    ConnectionSettings settings() const { return m_settings; }
    double fillSeconds() const { return m_fillSeconds; }
    // Removes the register's history (table and triggers), leaving the
    // register as the versions before the history made it: the figures
    // without it. Throws DbError.
    void dropHistory() const;

    // The server url benchmarks on PostgreSQL create their databases on.
    static QString postgresServer();

private:
    ConnectionSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_databaseName;
    QString m_error;
    double m_fillSeconds = 0;
};

// Peak resident memory of this process, in MB.
double peakMemoryMb();
