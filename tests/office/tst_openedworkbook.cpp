#include "a1address.h"
#include "officeerror.h"
#include "officetest.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QJsonArray>
#include <QLocale>
#include <QScopeGuard>

#include <sys/file.h>
#include <sys/stat.h>

using namespace OfficeTest;

namespace {

// Every file in folder with its bytes, to prove that nothing changed.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(dir.filePath(name)));
    return files;
}

QString copyFixture(const QString &name, const QString &folder)
{
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    QFile::copy(fixture(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    return path;
}

} // namespace

class TestOpenedWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void readsCellsAsText_data();
    void readsCellsAsText();
    void marksAreWrittenAndEverythingElseKept();
    void clearingAValueKeepsTheStyle();
    void writesInAnyOrderLandInTheirCells_data();
    void writesInAnyOrderLandInTheirCells();
    void readOnlyFileOrFolderIsRefused_data();
    void readOnlyFileOrFolderIsRefused();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void openedWorkbookRefusesFormatting();
    void formulaWithoutValueIsKnown_data();
    void formulaWithoutValueIsKnown();
    void longCellsAreRefused_data();
    void longCellsAreRefused();
    void savingThroughALinkKeepsTheLink();
    void leftoversOfADeadSaveAreRemoved();
    void commentsAndCdataAreNoRows();
    void fileChangedUnderALargeSheet_data();
    void fileChangedUnderALargeSheet();
    void newFileTakesTheUmasksMode_data();
    void newFileTakesTheUmasksMode();

private:
    QTemporaryDir m_dir;
    QString m_hostile;
};

void TestOpenedWorkbook::initTestCase()
{
    applySheetReading();
    m_hostile = m_dir.filePath(QStringLiteral("hostile"));
    QDir().mkpath(m_hostile);
    QProcess make;
    make.start(python(), {QStringLiteral(ZIVEDE_OFFICE_TEST_DIR "/make_hostile.py"), m_hostile});
    QVERIFY(make.waitForFinished(300000));
    QCOMPARE(make.exitCode(), 0);
}

void TestOpenedWorkbook::readsCellsAsText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    const QString py = QStringLiteral("openpyxl.xlsx");
    const QString lo = QStringLiteral("libreoffice.xlsx");
    const QString hand = QStringLiteral("handmade.xlsx");
    for (const QString &file : {py, lo}) {
        const QByteArray tag = file.toLatin1() + ' ';
        QTest::newRow(tag + "shared string") << file << 1 << 2 << "Иванов";
        QTest::newRow(tag + "leading zeros") << file << 1 << 3 << "00123";
        QTest::newRow(tag + "integer") << file << 2 << 1 << "42";
        QTest::newRow(tag + "decimal") << file << 2 << 2 << "3,25";
        QTest::newRow(tag + "negative decimal") << file << 2 << 3 << "-0,1";
        QTest::newRow(tag + "date") << file << 3 << 1 << "09.08.2013";
        QTest::newRow(tag + "date and time") << file << 3 << 2 << "09.08.2013 14:30:05";
        QTest::newRow(tag + "large decimal") << file << 3 << 3 << "1234567,5";
        QTest::newRow(tag + "blank only") << file << 4 << 2 << " ";
        QTest::newRow(tag + "merged, first cell") << file << 5 << 1 << "объединено";
        QTest::newRow(tag + "merged, hidden cell") << file << 5 << 2 << "";
        QTest::newRow(tag + "14 digits") << file << 6 << 1 << "12345678901234";
        QTest::newRow(tag + "below the data") << file << 7 << 1 << "";
        QTest::newRow(tag + "far right") << file << 1 << 200 << "";
    }
    // openpyxl keeps no computed value of a formula; LibreOffice does.
    QTest::newRow("openpyxl formula without value") << py << 4 << 1 << "";
    QTest::newRow("libreoffice formula value") << lo << 4 << 1 << "84";
    QTest::newRow("openpyxl boolean") << py << 4 << 3 << "True";
    QTest::newRow("libreoffice boolean") << lo << 4 << 3 << "True";

    QTest::newRow("shared string, found by odd part names") << hand << 1 << 1 << "общая";
    QTest::newRow("rich text without phonetics") << hand << 1 << 2 << "жирный ";
    QTest::newRow("escaped control character") << hand << 1 << 3 << "строка\rв ячейке";
    QTest::newRow("inline rich text") << hand << 1 << 4 << "inline rich";
    QTest::newRow("inline blanks") << hand << 1 << 5 << "   ";
    QTest::newRow("General written as a custom code") << hand << 2 << 1 << "41494";
    QTest::newRow("custom date code, 1904 system") << hand << 2 << 2 << "01.01.1904";
    QTest::newRow("built-in date, 1904 system") << hand << 2 << 3 << "02.01.1904 12:00:00";
    QTest::newRow("quoted letters are no date") << hand << 2 << 4 << "2,5";
    QTest::newRow("formula text") << hand << 2 << 5 << "формула";
    QTest::newRow("boolean") << hand << 3 << 1 << "True";
    QTest::newRow("error value") << hand << 3 << 2 << "#N/A";
    QTest::newRow("formula with empty value") << hand << 3 << 3 << "";
    QTest::newRow("exponent") << hand << 3 << 4 << "0,001";
    QTest::newRow("cell without value") << hand << 3 << 5 << "";
}

