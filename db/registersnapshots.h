#pragma once

#include "appconfig.h"
#include "connectionsettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SnapshotStore;
class TOraSession;

// One saved copy of the register's equipment tables.
struct RegisterSnapshot
{
    QString name;
    QDateTime takenAt; // local time, to the second
    QString action;    // what it was taken before: "load", "dates", "restore", "manual"
    // Rows of each of RegisterSnapshots::tables(), in that order; empty when
    // the snapshot cannot be read.
    QList<qint64> rowCounts;
};

// The way back from an action that replaces the register's rows: copies of
// the five equipment tables (departments, workstations, configurations,
// devices, installations) taken in one consistent read, and their restore.
// Users, privileges and the accounting system's dates are never copied nor
// touched. SQLite keeps each copy as a file in the "snapshots" folder of the
// register's folder; PostgreSQL as a schema of its own per copy.
//
// Works on a connection of its own, so it sees only what is committed and
// never disturbs the caller's transaction. Every failure is a DbError whose
// text says what could not be done and why.
class RegisterSnapshots
{
public:
    static constexpr const char *loadAction = "load";
    static constexpr const char *datesAction = "dates";
    static constexpr const char *restoreAction = "restore";
    static constexpr const char *manualAction = "manual";

    explicit RegisterSnapshots(const ConnectionSettings &settings,
                               int kept = AppConfig::defaultSnapshotsKept);
    ~RegisterSnapshots();
    RegisterSnapshots(const RegisterSnapshots &) = delete;
    RegisterSnapshots &operator=(const RegisterSnapshots &) = delete;

    // The tables a snapshot holds, in the order of RegisterSnapshot::rowCounts.
    static const QStringList &tables();

    // The whole shell command that restores the named snapshot of the
    // register settings name, with its --db (no password).
    static QString restoreCommand(const ConnectionSettings &settings, const QString &name);

    // For the actions that replace rows: a snapshot of the session's register
    // before the action starts, keeping as many as zivede.conf says. When it
    // throws, the action must not start; the text says why.
    static QString takeBefore(const TOraSession &session, const QString &action);

    // Takes a snapshot and returns its name; then drops the oldest ones beyond
    // the number kept. action: lower-case Latin letters and digits. Holds the
    // register's BulkActionLock meanwhile: refused while another action runs.
    QString take(const QString &action);
    // Every snapshot, oldest first; one that cannot be read has no row counts.
    QList<RegisterSnapshot> list();
    // Takes a snapshot of the current rows, then replaces the five tables by
    // the named snapshot's rows in one transaction; returns the name of the
    // snapshot taken first, which undoes the restore. Sequences only ever move
    // forward: past the snapshot's keys when they are behind them. Holds the
    // register's BulkActionLock, other users' changes kept out.
    QString restore(const QString &name);
    void drop(const QString &name);
    // Who the register's history names for a restore.
    void setHistoryUser(const QString &user);

private:
    // take() inside an action that holds the lock already.
    QString takeHeld(const QString &action);
    QString write(const QString &action);
    void prune();
    void requireExisting(const QString &name);
    QList<QString> namesOldestFirst();

    std::unique_ptr<TOraSession> m_session;
    std::unique_ptr<SnapshotStore> m_store;
    int m_kept;
};
