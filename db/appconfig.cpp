/*
 * Builds the configuration the program runs with. searchPaths lists the candidate files, resolve
 * reads the first one that exists, then lets ZIVEDE_DB and after it --db replace the url, and
 * validate finally checks the url's form. Each step records only the first problem in m_error, and
 * later steps check isValid before doing anything, so that first problem is the one reported.
 * setUrl records where the url came from and makes a relative SQLite folder absolute against a
 * base folder that depends on that source. load and fromArguments only gather the environment
 * value and the option before calling resolve.
 */
#include "appconfig.h"

#include "settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <limits>

QStringList AppConfig::searchPaths()
{
    QString program;
    // applicationDirPath needs an application object; without one the program folder stays empty
    // and searchPaths drops it.
    if (QCoreApplication::instance())
        program = QCoreApplication::applicationDirPath();
    // A fixed folder name: every program of the system reads the same file.
    QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // writableLocation may give an empty string, and then the user folder is left out too.
    if (!user.isEmpty())
        user = QDir(user).filePath(QStringLiteral("zivede"));
    return searchPaths(program, user, QLatin1String(systemFolder));
}

QStringList AppConfig::searchPaths(const QString &programFolder, const QString &userFolder,
                                   const QString &machineFolder)
{
    QStringList paths;
    // The order sets precedence: program folder, then user, then machine. resolve stops at the
    // first candidate that exists.
    for (const QString &folder : {programFolder, userFolder, machineFolder}) {
        if (!folder.isEmpty())
            paths << QDir(folder).filePath(QLatin1String(fileName));
    }
    return paths;
}

QString AppConfig::defaultUrl()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // For example, a data location of /home/u/.local/share gives
    // "sqlite:/home/u/.local/share/zivede/register".
    return QLatin1String("sqlite:") + QDir(data).filePath(QStringLiteral("zivede/register"));
}

AppConfig AppConfig::load(const std::optional<QString> &dbOption)
{
    std::optional<QString> environment;
    // Set but empty is kept as given, not as absent, so resolve refuses it instead of falling back
    // to the file or the default.
    if (qEnvironmentVariableIsSet(environmentVariable))
        environment = qEnvironmentVariable(environmentVariable);
    return resolve(searchPaths(), environment, dbOption);
}

AppConfig AppConfig::fromArguments(const QStringList &arguments)
{
    std::optional<QString> option;
    // Index 0 is the program itself. A later --db replaces an earlier one, a trailing "--db" with
    // no value is ignored, and "--db=" gives an empty string that resolve refuses.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--db") && i + 1 < arguments.size())
            option = arguments.at(++i);
        else if (argument.startsWith(QLatin1String("--db=")))
            option = argument.mid(5);
    }
    return load(option);
}

AppConfig AppConfig::resolve(const QStringList &candidates,
                             const std::optional<QString> &environmentValue,
                             const std::optional<QString> &dbOption)
{
    AppConfig config;
    // The default comes first so it stands when no file, environment value or option names a
    // register.
    config.connection.url = defaultUrl();
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // The break means only the first existing candidate is read, even if reading it fails.
        if (info.isFile()) {
            config.readFile(candidate);
            break;
        }
        // Something that exists but is not a file, such as a folder named zivede.conf, stops the
        // search with an error instead of passing on to the next candidate.
        if (info.exists()) {
            config.file = info.absoluteFilePath();
            config.m_error =
                QStringLiteral("Файл настроек \"%1\" не является файлом").arg(config.file);
            break;
        }
    }
    if (!config.isValid())
        return config;
    // Does nothing for an absent value or once an error is recorded. A blank or whitespace-only
    // value is an error, with urlSource set to the source that gave it. A relative SQLite folder
    // from here is taken from the current folder, not the file's.
    const auto given = [&config](const std::optional<QString> &value, Source source,
                                 const QString &where) {
        if (!value || !config.isValid())
            return;
        if (value->trimmed().isEmpty()) {
            config.urlSource = source;
            config.m_error = QStringLiteral("Пустая строка подключения %1: укажите sqlite:ПАПКА "
                                            "или postgresql://пользователь@узел:порт/база")
                                 .arg(where);
            return;
        }
        config.setUrl(value->trimmed(), QDir::currentPath(), source);
    };
    // The environment is applied first and the option second, so when both are given the option's
    // url is the one left. An empty environment value records an error, and the option is then not
    // applied at all.
    given(environmentValue, Source::Environment, QStringLiteral("в переменной ZIVEDE_DB"));
    given(dbOption, Source::Option, QStringLiteral("в параметре --db"));
    if (!config.isValid())
        return config;
    // Reached only when the file and both overrides were accepted, so validate sees the final url.
    config.validate();
    return config;
}