void TestOpenedWorkbook::readsCellsAsText()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().open(fixture(file), false);
    QCOMPARE(workbook.worksheets(1).cellText(row, column), text);
    QCOMPARE(&application.activeWorkbook(), &workbook);
}

void TestOpenedWorkbook::marksAreWrittenAndEverythingElseKept()
{
    const QString path = copyFixture(QStringLiteral("libreoffice.xlsx"), m_dir.path());
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    const QJsonObject entriesBefore = oracle(QStringLiteral("entries"), path);
    {
        SpreadsheetApplication application;
        application.setDisplayAlerts(false);
        application.workbooks().open(path, false);
        Worksheet &sheet = application.activeWorkbook().worksheets(1);
        for (int row = 2; !sheet.cellText(row, 1).isEmpty(); ++row)
            sheet.setCells(row, 12, row % 2 ? QString() : QStringLiteral("good"));
        sheet.setCells(10, 12, QStringLiteral(" <&> "));
        application.activeWorkbook().save();
        application.workbooks().close();
        application.quit();
    }
    QCOMPARE(QFileInfo(path).permissions(), permissions);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("libreoffice.xlsx")});

    // Our own reader.
    SpreadsheetApplication application;
    Worksheet &sheet = application.workbooks().open(path).worksheets(1);
    QCOMPARE(sheet.cellText(2, 12), QStringLiteral("good"));
    QCOMPARE(sheet.cellText(3, 12), QString());
    QCOMPARE(sheet.cellText(4, 12), QStringLiteral("good"));
    QCOMPARE(sheet.cellText(10, 12), QStringLiteral(" <&> "));
    QCOMPARE(sheet.cellText(1, 2), QStringLiteral("Иванов"));

    QVERIFY2(hasOracle(), missingOracle);
    // Every entry but the sheet byte-identical.
    const QJsonObject entriesAfter = oracle(QStringLiteral("entries"), path);
    QCOMPARE(entriesAfter.keys(), entriesBefore.keys());
    QStringList changed;
    for (const QString &name : entriesBefore.keys()) {
        if (entriesBefore[name] != entriesAfter[name])
            changed << name;
    }
    QCOMPARE(changed, QStringList{QStringLiteral("xl/worksheets/sheet1.xml")});
    const QJsonObject read = oracle(QStringLiteral("sheet"), path);
    QCOMPARE(read[u"cells"][u"L2"][u"value"].toString(), QStringLiteral("good"));
    QCOMPARE(read[u"cells"][u"L10"][u"value"].toString(), QStringLiteral(" <&> "));
    QCOMPARE(read[u"cells"][u"C1"][u"value"].toString(), QStringLiteral("00123"));
    QCOMPARE(read[u"merges"].toArray(), QJsonArray{"A5:C5"});
    QCOMPARE(read[u"sheets"].toInt(), 2);
    QVERIFY2(read[u"dimension"].toString().endsWith(QLatin1String("L10")),
             qPrintable(read[u"dimension"].toString()));

    QVERIFY2(!soffice().isEmpty(), missingLibreOffice);
    const QString out = m_dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(out);
    QString said;
    QVERIFY2(convertWithLibreOffice(
                 {path}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), out, &said),
             qPrintable(said));
    const QStringList lines =
        QString::fromUtf8(readFile(QDir(out).filePath(QStringLiteral("libreoffice.csv"))))
            .split(u'\n');
    QVERIFY(lines.size() >= 10);
    QCOMPARE(lines[1].section(u',', 11, 11), QStringLiteral("good"));
    QCOMPARE(lines[2].section(u',', 11, 11), QString());
    QCOMPARE(lines[9].section(u',', 11, 11), QStringLiteral(" <&> "));
    QCOMPARE(lines[0].section(u',', 1, 1), QStringLiteral("Иванов"));
}

