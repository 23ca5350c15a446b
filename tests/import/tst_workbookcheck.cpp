/*
 * Runs WorkbookCheck against fixture workbooks that initTestCase builds once, and checks its
 * counts, its check-journal lines, the marks it leaves in column 12 and its progress reports. Each
 * test copies a fixture into the work folder with copyOf, runs the check on that copy, then reads
 * the marks back through marks. Most tests keep their journals in the same work folder, and the
 * slots run in the order declared. A run whose header is accepted starts the journal afresh, so
 * headerOnly can expect exactly four lines even after refusedHeader left its seeded line.
 */
#include "fixtureworkbook.h"
#include "importjournals.h"
#include "importtesthelpers.h"
#include "importworkbook.h"
#include "logwriter.h"
#include "openedsheet.h"
#include "workbookcheck.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Journal = ImportJournals::Journal;

class tst_WorkbookCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rowsJournalAndMarks();
    void refusedHeader_data();
    void refusedHeader();
    void headerOnly();
    void xlsMarkedInItsCopy();
    void readOnlyJournalStopsBeforeMarks();
    void formulasWithoutValueAreDefects();
    void progressGoesWithTheRows();

private:
    // A fresh copy of a fixture, so each test marks its own.
    QString copyOf(const QString &name);
    // Reads column 12, where the check writes its marks, for rows firstRow through lastRow
    // inclusive.
    QStringList marks(const QString &file, int firstRow, int lastRow);

    // Built once and only copied from, so no test sees marks that another test left.
    QTemporaryDir m_fixtures;
    // Holds the copies being checked and, for most tests, the journals.
    QTemporaryDir m_work;
};