void AppConfig::readFile(const QString &path)
{
    // The path is recorded before reading so that error messages, and callers, name the file even
    // when reading it fails.
    file = QFileInfo(path).absoluteFilePath();
    // Every section and key the program knows: anything else in the file is
    // a mistake that would otherwise leave the program on its defaults.
    static const QHash<QString, QStringList> known{
        {QStringLiteral("Database"),
         {QStringLiteral("Url"), QStringLiteral("Service"), QStringLiteral("Linked"),
          QStringLiteral("User"), QStringLiteral("Password"), QStringLiteral("ConnectTimeout"),
          QStringLiteral("ResponseTimeout")}},
        {QStringLiteral("Import"), {QStringLiteral("ImportUserId")}},
        {QStringLiteral("Office"), {QStringLiteral("ReportsFolder")}},
        {QStringLiteral("Snapshots"), {QStringLiteral("Keep")}},
        {QStringLiteral("History"), {QStringLiteral("KeepDays")}},
    };
    SettingsFile settings(known);
    if (!settings.read(file)) {
        m_error = settings.error();
        return;
    }
    const QString database = QStringLiteral("Database");
    const QString url = settings.value(database, QStringLiteral("Url")).trimmed();
    // A missing Url key keeps the default url. A key that is present but blank is an error naming
    // its line, and the rest of the file is then not applied.
    if (!url.isEmpty()) {
        setUrl(url, QFileInfo(path).absolutePath(), Source::File);
    } else if (settings.contains(database, QStringLiteral("Url"))) {
        m_error = QStringLiteral("Файл настроек \"%1\", строка %2: пустая строка подключения "
                                 "Url: укажите sqlite:ПАПКА или "
                                 "postgresql://пользователь@узел:порт/база, или уберите строку")
                      .arg(file)
                      .arg(settings.lineOf(database, QStringLiteral("Url")));
        return;
    }
    // Service and Linked change the connection only when present. User and Password are assigned
    // whatever value() gives, present or not.
    if (settings.contains(database, QStringLiteral("Service")))
        connection.serviceName = settings.value(database, QStringLiteral("Service"));
    if (settings.contains(database, QStringLiteral("Linked")))
        connection.linkedName = settings.value(database, QStringLiteral("Linked"));
    connection.user = settings.value(database, QStringLiteral("User"));
    connection.password = settings.value(database, QStringLiteral("Password"));

    // Skips absent keys and does nothing once any error exists, so only the first bad number is
    // reported. The text is trimmed and must parse as a whole integer within [low, high]. The
    // target is written only on success, so it otherwise keeps its earlier value. For example,
    // KeepDays=0 with low 1 is refused with its line and the range 1 to 100000.
    auto number = [&](const QString &section, const QString &key, qint64 low, qint64 high,
                      qint64 *target) {
        if (!settings.contains(section, key) || !m_error.isEmpty())
            return;
        bool ok = false;
        const QString text = settings.value(section, key).trimmed();
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < low || value > high) {
            m_error = QStringLiteral("Файл настроек \"%1\", строка %2: %3 \"%4\" не число от %5 "
                                     "до %6")
                          .arg(file)
                          .arg(settings.lineOf(section, key))
                          .arg(key, text)
                          .arg(low)
                          .arg(high);
            return;
        }
        *target = value;
    };
    // A qint64 temporary lets the one lambda fill int fields. The value is narrowed back only
    // after the range check.
    qint64 timeout = connection.connectTimeoutSeconds;
    number(database, QStringLiteral("ConnectTimeout"),
           ConnectionSettings::leastConnectTimeoutSeconds,
           ConnectionSettings::mostConnectTimeoutSeconds, &timeout);
    connection.connectTimeoutSeconds = int(timeout);
    qint64 responseTimeout = connection.responseTimeoutSeconds;
    number(database, QStringLiteral("ResponseTimeout"), 0,
           ConnectionSettings::mostResponseTimeoutSeconds, &responseTimeout);
    connection.responseTimeoutSeconds = int(responseTimeout);
    // The whole qint64 range is allowed, so only text that is not an integer is refused.
    number(QStringLiteral("Import"), QStringLiteral("ImportUserId"),
           std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), &importUserId);
    qint64 kept = snapshotsKept;
    number(QStringLiteral("Snapshots"), QStringLiteral("Keep"), 1, 100000, &kept);
    snapshotsKept = int(kept);
    qint64 keepDays = historyKeepDays;
    number(QStringLiteral("History"), QStringLiteral("KeepDays"), 1, 100000, &keepDays);
    historyKeepDays = int(keepDays);

    // Relative to the file's folder, like the register's.
    const QString reports =
        settings.value(QStringLiteral("Office"), QStringLiteral("ReportsFolder")).trimmed();
    // A relative folder is taken from the configuration file's folder. An absolute one passes
    // through absoluteFilePath unchanged.
    if (!reports.isEmpty())
        reportsFolder = QDir(QFileInfo(path).absolutePath()).absoluteFilePath(reports);
}

