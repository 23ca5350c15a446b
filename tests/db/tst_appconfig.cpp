/*
 * Checks how AppConfig::resolve picks and reads a configuration: it takes a list of candidate file
 * paths, an optional environment value and an optional option value, and returns a config carrying
 * the chosen url, its source, the connection settings, other file values and an error text. A url
 * from the option beats one from the environment, which beats the file, which beats the built-in
 * default; a broken file fails the whole result whatever else is given. Files are written by
 * writeFile into one temporary folder that lives as long as the test object. fromArguments and
 * load are tested by setting the environment variable right before the call and unsetting it right
 * after.
 */
#include "appconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(AppConfig::Source)

class tst_AppConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void precedence_data();
    void precedence();
    void fileValues_data();
    void fileValues();
    void reportsFolder_data();
    void reportsFolder();
    void malformed_data();
    void malformed();
    void badFiles_data();
    void badFiles();
    void unreadableFile();
    void quotedAndCommentedValues();
    void sampleFileIsAccepted();
    void firstExistingFileWins();
    void searchOrder_data();
    void searchOrder();
    void dbOption_data();
    void dbOption();
    void emptyUrlIsRefused_data();
    void emptyUrlIsRefused();
    void timeouts_data();
    void timeouts();
    void emptyEnvironmentVariable();

private:
    // Writes a configuration file into the test's folder; returns its path.
    QString writeFile(const QString &name, const QByteArray &text);
    // Shared by all tests; writeFile truncates, so data rows reusing one name see only their own
    // text, while searchOrder gives each row its own root.
    QTemporaryDir m_dir;
};

namespace {

// A null text from a data table: not given.
std::optional<QString> given(const QString &value)
{
    // An empty but non-null text stays given, which is how the tables tell "set but empty" from
    // "not set".
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

// Creates the parent folders first; qFatal stops the whole run rather than failing one row. The
// QFile closes when it leaves scope, so the text is written out before resolve reads it.
QString tst_AppConfig::writeFile(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
    return path;
}

void tst_AppConfig::precedence_data()
{
    QTest::addColumn<QString>("fileUrl"); // empty: no file at all
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("option");
    QTest::addColumn<AppConfig::Source>("source");

    const QString file = QStringLiteral("postgresql://app@filehost:5432/reg");
    const QString env = QStringLiteral("postgresql://app@envhost:5432/reg");
    const QString opt = QStringLiteral("postgresql://app@opthost:5432/reg");
    using S = AppConfig::Source;
    QTest::newRow("nothing") << QString() << QString() << QString() << S::Default;
    QTest::newRow("file") << file << QString() << QString() << S::File;
    QTest::newRow("environment over file") << file << env << QString() << S::Environment;
    QTest::newRow("option over environment") << file << env << opt << S::Option;
    QTest::newRow("option without file") << QString() << QString() << opt << S::Option;
}

void tst_AppConfig::precedence()
{
    QFETCH(QString, fileUrl);
    QFETCH(QString, environment);
    QFETCH(QString, option);
    QFETCH(AppConfig::Source, source);

    // The "none" folder is never created, so this first candidate never exists and every row also
    // checks that a missing file is skipped.
    QStringList candidates{m_dir.filePath(QStringLiteral("none/zivede.conf"))};
    if (!fileUrl.isEmpty())
        candidates << writeFile(QStringLiteral("p/zivede.conf"),
                                "[Database]\nUrl=" + fileUrl.toUtf8());
    const AppConfig config = AppConfig::resolve(candidates, given(environment), given(option));
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    QCOMPARE(config.urlSource, source);
    // The expected url comes from the winning source; e.g. "option over environment" gives Option,
    // so the option's url.
    const QString expected = source == AppConfig::Source::Option        ? option
                             : source == AppConfig::Source::Environment ? environment
                             : source == AppConfig::Source::File        ? fileUrl
                                                                        : AppConfig::defaultUrl();
    QCOMPARE(config.connection.url, expected);
    // The config names a file exactly when one was written.
    QCOMPARE(config.file.isEmpty(), fileUrl.isEmpty());
}

void tst_AppConfig::fileValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("url"); // relative to the file's folder when it is sqlite:
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("importUserId");
    QTest::addColumn<int>("snapshotsKept");
    QTest::addColumn<int>("historyKeepDays");

    // Default settings give the expected service name for the empty file.
    const ConnectionSettings defaults;
    // The quoted password keeps its ';' and loses its quotes; the Linked key is accepted but not
    // compared.
    QTest::newRow("all keys")
        << QByteArray("[Database]\nUrl=sqlite:data/reg\nService=ТАРВИС-1\nLinked=PROD2\n"
                      "User=gsxz\nPassword=\"Kq;rw\"\n[Import]\nImportUserId=42\n"
                      "[Snapshots]\nKeep=3\n[History]\nKeepDays=90\n")
        << QStringLiteral("sqlite:data/reg") << QStringLiteral("ТАРВИС-1") << QStringLiteral("gsxz")
        << QStringLiteral("Kq;rw") << 42 << 3 << 90;
    QTest::newRow("empty file") << QByteArray() << QString() << defaults.serviceName << QString()
                                << QString() << int(AppConfig::defaultImportUserId)
                                << int(AppConfig::defaultSnapshotsKept) << 0;
}

void tst_AppConfig::fileValues()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, url);
    QFETCH(QString, service);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, importUserId);
    QFETCH(int, snapshotsKept);
    QFETCH(int, historyKeepDays);

    const QString path = writeFile(QStringLiteral("v/zivede.conf"), text);
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    // mid(7) drops "sqlite:" and the rest is resolved from the file's folder: "sqlite:data/reg" in
    // .../v/zivede.conf gives "sqlite:" plus the absolute .../v/data/reg.
    const QString expectedUrl =
        url.isEmpty()
            ? AppConfig::defaultUrl()
            : QLatin1String("sqlite:") + QFileInfo(path).dir().absoluteFilePath(url.mid(7));
    QCOMPARE(config.connection.url, expectedUrl);
    QCOMPARE(config.connection.serviceName, service);
    QCOMPARE(config.connection.user, user);
    QCOMPARE(config.connection.password, password);
    QCOMPARE(config.importUserId, importUserId);
    QCOMPARE(config.snapshotsKept, snapshotsKept);
    QCOMPARE(config.historyKeepDays, historyKeepDays);
}

