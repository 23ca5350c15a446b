/*
 * Tests IniStorage in two ways. settingsFilePath takes the program's folder, or an empty path for
 * an installed program, together with a user folder. It must place zivede.ini beside the program
 * only when that folder exists and is offered, and in the user folder otherwise. The chosen folder
 * must exist after the call. A property written through one IniStorage must be read back through
 * another one pointed at the same file.
 */
#include "inistorage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Where the settings file lives, and that named properties survive in it.
class tst_IniStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsFilePath_data();
    void settingsFilePath();
    void propertiesKept();
};

void tst_IniStorage::settingsFilePath_data()
{
    QTest::addColumn<bool>("programFolderExists");
    QTest::addColumn<bool>("installed"); // the program's folder is not offered
    QTest::addColumn<bool>("besideProgram");
    // The folder exists and is offered, so the file goes beside the program.
    QTest::newRow("the program's folder can be written") << true << false << true;
    // Here the folder is only absent, not made read-only, and the test expects that alone to send
    // the file to the user folder.
    QTest::newRow("the program's folder cannot be written") << false << false << false;
    QTest::newRow("an installed program") << true << true << false;
}

void tst_IniStorage::settingsFilePath()
{
    QFETCH(bool, programFolderExists);
    QFETCH(bool, installed);
    QFETCH(bool, besideProgram);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("bin"));
    if (programFolderExists)
        QVERIFY(QDir().mkpath(program));
    const QString user = root.filePath(QStringLiteral("config/zivede"));
    // An installed program is modelled by offering no program folder at all.
    const QString path = IniStorage::settingsFilePath(installed ? QString() : program, user);
    QCOMPARE(path, QDir(besideProgram ? program : user).filePath(QStringLiteral("zivede.ini")));
    // The test never creates config/zivede, so this passes only if settingsFilePath makes the
    // folder it returns.
    QVERIFY(QFileInfo(QFileInfo(path).path()).isDir());
}

void tst_IniStorage::propertiesKept()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    IniStorage storage;
    // This is the name a fresh storage holds before setIniFileName points it into the temporary
    // folder.
    QCOMPARE(storage.iniFileName(), QStringLiteral("zi_vede.ini"));
    storage.setIniFileName(root.filePath(QStringLiteral("zivede.ini")));
    storage.writeProperty(QStringLiteral("REPORTS"), QStringLiteral("DevTypes.Checked"),
                          QStringLiteral("Отделы"));
    // A second object is used so the value has to reach it through the file named by the first.
    IniStorage again;
    again.setIniFileName(storage.iniFileName());
    QCOMPARE(again.readProperty(QStringLiteral("REPORTS"), QStringLiteral("DevTypes.Checked"))
                 .toString(),
             QStringLiteral("Отделы"));
    // The OTHER section was never written, so the default 42 comes back.
    QCOMPARE(
        again.readProperty(QStringLiteral("OTHER"), QStringLiteral("DevTypes.Checked"), 42).toInt(),
        42);
}

QTEST_GUILESS_MAIN(tst_IniStorage)
#include "tst_inistorage.moc"