void AppConfig::setUrl(const QString &url, const QString &baseFolder, Source source)
{
    // The source is recorded even when the url is kept as given, so validate's message names where
    // it came from.
    urlSource = source;
    connection.url = url;
    // A scratch ConnectionSettings is used only to get sqliteFolder() for the new url. For
    // example, "sqlite:register" read from /etc/zivede/zivede.conf becomes
    // "sqlite:/etc/zivede/register".
    ConnectionSettings probe;
    probe.url = url;
    const QString folder = probe.sqliteFolder();
    // When the probe gives no folder, or an absolute one, connection.url stays exactly as given.
    if (!folder.isEmpty() && QDir::isRelativePath(folder))
        connection.url = QLatin1String("sqlite:") + QDir(baseFolder).absoluteFilePath(folder);
}

void AppConfig::validate()
{
    QString problem;
    switch (connection.backend()) {
    case ConnectionSettings::Backend::Sqlite:
        if (connection.sqliteFolder().isEmpty())
            problem = QStringLiteral("не указана папка реестра");
        break;
    case ConnectionSettings::Backend::Postgres: {
        // Postgres checks run in order and the first match names the problem. An invalid url whose
        // error mentions the port is reported as a bad port, and any other invalid url or one with
        // no host as a missing server. The path after its leading '/' must be one non-empty
        // segment: "/db" passes, while "/" and "/a/b" fail. An explicit port 0 is refused, and an
        // absent port, which QUrl gives as -1, passes.
        const QUrl url(connection.url, QUrl::StrictMode);
        // QUrl refuses a port beyond 65535 as a whole url.
        if (!url.isValid() &&
            url.errorString().contains(QLatin1String("port"), Qt::CaseInsensitive))
            problem = QStringLiteral("неверный порт: ожидается число от 1 до 65535");
        else if (!url.isValid() || url.host().isEmpty())
            problem = QStringLiteral("не указан сервер");
        else if (url.path().mid(1).isEmpty() || url.path().mid(1).contains(QLatin1Char('/')))
            problem = QStringLiteral("не указана база данных");
        else if (url.port() == 0)
            problem = QStringLiteral("неверный порт");
        break;
    }
    case ConnectionSettings::Backend::Invalid:
        problem = QStringLiteral("неизвестный вид подключения");
        break;
    }
    if (problem.isEmpty())
        return;
    // The four texts follow the order of Source (Default, File, Environment, Option) and are
    // indexed by int(urlSource).
    static const char *const sources[] = {"по умолчанию", "из файла настроек",
                                          "из переменной ZIVEDE_DB", "из параметра --db"};
    // The url quoted is connection.url after setUrl, so a relative SQLite folder appears in its
    // absolute form.
    m_error = QStringLiteral("Неверная строка подключения \"%1\" (%2): %3. Ожидается "
                             "sqlite:ПАПКА или postgresql://пользователь@узел:порт/база")
                  .arg(connection.url, QString::fromUtf8(sources[int(urlSource)]), problem);
}
