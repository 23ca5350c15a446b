#pragma once

#include "connectionsettings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The program's configuration file "zivede.conf" (ini format):
//
//   [Database]
//   Url=sqlite:register           ; or postgresql://user@host:port/db
//   Service=ZIVEDE                ; the primary service's alias shown to users
//   Linked=PROD                   ; the linked database's name shown in messages
//   User=...                      ; the application account
//   Password=...
//   ConnectTimeout=5              ; seconds a server may take to answer a connect
//   ResponseTimeout=60            ; seconds of silence before asking whether to wait on
//   [Import]
//   ImportUserId=1
//   [Snapshots]
//   Keep=10                       ; snapshots of the register kept
//   [Office]
//   ReportsFolder=...             ; where shown reports are saved
//   [History]
//   KeepDays=365                  ; days the register's history is kept
//
// Unknown sections and keys, and lines that are neither, make the whole file
// invalid (error() names the file and the line): the program then stops
// rather than run on a register the file did not mean.
// It is looked for beside the executable, then in the user's config folder
// (~/.config/zivede/zivede.conf), then in the machine's (/etc/zivede/zivede.conf,
// where an installed package keeps it); the first one found is read alone. The connection url may
// be overridden by the ZIVEDE_DB environment variable and by the --db option; the option wins. A
// relative SQLite folder in the file is taken from the file's folder, one given by option or
// environment from the current folder.
// A url given empty (Url=, ZIVEDE_DB="", --db "") is refused: it names no
// register, and the default one is not what was meant.
class AppConfig
{
public:
    static constexpr const char *fileName = "zivede.conf";
    static constexpr const char *environmentVariable = "ZIVEDE_DB";
    // The machine-wide configuration folder, read when neither the
    // program's folder nor the user's holds the file.
    static constexpr const char *systemFolder = "/etc/zivede";
    static constexpr qint64 defaultImportUserId = 1;
    static constexpr int defaultSnapshotsKept = 10;

    // Where the url came from.
    enum class Source { Default, File, Environment, Option };

    ConnectionSettings connection;
    qint64 importUserId = defaultImportUserId;
    int snapshotsKept = defaultSnapshotsKept;
    // Days the register's history is kept; 0: for ever.
    int historyKeepDays = 0;
    // Where reports are saved when shown; empty: the spreadsheet layer's
    // default (the documents folder, subfolder "zivede").
    QString reportsFolder;
    QString file; // the file read; empty when none was found
    Source urlSource = Source::Default;

    // Empty when the configuration can be used; otherwise what is wrong with it.
    QString error() const { return m_error; }
    bool isValid() const { return m_error.isEmpty(); }

    // The configuration the program runs with: the first file found among
    // searchPaths(), then ZIVEDE_DB, then dbOption (when not empty).
    static AppConfig load(const std::optional<QString> &dbOption = std::nullopt);
    // The same, with the --db option ("--db URL" or "--db=URL") taken from arguments.
    static AppConfig fromArguments(const QStringList &arguments);

    // The same rules with everything given: the first existing file of
    // candidates is read; nothing for the environment or the option means
    // not given.
    static AppConfig resolve(const QStringList &candidates,
                             const std::optional<QString> &environmentValue,
                             const std::optional<QString> &dbOption);

    static QStringList searchPaths();
    // The files searchPaths() names, in its order, for the given folders;
    // an empty folder is left out.
    static QStringList searchPaths(const QString &programFolder, const QString &userFolder,
                                   const QString &machineFolder);
    // The register used when nothing names one: a folder in the user's data folder.
    static QString defaultUrl();

private:
    void readFile(const QString &path);
    void setUrl(const QString &url, const QString &baseFolder, Source source);
    void validate();

    QString m_error;
};