void TestOpenedWorkbook::clearingAValueKeepsTheStyle()
{
    QVERIFY2(hasOracle(), missingOracle);
    const QString path = copyFixture(QStringLiteral("openpyxl.xlsx"), m_dir.path());
    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().open(path);
    workbook.worksheets(1).setCells(3, 1, QString());
    workbook.save();
    const QJsonObject cell = oracle(QStringLiteral("sheet"), path)[u"cells"][u"A3"].toObject();
    QVERIFY(cell[u"value"].isNull());
    QCOMPARE(cell[u"format"].toString(), QStringLiteral("DD.MM.YYYY"));
}

void TestOpenedWorkbook::writesInAnyOrderLandInTheirCells_data()
{
    // Each write "CELL=text"; an empty text clears the cell.
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("rows in order") << QStringList{"L2=good", "L3=", "L4=good"};
    QTest::newRow("backwards in and across rows")
        << QStringList{"L4=x", "C4=y", "A4=z", "L2=w", "B2=v", "A2=u"};
    QTest::newRow("rewritten, and rows around the sheet's")
        << QStringList{"L40=late", "A2=first", "L40=later", "T1=far", "A2=", "A60=end", "B60=e"};
}

void TestOpenedWorkbook::writesInAnyOrderLandInTheirCells()
{
    QFETCH(QStringList, writes);
    QVERIFY2(hasOracle(), missingOracle);
    const QString path = copyFixture(QStringLiteral("openpyxl.xlsx"), m_dir.path());
    const QJsonObject before = oracle(QStringLiteral("sheet"), path)[u"cells"].toObject();
    QMap<QString, QString> written;
    {
        SpreadsheetApplication application;
        Workbook &workbook = application.workbooks().open(path);
        for (const QString &write : writes) {
            const QString cell = write.section(u'=', 0, 0);
            const std::optional<CellArea> area = A1::parseArea(cell);
            QVERIFY(area);
            written[cell] = write.section(u'=', 1);
            workbook.worksheets(1).setCells(area->firstRow, area->firstColumn, written[cell]);
        }
        workbook.save();
    }

    SpreadsheetApplication application;
    Worksheet &sheet = application.workbooks().open(path).worksheets(1);
    const QJsonObject after = oracle(QStringLiteral("sheet"), path)[u"cells"].toObject();
    for (auto cell = written.cbegin(); cell != written.cend(); ++cell) {
        const std::optional<CellArea> area = A1::parseArea(cell.key());
        QCOMPARE(sheet.cellText(area->firstRow, area->firstColumn), cell.value());
        const QJsonValue value = after[cell.key()][u"value"];
        QCOMPARE(value.isNull() || value.isUndefined() ? QString() : value.toString(),
                 cell.value());
        // A cell that was there keeps its format (a cleared cell without a
        // style of its own is no cell any more).
        if (before.contains(cell.key()) && !cell.value().isEmpty())
            QCOMPARE(after[cell.key()][u"format"], before[cell.key()][u"format"]);
    }
    for (auto cell = before.constBegin(); cell != before.constEnd(); ++cell) {
        if (!written.contains(cell.key()))
            QCOMPARE(after[cell.key()], cell.value());
    }
}

void TestOpenedWorkbook::readOnlyFileOrFolderIsRefused_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestOpenedWorkbook::readOnlyFileOrFolderIsRefused()
{
    QFETCH(bool, folderReadOnly);
    QTemporaryDir dir;
    const QString path = copyFixture(QStringLiteral("openpyxl.xlsx"), dir.path());
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    if (folderReadOnly)
        QFile::setPermissions(dir.path(), readOnly);
    else
        QFile::setPermissions(path, QFile::ReadOwner);
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().open(path);
    workbook.worksheets(1).setCells(2, 12, QStringLiteral("good"));
    try {
        workbook.save();
        QFAIL("saved over a read-only file or into a read-only folder");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("только для чтения")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QDir::toNativeSeparators(path)));
    }
    QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
    QCOMPARE(snapshot(dir.path()), before);
    QVERIFY(!workbook.isSaved());
}

