#pragma once

#include <QString>

// What the files of an embedded register folder are, looked at before SQLite
// touches them: SQLite would take a missing or empty file for a new database
// and write to it. Every problem is a message in the user's words naming the
// file or folder.
class SqliteRegisterFiles
{
public:
    explicit SqliteRegisterFiles(const QString &folder);

    // Empty when the folder exists and holds a register (at least one of its
    // files); otherwise why the folder cannot be opened.
    QString folderProblem() const;
    // Empty when the file exists and looks like an intact SQLite database.
    QString fileProblem(const QString &fileName) const;
    // Whether the folder or one of the register's files cannot be written:
    // the register is then opened for reading alone.
    bool readOnly() const;
    // Whether SQLite could create its shared-memory file beside the files.
    bool folderWritable() const;

    QString path(const QString &fileName) const;
    // The URI SQLite opens a file by: read-write without creating it, or
    // read-only (immutable when the folder takes no new files).
    QString uri(const QString &fileName) const;

    // The mode of a file made in the register's folder (register files, lock
    // files, snapshots): readable by the owner alone, by the group too when
    // the folder is group-writable (a register several accounts share).
    static unsigned newFileMode(const QString &folder);
    // Creates an empty file with that mode; an existing file is left alone
    // (its mode kept). False when it cannot be made.
    static bool createFile(const QString &path, const QString &folder);
    // Creates a file with that mode and returns its descriptor opened with
    // access (O_RDWR); -1 with errno set when it exists or cannot be made.
    // O_WRONLY closes it at once and returns 0.
    static int openNewFile(const QString &path, const QString &folder, int access);

    // Texts shared with the engine's error messages.
    static QString damagedText(const QString &path, const QString &detail);
    static QString notRegisterText(const QString &path, const QString &missingTables);
    QString readOnlyText() const;

private:
    QString m_folder;
};
