// Inputs that once crashed, hung or leaked in the reader's fuzzer, its seeds
// (sheets as XML alone), and the fixtures: each must end in a result or an
// OfficeError, and every fixture must go through untouched by errors.
#include "officetest.h"
#include "workbookprobe.h"

#include <QDirIterator>

using namespace OfficeTest;

class TestWorkbookCorpus : public QObject
{
    Q_OBJECT

private slots:
    void everyInputEndsCleanly_data();
    void everyInputEndsCleanly();
};

void TestWorkbookCorpus::everyInputEndsCleanly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("valid");
    for (const QString &folder : {QStringLiteral("fuzzcorpus"), QStringLiteral("fixtures")}) {
        QDirIterator it(QStringLiteral(ZIVEDE_OFFICE_TEST_DIR "/") + folder, QDir::Files);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.endsWith(QLatin1String(".py")) || file.endsWith(QLatin1String(".xls")))
                continue;
            QTest::newRow(qPrintable(folder + u'/' + it.fileName()))
                << file << (folder == QLatin1String("fixtures"));
        }
    }
}

void TestWorkbookCorpus::everyInputEndsCleanly()
{
    QFETCH(QString, file);
    QFETCH(bool, valid);
    QTemporaryDir scratch;
    const QString result = WorkbookProbe::runBytes(readFile(file), scratch.path());
    if (valid)
        QCOMPARE(result, QStringLiteral("ok"));
    else
        QVERIFY(!result.isEmpty());
}

QTEST_GUILESS_MAIN(TestWorkbookCorpus)
#include "tst_workbookcorpus.moc"