void tst_WorkbookCheck::initTestCase()
{
    // ctest runs these again with every workbook's sheet read from its file
    // as the check goes, as a large sheet is.
    if (qEnvironmentVariableIsSet("ZIVEDE_TEST_STREAMED_SHEETS"))
        OpenedSheet::setLargestHeldPart(-1);
    // The expected journal texts are in Russian form, such as row 8's date written as 01.05.2013,
    // so the default locale is set before any check runs.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList header = fixtureHeader();
    QStringList lowerCase = header;
    // Only the first header cell changes, and only in case, which the check must refuse.
    lowerCase[0] = QStringLiteral("fam");
    QStringList otherOrder = header;
    // Same names with the first two swapped: a header out of order is refused as well.
    otherOrder.swapItemsAt(0, 1);
    const QStringList good = {"ИВАНОВ", "ПЕТР", "", "ОТДЕЛ", "n:12", "MON", "LG", "INV-1"};
    // The trailing numbers are sheet rows, with the header as row 1. Column 12 holds the mark, so
    // row 6's "good" and row 10's "old" are marks already there. Row 9 has nothing in the checked
    // columns and ends the check, so only rows 2 to 8 count.
    const FixtureRows rows = {
        header + QStringList{""},
        good,                                                                        // 2
        {"", "ПЕТР", "", "ОТДЕЛ", "5", "PRT"},                                       // 3
        {"", "", "ИВАНОВИЧ"},                                                        // 4
        {" ", "ОЛЕГ", "", "СКЛАД", "1", "UPS", "", "", "", "", "n:600"},             // 5
        {"СИДОРОВ", "ОЛЕГ", "", "СКЛАД", "", "SB", "", "", "n:2.5", "", "", "good"}, // 6
        {"СИДОРОВ", "ОЛЕГ", "", "СКЛАД", "3", "n:7"},                                // 7
        {"СИДОРОВ", "ОЛЕГ", "", "СКЛАД", "3", "d:2013-05-01"},                       // 8
        {"", "", "", "", "", "", "", "", "", "", "", "x"},                           // 9: the end
        good + QStringList{"", "", "", "old"},                                       // 10
    };
    // Builds every workbook in one call and returns an error text, which is empty on success.
    const QString error = makeFixtureWorkbooks(
        m_fixtures.path(), {{QStringLiteral("rows.xlsx"), rows},
                            {QStringLiteral("lowercase.xlsx"), {lowerCase, good}},
                            {QStringLiteral("order.xlsx"), {otherOrder, good}},
                            {QStringLiteral("headeronly.xlsx"), {header}},
                            {QStringLiteral("old.xls"), {header, good, good}}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QString tst_WorkbookCheck::copyOf(const QString &name)
{
    const QString target = QDir(m_work.path()).filePath(name);
    // Also removes the marked copy that copyPath names, so an xls test never finds a copy left by
    // an earlier test.
    QFile::remove(target);
    QFile::remove(ImportWorkbook::copyPath(target));
    if (!QFile::copy(QDir(m_fixtures.path()).filePath(name), target))
        qFatal("cannot copy %s", qPrintable(name));
    // The check writes marks into this file, so the owner must be able to write it whatever
    // permissions the copy kept.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QStringList tst_WorkbookCheck::marks(const QString &file, int firstRow, int lastRow)
{
    // Opens the file anew on each call, so it reads what the check saved.
    const ImportWorkbook workbook(file);
    QStringList texts;
    for (int row = firstRow; row <= lastRow; ++row)
        texts << workbook.cellText(row, 12);
    return texts;
}

void tst_WorkbookCheck::rowsJournalAndMarks()
{
    const QString file = copyOf(QStringLiteral("rows.xlsx"));
    const ImportJournals journals(m_work.path());
    const CheckResult result = WorkbookCheck(journals).run(file);

    QVERIFY(result.headerAccepted);
    // Seven rows are counted (rows 2 to 8), and only rows 2 and 5 pass.
    QCOMPARE(result.allCount, 7);
    QCOMPARE(result.goodCount, 2);
    // An xlsx is marked in place.
    QCOMPARE(result.markedFile, file);
    const QString name = QDir::toNativeSeparators(file);
    // Each defect is one line naming its row. Row 4's empty type gives a line that ends after
    // "для", and row 7's number and row 8's date appear as text.
    const QStringList expected = {
        QStringLiteral("Запущена проверка файла"),
        name,
        QStringLiteral("Строка №3 - Не заполнено поле фамилии"),
        QStringLiteral("Строка №3 - Пустая запись для PRT"),
        QStringLiteral("Строка №4 - Не заполнено поле фамилии"),
        QStringLiteral("Строка №4 - Не заполнено поле имени"),
        QStringLiteral("Строка №4 - Не заполнено поле территории АРМ"),
        QStringLiteral("Строка №4 - Не заполнено поле кабинета АРМ"),
        QStringLiteral("Строка №4 - Не заполнено поле типа устройства"),
        QStringLiteral("Строка №4 - Пустая запись для "),
        QStringLiteral("Строка №6 - Не заполнено поле кабинета АРМ"),
        QStringLiteral("Строка №7 - Пустая запись для 7"),
        QStringLiteral("Строка №8 - Пустая запись для 01.05.2013"),
        QStringLiteral("Завершена проверка файла"),
        name,
    };
    QCOMPARE(journalLines(journals.path(Journal::Check)), expected);
    // Row 5's blank surname counts as filled; row 6's old mark is erased;
    // row 10 lies after the end and keeps what it had.
    QCOMPARE(marks(file, 2, 10), (QStringList{"good", "", "", "good", "", "", "", "x", "old"}));
}

void tst_WorkbookCheck::refusedHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << QStringLiteral("lowercase.xlsx");
    QTest::newRow("other order") << QStringLiteral("order.xlsx");
}

void tst_WorkbookCheck::refusedHeader()
{
    QFETCH(QString, name);
    const QString file = copyOf(name);
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();
    const ImportJournals journals(m_work.path());
    // Seeds the journal so the test can show that a refused header leaves it untouched instead of
    // restarting it.
    journals.clear(Journal::Check);
    journals.write(Journal::Check, QStringLiteral("earlier run"));

    const CheckResult result = WorkbookCheck(journals).run(file);

    QVERIFY(!result.headerAccepted);
    QCOMPARE(result.goodCount, 0);
    QCOMPARE(journalLines(journals.path(Journal::Check)), QStringList{"earlier run"});
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The bytes are unchanged, so nothing was marked.
    QCOMPARE(source.readAll(), before);
}

void tst_WorkbookCheck::headerOnly()
{
    const QString file = copyOf(QStringLiteral("headeronly.xlsx"));
    const ImportJournals journals(m_work.path());
    const CheckResult result = WorkbookCheck(journals).run(file);
    QVERIFY(result.headerAccepted);
    QCOMPARE(result.allCount, 0);
    QCOMPARE(result.goodCount, 0);
    // Only the start and end lines, each followed by the file name.
    QCOMPARE(journalLines(journals.path(Journal::Check)).size(), 4);
}

void tst_WorkbookCheck::xlsMarkedInItsCopy()
{
    const QString file = copyOf(QStringLiteral("old.xls"));
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();
    const ImportJournals journals(m_work.path());

    const CheckResult result = WorkbookCheck(journals).run(file);

    QCOMPARE(result.goodCount, 2);
    // An xls is not marked in place; its marks go to the copy at copyPath, and the original keeps
    // its bytes.
    QCOMPARE(result.markedFile, ImportWorkbook::copyPath(file));
    QCOMPARE(marks(result.markedFile, 2, 3), (QStringList{"good", "good"}));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), before);
    // A second check replaces the copy only when told to.
    QVERIFY(ImportWorkbook::wouldReplaceCopy(file));
    // The second argument allows replacing the existing copy, and the check then finds both rows
    // good again.
    QCOMPARE(WorkbookCheck(journals).run(file, true).goodCount, 2);
}

void tst_WorkbookCheck::readOnlyJournalStopsBeforeMarks()
{
    const QString file = copyOf(QStringLiteral("rows.xlsx"));
    QTemporaryDir logs;
    const ImportJournals journals(logs.path());
    // A folder in the journal's place refuses writing whoever runs the test.
    QVERIFY(QDir().mkpath(journals.path(Journal::Check)));

    // Writing the journal fails, so IoError escapes run before any mark is written. The sheet
    // keeps its fixture marks, including row 6's old "good".
    QVERIFY_THROWS_EXCEPTION(IoError, WorkbookCheck(journals).run(file));
    QCOMPARE(marks(file, 2, 6), (QStringList{"", "", "", "", "good"}));
}

void tst_WorkbookCheck::formulasWithoutValueAreDefects()
{
    // openpyxl, like any script, writes formulas without computing them.
    const QString file = QDir(m_work.path()).filePath(QStringLiteral("formulas.xlsx"));
    // The header arrives as a comma-joined argument. Row 5 is empty except for a formula in H, so
    // it does not end the check: five rows count, and row 6 after it is checked and found good.
    const QString script = QStringLiteral(R"(
import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append(sys.argv[2].split(","))
sheet.append(["ИВАНОВ", "ПЕТР", "", "ОТДЕЛ", "1", "MON", '="Samsung"', "INV-1"])
sheet.append(["ИВАНОВ", "ПЕТР", "", "ОТДЕЛ", "1", "SB", '="Офис"', "", "=2000+400", "512"])
sheet.append(["ИВАНОВ", "ПЕТР", "", "ОТДЕЛ", "1", "PRT", "HP", "INV-3"])
sheet.append(["", "", "", "", "", "", "", '=""'])
sheet.append(["ПОСЛЕ", "ПЕТР", "", "ОТДЕЛ", "1", "PRT", "HP", "INV-9"])
book.save(sys.argv[1])
)");
    QProcess python;
    // Needs python3 with openpyxl at this path; a failing script fails the test and shows its
    // error output.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, file, fixtureHeader().join(u',')});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    const ImportJournals journals(m_work.path());
    const CheckResult result = WorkbookCheck(journals).run(file);

    QCOMPARE(result.allCount, 5);
    QCOMPARE(result.goodCount, 2);
    QCOMPARE(marks(file, 2, 7), (QStringList{"", "", "good", "", "good", ""}));
    const QString advice = QStringLiteral(
        " формула без вычисленного значения: откройте книгу в программе электронных таблиц и "
        "сохраните её (или пересчитайте её в LibreOffice), затем проверьте снова");
    // Other defect lines in the journal are ignored here.
    QStringList formulaLines;
    for (const QString &line : journalLines(journals.path(Journal::Check))) {
        if (line.contains(QStringLiteral("формула")))
            formulaLines << line;
    }
    // Each formula cell gets its own line with its column-and-row address, so row 3 has two lines.
    QCOMPARE(formulaLines, (QStringList{
                               QStringLiteral("Строка №2 - В ячейке G2") + advice,
                               QStringLiteral("Строка №3 - В ячейке G3") + advice,
                               QStringLiteral("Строка №3 - В ячейке I3") + advice,
                               QStringLiteral("Строка №5 - В ячейке H5") + advice,
                           }));
}

void tst_WorkbookCheck::progressGoesWithTheRows()
{
    const QString file = copyOf(QStringLiteral("rows.xlsx"));
    const ImportJournals journals(m_work.path());
    WorkbookCheck check(journals);
    QList<int> percents;
    // Collects every percent reported during run.
    check.setProgress([&](int percent) { percents << percent; });
    const CheckResult result = check.run(file);

    // Seven checked rows give eight reports. They never fall, start above zero and end at 100.
    QCOMPARE(percents.size(), result.allCount + 1);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(percents.first() > 0);
    QCOMPARE(percents.last(), 100);
}

// Builds main with a QCoreApplication instead of a GUI application.
QTEST_GUILESS_MAIN(tst_WorkbookCheck)
#include "tst_workbookcheck.moc"