void TestOpenedWorkbook::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");

    QTest::newRow("not a workbook") << "not-a-workbook.xlsx"
                                    << "не является книгой";
    QTest::newRow("truncated") << "truncated.xlsx"
                               << "повреждён или обрезан";
    QTest::newRow("corrupt data") << "corrupt.xlsx"
                                  << "повреждена";
    QTest::newRow("no first sheet") << "no-sheet.xlsx"
                                    << "нет ни одного листа";
    QTest::newRow("missing sheet part") << "missing-sheet-part.xlsx"
                                        << "нет первого листа";
    QTest::newRow("encrypted") << "encrypted.xlsx"
                               << "зашифрована";
    QTest::newRow("xls under another name") << "xls-named-xlsx.xlsx"
                                            << ".xls";
    for (const char *part :
         {"sheet", "workbook", "package-rels", "workbook-rels", "strings", "styles"}) {
        QTest::newRow(qPrintable(QStringLiteral("entity declarations, %1").arg(part)))
            << QStringLiteral("entities-%1.xlsx").arg(part) << "сущностей";
    }
    QTest::newRow("zip bomb") << "zip-bomb.xlsx"
                              << "слишком большой объём";
    QTest::newRow("shared strings out of proportion") << "strings-out-of-proportion.xlsx"
                                                      << "таблица строк";
    QTest::newRow("row out of the sheet") << "row-out-of-sheet.xlsx"
                                          << "вне листа";
    QTest::newRow("broken XML") << "broken-xml.xlsx"
                                << "ошибка XML";
    QTest::newRow("nesting deep in the sheet") << "deep-nesting-sheet.xlsx"
                                               << "вложенность";
    QTest::newRow("nesting deep in the strings") << "deep-nesting-strings.xlsx"
                                                 << "вложенность";
    QTest::newRow("a start tag of 20 MB") << "huge-tag.xlsx"
                                          << "элемент XML листа занимает больше 16 МБ";
    QTest::newRow("millions of empty strings") << "empty-strings.xlsx"
                                               << "таблица строк слишком велика";
}

void TestOpenedWorkbook::hostileFilesAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, why);
    const QMap<QString, QByteArray> before = snapshot(m_hostile);
    const QString path = QDir(m_hostile).filePath(file);
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype filesBefore = openFiles();
    SpreadsheetApplication application;
    try {
        application.workbooks().open(path, false);
        QFAIL("opened a hostile file");
    } catch (const OfficeError &error) {
        QVERIFY2(error.message().contains(why), qPrintable(error.message()));
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        QCOMPARE(error.fileName(), path);
    }
    QCOMPARE(application.workbooks().count(), 0);
    // Nothing of the refused file is left open.
    QCOMPARE(openFiles(), filesBefore);
    QCOMPARE(snapshot(m_hostile), before);
}

void TestOpenedWorkbook::openedWorkbookRefusesFormatting()
{
    SpreadsheetApplication application;
    Worksheet &sheet =
        application.workbooks().open(fixture(QStringLiteral("openpyxl.xlsx"))).worksheets(1);
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.cells(1, 1).setFontBold(true));
    QVERIFY_THROWS_EXCEPTION(OfficeError, sheet.pageSetup());
    QVERIFY_THROWS_EXCEPTION(OfficeError, application.activeWorkbook().worksheets(2));
}

void TestOpenedWorkbook::formulaWithoutValueIsKnown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("withoutValue");
    QTest::newRow("openpyxl formula") << "openpyxl.xlsx" << 4 << 1 << true;
    QTest::newRow("libreoffice formula") << "libreoffice.xlsx" << 4 << 1 << false;
    QTest::newRow("openpyxl number") << "openpyxl.xlsx" << 2 << 1 << false;
    QTest::newRow("formula with its text") << "handmade.xlsx" << 2 << 5 << false;
    QTest::newRow("formula with an empty number") << "handmade.xlsx" << 3 << 3 << true;
    QTest::newRow("cell without value") << "handmade.xlsx" << 3 << 5 << false;
    QTest::newRow("no cell") << "handmade.xlsx" << 30 << 30 << false;
}