void tst_AppConfig::reportsFolder_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder"); // relative: from the file's folder

    QTest::newRow("not set") << QByteArray("[Database]\nUrl=sqlite:r\n") << QString();
    QTest::newRow("absolute") << QByteArray("[Office]\nReportsFolder=/srv/отчеты\n")
                              << QStringLiteral("/srv/отчеты");
    QTest::newRow("relative") << QByteArray("[Office]\nReportsFolder=reports\n")
                              << QStringLiteral("reports");
}

void tst_AppConfig::reportsFolder()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    const QString path = writeFile(QStringLiteral("o/zivede.conf"), text);
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    // A relative folder is resolved from the file's folder; an absolute one passes through
    // absoluteFilePath unchanged.
    QCOMPARE(config.reportsFolder,
             folder.isEmpty() ? QString() : QFileInfo(path).dir().absoluteFilePath(folder));
}

void tst_AppConfig::malformed_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QString>("option");
    // contains with an empty text is always true, so a row expecting no error only checks isValid
    // in malformed.
    QTest::addColumn<QString>("mentioned"); // what the error must name; empty: no error

    QTest::newRow("unknown scheme")
        << QByteArray() << QStringLiteral("mysql://h/db") << QStringLiteral("mysql://h/db");
    QTest::newRow("sqlite without folder")
        << QByteArray() << QStringLiteral("sqlite:") << QStringLiteral("sqlite:");
    QTest::newRow("no host") << QByteArray() << QStringLiteral("postgresql:///reg")
                             << QStringLiteral("postgresql:///reg");
    QTest::newRow("no database") << QByteArray() << QStringLiteral("postgresql://u@h:5432/")
                                 << QStringLiteral("postgresql://u@h:5432/");
    QTest::newRow("bad port") << QByteArray() << QStringLiteral("postgresql://u@h:x/reg")
                              << QStringLiteral("postgresql://u@h:x/reg");
    QTest::newRow("bad url in file") << QByteArray("[Database]\nUrl=oracle:PROD\n") << QString()
                                     << QStringLiteral("oracle:PROD");
    QTest::newRow("import user not a number")
        << QByteArray("[Import]\nImportUserId=first\n") << QString() << QStringLiteral("first");
    QTest::newRow("snapshots kept not a number")
        << QByteArray("[Snapshots]\nKeep=ten\n") << QString() << QStringLiteral("ten");
    // Zero is refused with the key and its quoted value in the message.
    QTest::newRow("no snapshot kept")
        << QByteArray("[Snapshots]\nKeep=0\n") << QString() << QStringLiteral("Keep \"0\"");
    QTest::newRow("history kept no day")
        << QByteArray("[History]\nKeepDays=0\n") << QString() << QStringLiteral("KeepDays \"0\"");
    QTest::newRow("history key misspelt")
        << QByteArray("[History]\nKeepDay=30\n") << QString() << QStringLiteral("KeepDay");
    // Here the expected text is the range message rather than the url.
    QTest::newRow("port out of range")
        << QByteArray() << QStringLiteral("postgresql://u@h:99999/reg")
        << QStringLiteral("неверный порт: ожидается число от 1 до 65535");
    QTest::newRow("good url") << QByteArray() << QStringLiteral("postgresql://u@h:5432/reg")
                              << QString();
}

