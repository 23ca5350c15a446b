/*
 * Checks ProgramFolder::isInstalled on a small tree made in a temporary directory: bin with a sub
 * folder inside it, build/bin, and linked-bin, a link to bin. Each data row gives a folder and the
 * installed folder relative to that root. A row expects a match for bin itself, for bin spelled
 * through build/.. with a trailing slash, and for bin reached through the link. It expects no
 * match for another folder, for a folder inside bin, or for a path that does not exist.
 */
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Which folder counts as the installed programs' one.
class tst_ProgramFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isInstalled_data();
    void isInstalled();
};

void tst_ProgramFolder::isInstalled_data()
{
    // Paths below a temporary root: "bin" is where programs are installed.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("expected");

    auto row = [](const char *tag, const char *folder, const char *installed, bool expected) {
        QTest::newRow(tag) << QString::fromLatin1(folder) << QString::fromLatin1(installed)
                           << expected;
    };
    row("the installed folder", "bin", "bin", true);
    row("another spelling", "build/../bin/", "bin", true);
    row("through a link", "linked-bin", "bin", true);
    row("a build folder", "build/bin", "bin", false);
    row("a folder inside it", "bin/sub", "bin", false);
    row("installed folder missing", "build/bin", "missing", false);
    row("both missing", "missing", "missing", false);
}

void tst_ProgramFolder::isInstalled()
{
    QFETCH(QString, folder);
    QFETCH(QString, installed);
    QFETCH(bool, expected);

    // A new root for each data row, removed when it goes out of scope, so no row sees another
    // row's files.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const char *made : {"bin/sub", "build/bin"})
        QVERIFY(QDir(root.path()).mkpath(QLatin1String(made)));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("bin")),
                        root.filePath(QStringLiteral("linked-bin"))));
    QCOMPARE(ProgramFolder::isInstalled(root.filePath(folder), root.filePath(installed)), expected);
}

QTEST_GUILESS_MAIN(tst_ProgramFolder)
#include "tst_programfolder.moc"