void TestOpenedWorkbook::formulaWithoutValueIsKnown()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, withoutValue);
    SpreadsheetApplication application;
    Worksheet &sheet = application.workbooks().open(fixture(file)).worksheets(1);
    QCOMPARE(sheet.isFormulaWithoutValue(row, column), withoutValue);
    // Written over, the cell holds a value.
    sheet.setCells(row, column, 5);
    QVERIFY(!sheet.isFormulaWithoutValue(row, column));
}

void TestOpenedWorkbook::longCellsAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("length"); // -1: refused
    QTest::newRow("shared, at the limit") << "long-cells.xlsx"
                                          << "A1" << 32767;
    QTest::newRow("shared, one more") << "long-cells.xlsx"
                                      << "B1" << -1;
    QTest::newRow("inline, at the limit") << "long-cells.xlsx"
                                          << "C1" << 32767;
    QTest::newRow("inline runs, one more") << "long-cells.xlsx"
                                           << "D1" << -1;
    QTest::newRow("formula text, one more") << "long-cells.xlsx"
                                            << "E1" << -1;
    QTest::newRow("a cell of 20 MB in its row") << "long-cells.xlsx"
                                                << "C2" << -1;
    QTest::newRow("beside that cell") << "long-cells.xlsx"
                                      << "B2" << -1;
    QTest::newRow("a shared string of 40 MB") << "huge-shared-string.xlsx"
                                              << "A1" << -1;
}

void TestOpenedWorkbook::longCellsAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, cell);
    QFETCH(int, length);
    const QString path = QDir(m_hostile).filePath(file);
    SpreadsheetApplication application;
    Worksheet &sheet = application.workbooks().open(path).worksheets(1);
    const CellArea area = *A1::parseArea(cell);
    if (length >= 0) {
        QCOMPARE(sheet.cellText(area.firstRow, area.firstColumn).size(), length);
        return;
    }
    // A row too large to read names its oversized cell whichever cell is asked for.
    const QString named = cell == QLatin1String("B2") ? QStringLiteral("C2") : cell;
    try {
        sheet.cellText(area.firstRow, area.firstColumn);
        QFAIL("read a cell longer than a cell may be");
    } catch (const OfficeError &error) {
        QVERIFY2(
            error.message().contains(QStringLiteral("в ячейке %1 больше 32767 знаков").arg(named)),
            qPrintable(error.message()));
        QVERIFY(error.message().contains(path));
    }
    // The rows after a refused one still read.
    if (file == QLatin1String("long-cells.xlsx"))
        QCOMPARE(sheet.cellText(3, 1), QStringLiteral("после"));
}

void TestOpenedWorkbook::savingThroughALinkKeepsTheLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = copyFixture(QStringLiteral("openpyxl.xlsx"), dir.filePath("real"));
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    QVERIFY(QFile::link(QStringLiteral("real/openpyxl.xlsx"), link));
    {
        SpreadsheetApplication application;
        Workbook &workbook = application.workbooks().open(link);
        workbook.worksheets(1).setCells(2, 12, QStringLiteral("good"));
        workbook.save();
    }
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(SpreadsheetApplication().workbooks().open(target).worksheets(1).cellText(2, 12),
             QStringLiteral("good"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("link.xlsx")});
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("openpyxl.xlsx")});
}

void TestOpenedWorkbook::leftoversOfADeadSaveAreRemoved()
{
    QTemporaryDir dir;
    const QString path = copyFixture(QStringLiteral("openpyxl.xlsx"), dir.path());
    const QStringList leftovers = {QStringLiteral(".openpyxl.xlsx.Ab12Cd"),
                                   QStringLiteral(".openpyxl.xlsx.Ab12Cd.Zz99yY")};
    const QStringList kept = {QStringLiteral(".openpyxl.xlsx.notes.txt"),
                              QStringLiteral(".openpyxl.xlsx.Held01"),
                              QStringLiteral("openpyxl.xlsx")};
    for (const QString &name : leftovers + kept.mid(0, 2)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("part of a workbook");
    }
    // A save that runs holds its temporary file locked.
    QFile held(dir.filePath(QStringLiteral(".openpyxl.xlsx.Held01")));
    QVERIFY(held.open(QIODevice::ReadWrite));
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    SpreadsheetApplication application;
    Workbook &workbook = application.workbooks().open(path);
    workbook.worksheets(1).setCells(2, 12, QStringLiteral("good"));
    workbook.save();

    QStringList expected = kept;
    expected.sort();
    QStringList present = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    present.sort();
    QCOMPARE(present, expected);
}