void tst_AppConfig::emptyUrlIsRefused_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QString>("environment"); // null: not set
    QTest::addColumn<QString>("option");      // null: not given
    QTest::addColumn<QString>("mentioned");
    const QByteArray goodFile("[Database]\nUrl=sqlite:reg\n");
    QTest::newRow("empty Url= in the file")
        << QByteArray("[Database]\nUrl=\n") << QString() << QString() << QStringLiteral("строка 2");
    QTest::newRow("empty ZIVEDE_DB")
        << goodFile << QStringLiteral("") << QString() << QStringLiteral("ZIVEDE_DB");
    QTest::newRow("blank ZIVEDE_DB")
        << goodFile << QStringLiteral("  ") << QString() << QStringLiteral("ZIVEDE_DB");
    QTest::newRow("empty --db") << goodFile << QString() << QStringLiteral("")
                                << QStringLiteral("--db");
    // The empty option wins over a good environment value and is still refused.
    QTest::newRow("empty --db over a good ZIVEDE_DB")
        << goodFile << QStringLiteral("sqlite:/x") << QStringLiteral("") << QStringLiteral("--db");
}

// A url given empty names no register: the default one is not what was meant.
void tst_AppConfig::emptyUrlIsRefused()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QString, environment);
    QFETCH(QString, option);
    QFETCH(QString, mentioned);
    const QString path = writeFile(QStringLiteral("e/zivede.conf"), fileText);
    const AppConfig config = AppConfig::resolve({path}, given(environment), given(option));
    QVERIFY(!config.isValid());
    // Every row's error must contain this shared fragment; it starts mid-word, so it matches
    // whatever case the word's first letter has.
    QVERIFY2(config.error().contains(QStringLiteral("устая строка подключения")),
             qPrintable(config.error()));
    QVERIFY2(config.error().contains(mentioned), qPrintable(config.error()));
}

