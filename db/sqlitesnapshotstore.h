#pragma once

#include "snapshotstore.h"

class TOraSession;

// Snapshots of an embedded register: copies of the register file, made with
// SQLite's online backup in one read transaction, in the "snapshots" folder
// of the register's folder, named "yyyyMMdd_HHmmss[_n]_action.db". A copy is
// written under a hidden temporary name and renamed when complete, so a
// half-written one never shows as a snapshot.
class SqliteSnapshotStore : public SnapshotStore
{
public:
    static constexpr const char *folderName = "snapshots";

    SqliteSnapshotStore(TOraSession &session, const QString &registerFolder);

    QString nameFor(const QString &stamp, const QString &action) const override;
    QString stampOf(const QString &name) const override;
    QStringList names() override;
    void write(const QString &name, const QString &action, const QDateTime &takenAt) override;
    RegisterSnapshot describe(const QString &name) override;
    void restore(const QString &name) override;
    void remove(const QString &name) override;
    QString location() const override;

private:
    QString filePath(const QString &name) const;
    void removeDeadParts();
    void attach(const QString &file, const QString &alias);
    void detach(const QString &alias);
    void advanceSequences();
    void replaceTables();

    TOraSession &m_session;
    QString m_registerFolder;
    QString m_folder;
};
