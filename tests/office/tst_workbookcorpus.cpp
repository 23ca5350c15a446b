// Inputs that once crashed, hung or leaked in the reader's fuzzer, its seeds
// (sheets as XML alone), and the fixtures, each with what it must give: the
// valid ones go through untouched by errors, the others end in an
// OfficeError that says why. A file added to either folder needs its line in
// expectedOutcomes().
#include "officetest.h"
#include "workbookprobe.h"

#include <QDirIterator>
#include <QHash>

using namespace OfficeTest;

namespace {

// By file, within its folder: "ok", or words the refusal must contain.
const QHash<QString, QString> &expectedOutcomes()
{
    static const QHash<QString, QString> outcomes = {
        {QStringLiteral("fuzzcorpus/handmade-sheet.xml"), QStringLiteral("ok")},
        // Its cells point at shared strings past the two the probe's package holds.
        {QStringLiteral("fuzzcorpus/libreoffice-sheet.xml"), QStringLiteral("вне таблицы строк")},
        {QStringLiteral("fuzzcorpus/openpyxl-sheet.xml"), QStringLiteral("ok")},
        {QStringLiteral("fixtures/handmade.xlsx"), QStringLiteral("ok")},
        {QStringLiteral("fixtures/libreoffice.xlsx"), QStringLiteral("ok")},
        {QStringLiteral("fixtures/openpyxl.xlsx"), QStringLiteral("ok")},
    };
    return outcomes;
}

} // namespace

class TestWorkbookCorpus : public QObject
{
    Q_OBJECT

private slots:
    void everyInputEndsAsExpected_data();
    void everyInputEndsAsExpected();
};

void TestWorkbookCorpus::everyInputEndsAsExpected_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    for (const QString &folder : {QStringLiteral("fuzzcorpus"), QStringLiteral("fixtures")}) {
        QDirIterator it(QStringLiteral(ZIVEDE_OFFICE_TEST_DIR "/") + folder, QDir::Files);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.endsWith(QLatin1String(".py")) || file.endsWith(QLatin1String(".xls")))
                continue;
            const QString name = folder + u'/' + it.fileName();
            QTest::newRow(qPrintable(name)) << file << expectedOutcomes().value(name);
        }
    }
}

void TestWorkbookCorpus::everyInputEndsAsExpected()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QVERIFY2(!expected.isEmpty(), "no expected outcome for this file in expectedOutcomes()");
    QTemporaryDir scratch;
    const QString result = WorkbookProbe::runBytes(readFile(file), scratch.path());
    if (expected == QLatin1String("ok"))
        QCOMPARE(result, expected);
    else
        QVERIFY2(result.contains(expected), qPrintable(result));
}

QTEST_GUILESS_MAIN(TestWorkbookCorpus)
#include "tst_workbookcorpus.moc"