void tst_AppConfig::timeouts_data()
{
    using C = ConnectionSettings;
    QTest::addColumn<QByteArray>("lines");
    // When connect is -1 the config is invalid and response is not compared.
    QTest::addColumn<int>("connect");  // -1: refused
    QTest::addColumn<int>("response"); // -1: refused
    QTest::newRow("none") << QByteArray() << 0 << int(C::defaultResponseTimeoutSeconds);
    QTest::newRow("connect at its least")
        << QByteArray("ConnectTimeout=2") << C::leastConnectTimeoutSeconds
        << int(C::defaultResponseTimeoutSeconds);
    // 1 is one below leastConnectTimeoutSeconds, which the row above takes as the smallest
    // accepted value.
    QTest::newRow("connect below libpq's least") << QByteArray("ConnectTimeout=1") << -1 << -1;
    QTest::newRow("connect at its most")
        << QByteArray("ConnectTimeout=600") << 600 << int(C::defaultResponseTimeoutSeconds);
    QTest::newRow("connect above its most") << QByteArray("ConnectTimeout=601") << -1 << -1;
    QTest::newRow("response without end") << QByteArray("ResponseTimeout=0") << 0 << 0;
    QTest::newRow("response five") << QByteArray("ResponseTimeout=5") << 0 << 5;
    QTest::newRow("response negative") << QByteArray("ResponseTimeout=-1") << -1 << -1;
    QTest::newRow("response not a number") << QByteArray("ResponseTimeout=soon") << -1 << -1;
}

// One rule for each time-out: the range the file accepts is the one the
// message and the sample name.
void tst_AppConfig::timeouts()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, connect);
    QFETCH(int, response);
    const QString path =
        writeFile(QStringLiteral("t/zivede.conf"), "[Database]\nUrl=sqlite:reg\n" + lines + "\n");
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QCOMPARE(config.isValid(), connect >= 0);
    if (connect < 0) {
        // The key is the text before '=': "ConnectTimeout=1" gives "ConnectTimeout".
        const QString key = QString::fromLatin1(lines.left(lines.indexOf('=')));
        const bool connectKey = key == QLatin1String("ConnectTimeout");
        // The connect time-out's range runs from its least to its most; the response range starts
        // at 0, as the "without end" row shows.
        const QString range =
            QStringLiteral("от %1 до %2")
                .arg(connectKey ? ConnectionSettings::leastConnectTimeoutSeconds : 0)
                .arg(connectKey ? ConnectionSettings::mostConnectTimeoutSeconds
                                : ConnectionSettings::mostResponseTimeoutSeconds);
        QVERIFY2(config.error().contains(key) && config.error().contains(range),
                 qPrintable(config.error()));
        QFile sample(QStringLiteral(ZIVEDE_CONF_SAMPLE));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        // simplified collapses line breaks and runs of spaces, so a wrapped sentence in the sample
        // still contains "from X to Y".
        const QString sampleText = QString::fromUtf8(sample.readAll()).simplified();
        const QString said =
            QStringLiteral("from %1 to %2")
                .arg(connectKey ? ConnectionSettings::leastConnectTimeoutSeconds : 0)
                .arg(connectKey ? ConnectionSettings::mostConnectTimeoutSeconds
                                : ConnectionSettings::mostResponseTimeoutSeconds);
        QVERIFY2(sampleText.contains(said), qPrintable(said));
        return;
    }
    QCOMPARE(config.connection.connectTimeoutSeconds, connect);
    QCOMPARE(config.connection.responseTimeoutSeconds, response);
}

void tst_AppConfig::malformed()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QString, option);
    QFETCH(QString, mentioned);

    const QString path = writeFile(QStringLiteral("m/zivede.conf"), fileText);
    // Only the option is given, so bad option rows are judged without any environment value.
    const AppConfig config = AppConfig::resolve({path}, {}, given(option));
    QCOMPARE(config.isValid(), mentioned.isEmpty());
    QVERIFY2(config.error().contains(mentioned), qPrintable(config.error()));
}