void TestOpenedWorkbook::commentsAndCdataAreNoRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QVERIFY(QFile::copy(QDir(m_hostile).filePath(QStringLiteral("comments-and-cdata.xlsx")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto cells = [](Worksheet &sheet) {
        return QStringList{sheet.cellText(1, 1),  sheet.cellText(1, 2), sheet.cellText(2, 1),
                           sheet.cellText(3, 1),  sheet.cellText(7, 1), sheet.cellText(1, 12),
                           sheet.cellText(3, 12), sheet.cellText(2, 12)};
    };
    const QStringList before = {"</row> и </c>", "5", "", "три", "", "", "", ""};
    const QStringList after = {"</row> и </c>", "5", "", "три", "", "good", "good", "new"};
    {
        SpreadsheetApplication application;
        Workbook &workbook = application.workbooks().open(path);
        Worksheet &sheet = workbook.worksheets(1);
        QCOMPARE(cells(sheet), before);
        sheet.setCells(1, 12, QStringLiteral("good"));
        sheet.setCells(3, 12, QStringLiteral("good"));
        sheet.setCells(2, 12, QStringLiteral("new"));
        workbook.save();
    }
    SpreadsheetApplication application;
    QCOMPARE(cells(application.workbooks().open(path).worksheets(1)), after);
}

void TestOpenedWorkbook::fileChangedUnderALargeSheet_data()
{
    QTest::addColumn<bool>("inPlace");
    // Saved as office programs save: a new file put in the old one's place.
    QTest::newRow("replaced") << false;
    // Written over where it lies.
    QTest::newRow("written over") << true;
}

void TestOpenedWorkbook::fileChangedUnderALargeSheet()
{
    QFETCH(bool, inPlace);
    // A large sheet is read from the file again as rows are asked for: what
    // it reads is the workbook it opened, or an error, never another's cells.
    const qint64 held = OpenedSheet::largestHeldPart();
    OpenedSheet::setLargestHeldPart(-1);
    const auto restore = qScopeGuard([held] { OpenedSheet::setLargestHeldPart(held); });
    QTemporaryDir dir;
    const QString path = copyFixture(QStringLiteral("libreoffice.xlsx"), dir.path());
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    Workbook &workbook = application.workbooks().open(path, false);
    Worksheet &sheet = workbook.worksheets(1);
    QCOMPARE(sheet.cellText(6, 1), QStringLiteral("12345678901234"));

    const QByteArray other = readFile(fixture(QStringLiteral("openpyxl.xlsx")));
    if (inPlace) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(other), other.size());
    } else {
        const QString next = dir.filePath(QStringLiteral("next.xlsx"));
        QFile file(next);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(other), other.size());
        file.close();
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
                 0);
    }
    try {
        QCOMPARE(sheet.cellText(1, 2), QStringLiteral("Иванов"));
        QCOMPARE(sheet.cellText(6, 1), QStringLiteral("12345678901234"));
        QVERIFY2(!inPlace, "read a workbook written over as if it were the one opened");
    } catch (const OfficeError &error) {
        QVERIFY2(inPlace, qPrintable(error.message()));
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

void TestOpenedWorkbook::newFileTakesTheUmasksMode_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("022") << 022;
    QTest::newRow("077") << 077;
}

void TestOpenedWorkbook::newFileTakesTheUmasksMode()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    const QString path = copyFixture(QStringLiteral("openpyxl.xlsx"), dir.path());
    const QString copy = dir.filePath(QStringLiteral("copy.xlsx"));
    const mode_t before = ::umask(mode_t(mask));
    {
        SpreadsheetApplication application;
        Workbook &workbook = application.workbooks().open(path);
        workbook.worksheets(1).setCells(2, 12, QStringLiteral("good"));
        workbook.saveAs(copy);
    }
    // The save left the process's mask as it was.
    const mode_t after = ::umask(before);
    QCOMPARE(int(after), mask);
    struct stat saved
    {
    };
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &saved), 0);
    QCOMPARE(int(saved.st_mode & 0777), 0666 & ~mask);
}

QTEST_GUILESS_MAIN(TestOpenedWorkbook)
#include "tst_openedworkbook.moc"
