#include "appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

QStringList AppConfig::searchPaths()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(fileName));
    // A fixed folder name: every program of the system reads the same file.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        paths << QDir(config).filePath(QLatin1String("zivede/") + QLatin1String(fileName));
    return paths;
}

QString AppConfig::defaultUrl()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QLatin1String("sqlite:") + QDir(data).filePath(QStringLiteral("zivede/register"));
}

AppConfig AppConfig::load(const QString &dbOption)
{
    return resolve(searchPaths(), qEnvironmentVariable(environmentVariable), dbOption);
}

AppConfig AppConfig::fromArguments(const QStringList &arguments)
{
    QString option;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--db") && i + 1 < arguments.size())
            option = arguments.at(++i);
        else if (argument.startsWith(QLatin1String("--db=")))
            option = argument.mid(5);
    }
    return load(option);
}

AppConfig AppConfig::resolve(const QStringList &candidates, const QString &environmentValue,
                             const QString &dbOption)
{
    AppConfig config;
    config.connection.url = defaultUrl();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            config.readFile(candidate);
            break;
        }
    }
    if (!config.isValid())
        return config;
    if (!environmentValue.trimmed().isEmpty())
        config.setUrl(environmentValue.trimmed(), QDir::currentPath(), Source::Environment);
    if (!dbOption.trimmed().isEmpty())
        config.setUrl(dbOption.trimmed(), QDir::currentPath(), Source::Option);
    config.validate();
    return config;
}

void AppConfig::readFile(const QString &path)
{
    file = QFileInfo(path).absoluteFilePath();
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        m_error = QStringLiteral("Файл настроек \"%1\" не читается").arg(file);
        return;
    }
    settings.beginGroup(QStringLiteral("Database"));
    const QString url = settings.value(QStringLiteral("Url")).toString().trimmed();
    if (!url.isEmpty())
        setUrl(url, QFileInfo(path).absolutePath(), Source::File);
    connection.serviceName =
        settings.value(QStringLiteral("Service"), connection.serviceName).toString();
    connection.linkedName =
        settings.value(QStringLiteral("Linked"), connection.linkedName).toString();
    connection.user = settings.value(QStringLiteral("User")).toString();
    connection.password = settings.value(QStringLiteral("Password")).toString();
    settings.endGroup();

    // Relative to the file's folder, like the register's.
    const QString reports =
        settings.value(QStringLiteral("Office/ReportsFolder")).toString().trimmed();
    if (!reports.isEmpty())
        reportsFolder = QDir(QFileInfo(path).absolutePath()).absoluteFilePath(reports);

    const QVariant importUser = settings.value(QStringLiteral("Import/ImportUserId"));
    if (importUser.isValid()) {
        bool ok = false;
        importUserId = importUser.toString().trimmed().toInt(&ok);
        if (!ok) {
            m_error = QStringLiteral("Файл настроек \"%1\": ImportUserId \"%2\" не число")
                          .arg(file, importUser.toString());
        }
    }

    const QVariant kept = settings.value(QStringLiteral("Snapshots/Keep"));
    if (kept.isValid()) {
        bool ok = false;
        snapshotsKept = kept.toString().trimmed().toInt(&ok);
        if ((!ok || snapshotsKept < 1) && m_error.isEmpty()) {
            m_error = QStringLiteral("Файл настроек \"%1\": Keep \"%2\" не число больше нуля")
                          .arg(file, kept.toString());
        }
    }
}

void AppConfig::setUrl(const QString &url, const QString &baseFolder, Source source)
{
    urlSource = source;
    connection.url = url;
    ConnectionSettings probe;
    probe.url = url;
    const QString folder = probe.sqliteFolder();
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
        const QUrl url(connection.url, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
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
    static const char *const sources[] = {"по умолчанию", "из файла настроек",
                                          "из переменной ZIVEDE_DB", "из параметра --db"};
    m_error = QStringLiteral("Неверная строка подключения \"%1\" (%2): %3. Ожидается "
                             "sqlite:ПАПКА или postgresql://пользователь@узел:порт/база")
                  .arg(connection.url, QString::fromUtf8(sources[int(urlSource)]), problem);
}