void tst_AppConfig::badFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    // The error must still contain the quoted path, even when it names no line.
    QTest::addColumn<int>("line"); // 0: the message names no line
    QTest::addColumn<QString>("says");

    // The size is given explicitly because the text holds zero bytes that would otherwise end it.
    QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                  "ELF\x02\x01\x00\x00garbage",
                                                  16)
                                    << 0 << QStringLiteral("не текстовый");
    QTest::newRow("text garbage") << QByteArray("[Database]\nUrl=sqlite:reg\nthis is not ini\n")
                                  << 3 << QStringLiteral("this is not ini");
    QTest::newRow("misspelt section")
        << QByteArray("; comment\n[Databse]\nUrl=sqlite:reg\n") << 2 << QStringLiteral("[Databse]");
    QTest::newRow("misspelt key") << QByteArray("[Database]\nUri=sqlite:reg\n") << 2
                                  << QStringLiteral("Uri");
    QTest::newRow("key outside a section")
        << QByteArray("Url=sqlite:reg\n") << 1 << QStringLiteral("вне раздела");
    QTest::newRow("unclosed section")
        << QByteArray("[Database\nUrl=sqlite:reg\n") << 1 << QStringLiteral("[Database");
    QTest::newRow("unclosed quote")
        << QByteArray("[Database]\nPassword=\"Kq;rw\n") << 2 << QStringLiteral("кавычки");
    QTest::newRow("key given twice") << QByteArray("[Database]\nUrl=sqlite:a\n\nUrl=sqlite:b\n")
                                     << 4 << QStringLiteral("строке 2");
    QTest::newRow("not UTF-8") << QByteArray("[Database]\nService=\xcf\xd0\xce\xc4\n") << 2
                               << QStringLiteral("UTF-8");
    QTest::newRow("timeout not a number")
        << QByteArray("[Database]\nConnectTimeout=five\n") << 2 << QStringLiteral("five");
    QTest::newRow("import user not a number")
        << QByteArray("[Import]\n\nImportUserId=first\n") << 3 << QStringLiteral("first");
}

void tst_AppConfig::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, says);

    const QString path = writeFile(QStringLiteral("bad/zivede.conf"), text);
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QVERIFY(!config.isValid());
    // The message names the file by its absolute path in double quotes.
    QVERIFY2(config.error().contains(QLatin1Char('"') + QFileInfo(path).absoluteFilePath() +
                                     QLatin1Char('"')),
             qPrintable(config.error()));
    if (line > 0)
        QVERIFY2(config.error().contains(QStringLiteral("строка %1:").arg(line)),
                 qPrintable(config.error()));
    QVERIFY2(config.error().contains(says), qPrintable(config.error()));
    // An environment value or option does not make the broken file acceptable.
    QVERIFY(!AppConfig::resolve({path}, QStringLiteral("sqlite:/x"), QStringLiteral("sqlite:/y"))
                 .isValid());
}

void tst_AppConfig::unreadableFile()
{
    // A folder where the file should be: stat says it exists, reading fails,
    // and permissions cannot be bypassed by root here.
    const QString path = m_dir.filePath(QStringLiteral("dir/zivede.conf"));
    // mkpath makes a folder at the very path of the file.
    QVERIFY(QDir().mkpath(path));
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QVERIFY(!config.isValid());
    QVERIFY2(config.error().contains(path), qPrintable(config.error()));
}

void tst_AppConfig::quotedAndCommentedValues()
{
    // The text starts with a byte order mark, uses CRLF endings, lowercase section and key names,
    // spaces around '=' and a trailing ';' comment; the quoted password holds ';', '#' and an
    // escaped quote, which must all survive.
    const QString path =
        writeFile(QStringLiteral("q/zivede.conf"),
                  "\xEF\xBB\xBF# header\r\n[database]\r\nservice = ТАРВИС ; a comment\r\n"
                  "Password=\"a;b#c\\\"d\" ; kept whole\r\nConnectTimeout=7\r\n");
    const AppConfig config = AppConfig::resolve({path}, {}, {});
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    QCOMPARE(config.connection.serviceName, QStringLiteral("ТАРВИС"));
    QCOMPARE(config.connection.password, QStringLiteral("a;b#c\"d"));
    QCOMPARE(config.connection.connectTimeoutSeconds, 7);
}

void tst_AppConfig::sampleFileIsAccepted()
{
    // The sample shipped with the program must resolve without error; its placeholder password
    // shows its values were read.
    const AppConfig config = AppConfig::resolve({QStringLiteral(ZIVEDE_CONF_SAMPLE)}, {}, {});
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    QCOMPARE(config.connection.password, QStringLiteral("change-me"));
}

void tst_AppConfig::firstExistingFileWins()
{
    const QString second = writeFile(QStringLiteral("b/zivede.conf"),
                                     "[Database]\nUrl=postgresql://u@second:5432/reg\n");
    const QString third = writeFile(QStringLiteral("c/zivede.conf"),
                                    "[Database]\nUrl=postgresql://u@third:5432/reg\n");
    // The first path does not exist, so the second is read and the third is ignored although it
    // exists.
    const AppConfig config = AppConfig::resolve(
        {m_dir.filePath(QStringLiteral("a/zivede.conf")), second, third}, {}, {});
    QCOMPARE(config.file, second);
    QCOMPARE(config.connection.url, QStringLiteral("postgresql://u@second:5432/reg"));
}

void tst_AppConfig::searchOrder_data()
{
    QTest::addColumn<QStringList>("present"); // of "program", "user", "machine"
    QTest::addColumn<QString>("read");        // the folder whose file is read; empty: none

    const QString program = QStringLiteral("program");
    const QString user = QStringLiteral("user");
    const QString machine = QStringLiteral("machine");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("machine alone") << QStringList{machine} << machine;
    QTest::newRow("user over machine") << QStringList{user, machine} << user;
    QTest::newRow("program over machine") << QStringList{program, machine} << program;
    QTest::newRow("program over all") << QStringList{program, user, machine} << program;
    QTest::newRow("user alone") << QStringList{user} << user;
}

void tst_AppConfig::searchOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, read);

    // Each folder's file names its folder as the register's host.
    const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    for (const QString &folder : present)
        writeFile(QStringLiteral("%1/%2/zivede.conf")
                      .arg(QString::fromLatin1(QTest::currentDataTag()), folder),
                  "[Database]\nUrl=postgresql://u@" + folder.toUtf8() + ":5432/reg\n");
    // The order searchPaths returns decides the winner; the rows expect program over user over
    // machine.
    const QStringList paths =
        AppConfig::searchPaths(root + QStringLiteral("/program"), root + QStringLiteral("/user"),
                               root + QStringLiteral("/machine"));
    const AppConfig config = AppConfig::resolve(paths, {}, {});
    QVERIFY2(config.isValid(), qPrintable(config.error()));
    // With no file present the default url is used and no error is raised.
    if (read.isEmpty()) {
        QVERIFY(config.file.isEmpty());
        QCOMPARE(config.urlSource, AppConfig::Source::Default);
        return;
    }
    QCOMPARE(config.file, QStringLiteral("%1/%2/zivede.conf").arg(root, read));
    QCOMPARE(config.connection.url, QStringLiteral("postgresql://u@%1:5432/reg").arg(read));
}

void tst_AppConfig::dbOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("url");
    QTest::newRow("separate") << QStringList{"prog", "--db", "postgresql://u@h:1/a"}
                              << QStringLiteral("postgresql://u@h:1/a");
    QTest::newRow("joined") << QStringList{"prog", "--db=postgresql://u@h:1/b", "other"}
                            << QStringLiteral("postgresql://u@h:1/b");
}

void tst_AppConfig::dbOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, url);
    // The environment holds another url, so an Option source shows --db beat it; the variable is
    // unset right away so later tests don't see it.
    qputenv(AppConfig::environmentVariable, "postgresql://u@env:1/c");
    const AppConfig config = AppConfig::fromArguments(arguments);
    qunsetenv(AppConfig::environmentVariable);
    QCOMPARE(config.urlSource, AppConfig::Source::Option);
    QCOMPARE(config.connection.url, url);
}

// Set but empty is not the same as not set.
void tst_AppConfig::emptyEnvironmentVariable()
{
    // load reads the real environment, so the variable is set only around this call.
    qputenv(AppConfig::environmentVariable, "");
    const AppConfig config = AppConfig::load();
    qunsetenv(AppConfig::environmentVariable);
    QVERIFY(!config.isValid());
    QVERIFY2(config.error().contains(QStringLiteral("ZIVEDE_DB")), qPrintable(config.error()));
}

QTEST_GUILESS_MAIN(tst_AppConfig)
#include "tst_appconfig.moc"
