// The two readers of a sheet's rows: the streaming one (expat) and the one
// for rows held in memory (pugixml) must find the same cells, texts and
// places in the same row, whatever XML allows around them.
#include "officeerror.h"
#include "sheetrowparser.h"
#include "sheetxmlreader.h"

#include <QTest>

namespace {

// A cell as a line of text, with its place in the row.
QStringList describe(const SheetXmlRow &row, QByteArrayView xml)
{
    // Each cell becomes one line: its column, type as a number, style, the hasValue, hasFormula
    // and tooLong flags, its text, and the raw slice of the input it covers. Two rows then compare
    // equal only if both readers agree on the offsets as well as on the content.
    QStringList lines;
    for (const SheetXmlCell &cell : row.cells) {
        lines << QStringLiteral("%1 t%2 s%3 v%4 f%5 long%6 [%7] <%8>")
                     .arg(cell.column)
                     .arg(int(cell.type))
                     .arg(cell.style)
                     .arg(cell.hasValue)
                     .arg(cell.hasFormula)
                     .arg(cell.tooLong)
                     .arg(QString::fromUtf8(row.text(cell)))
                     .arg(QString::fromUtf8(xml.sliced(cell.begin, cell.end - cell.begin)));
    }
    // The row element's own attributes follow the cells, one name=value line each, in the order
    // the reader kept them.
    for (const SheetXmlAttribute &attribute : row.attributes)
        lines << QString::fromUtf8(row.name(attribute)) + u'=' +
                     QString::fromUtf8(row.value(attribute));
    // The last line pins the row's three offsets, so a reader that finds the cells but misplaces
    // the row's tags still fails the comparison.
    lines << QStringLiteral("start tag ends at %1, end tag at %2 of %3")
                 .arg(row.startTagEnd)
                 .arg(row.endTagBegin)
                 .arg(row.end);
    return lines;
}

} // namespace

class TestSheetXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void bothReadersAgree_data();
    void bothReadersAgree();
    void partLayoutIsFound();
    void refusals_data();
    void refusals();
};

// Each case gives a row's raw XML and the texts its cells must yield, in order; the same XML goes
// to both readers.
void TestSheetXmlReader::bothReadersAgree_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QStringList>("expected"); // the cells' texts, in order
    QTest::newRow("plain") << QByteArray(R"(<row r="2"><c r="A2" t="s"><v>7</v></c>)"
                                         R"(<c r="C2" s="3"><v>1.5</v></c></row>)")
                           << QStringList{"7", "1.5"};
    // Covers prefixed row and cell names, extra row attributes, blanks before the cell and before
    // the end tag, and a space inside the cell's end tag; xml:space="preserve" keeps the blanks
    // around "a".
    QTest::newRow("prefixed, spans, blanks between")
        << QByteArray(R"(<x:row r="2" spans="1:3" x14ac:dyDescent="0.25">  <x:c r="B2" )"
                      R"(t="inlineStr"><x:is><x:t xml:space="preserve"> a </x:t></x:is></x:c >)"
                      "\n  </x:row>")
        << QStringList{" a "};
    // The commented-out Z3 cell must not count, the CDATA text holding "</row>" and "</c>" is text
    // and not markup, the instruction holding "</row>" must not end the row, and the empty comment
    // must parse.
    QTest::newRow("comments, instructions and CDATA")
        << QByteArray(R"(<row r="3"><!-- <c r="Z3"/> --><c r="A3" t="inlineStr"><is><t>)"
                      R"(<![CDATA[</row> и </c>]]></t></is></c><?pi </row>?><c><v>5</v></c>)"
                      R"(<!----></row>)")
        << QStringList{"</row> и </c>", "5"};
    // The two runs' texts are joined into one, the run properties give no text, the rPh text is
    // left out, and &lt;, &gt;, &amp; and &#13; decode, the last to a carriage return.
    QTest::newRow("rich text without phonetics, escapes")
        << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><rPr><b/></rPr><t>жир</t>)"
                      R"(</r><r><t>&lt;ный&gt; &amp;&#13;</t></r><rPh sb="0" eb="1"><t>ふ</t>)"
                      R"(</rPh></is></c></row>)")
        << QStringList{"жир<ный> &\r"};
    // A formula cell with no v element, a self-closed cell and an empty styled cell each still
    // count as a cell with empty text; no cell here has an r reference.
    QTest::newRow("formula without value, empty cells, no references")
        << QByteArray(R"(<row><c t="str"><f>A1&amp;"x"</f></c><c/><c s="x"></c>)"
                      R"(<c t="b"><v>1</v></c></row>)")
        << QStringList{"", "", "", "1"};
    // A self-closed row and a row holding only whitespace must both give no cells, with the
    // offsets still agreeing.
    QTest::newRow("row written empty") << QByteArray(R"(<row r="9"/>)") << QStringList{};
    QTest::newRow("row without cells") << QByteArray(R"(<row r="9"> </row>)") << QStringList{};
}

void TestSheetXmlReader::bothReadersAgree()
{
    QFETCH(QByteArray, row);
    QFETCH(QStringList, expected);
    // OneRow mode reads input that is a single row element rather than a whole sheet part.
    SheetXmlReader streaming(QStringLiteral("book.xlsx"), SheetXmlReader::Input::OneRow,
                             SheetXmlReader::fromMemory(row));
    const SheetXmlRow *streamed = streaming.nextRow(true);
    QVERIFY(streamed);
    SheetXmlRow parsed;
    // The in-memory parser is given the row number the streaming reader found, so only the parsing
    // itself is compared.
    SheetRowParser(QStringLiteral("book.xlsx")).parse(row, streamed->number, parsed);

    QStringList texts;
    for (const SheetXmlCell &cell : streamed->cells)
        texts << QString::fromUtf8(streamed->text(cell));
    QCOMPARE(texts, expected);
    QCOMPARE(describe(parsed, row), describe(*streamed, row));
    // A second call must give null: the input held exactly one row.
    QVERIFY(!streaming.nextRow(true));
}

void TestSheetXmlReader::partLayoutIsFound()
{
    // The row 5 inside the comment must not be returned, and the self-closed row 4 must be.
    const QByteArray part =
        R"(<?xml version="1.0"?><x:worksheet xmlns:x="urn:x"><x:dimension ref="A1:B2"/>)"
        R"(<x:sheetData><x:row r="1"><x:c><x:v>1</x:v></x:c></x:row><!-- <x:row r="5"/> -->)"
        R"(<x:row r="4"/></x:sheetData></x:worksheet>)";
    SheetXmlReader reader(QStringLiteral("book.xlsx"), SheetXmlReader::Input::WholePart,
                          SheetXmlReader::fromMemory(part));
    QList<int> numbers;
    QList<QByteArray> rows;
    while (const SheetXmlRow *row = reader.nextRow(false)) {
        numbers << row->number;
        // begin and end must slice back to each row's exact source text, tags and prefix included.
        rows << part.mid(row->begin, row->end - row->begin);
    }
    QCOMPARE(numbers, (QList<int>{1, 4}));
    QCOMPARE(rows, (QList<QByteArray>{R"(<x:row r="1"><x:c><x:v>1</x:v></x:c></x:row>)",
                                      R"(<x:row r="4"/>)"}));
    const SheetXmlLayout &layout = reader.layout();
    // The prefix is kept with its colon, so element names can be rebuilt by prepending it.
    QCOMPARE(layout.prefix, QByteArray("x:"));
    QCOMPARE(part.mid(layout.dimensionBegin, layout.dimensionEnd - layout.dimensionBegin),
             QByteArray(R"(<x:dimension ref="A1:B2"/>)"));
    QCOMPARE(layout.dimensionRef, QByteArray("A1:B2"));
    QVERIFY(part.mid(layout.sheetDataBegin).startsWith("<x:sheetData>"));
    QVERIFY(part.mid(layout.rowsBegin).startsWith("<x:row r=\"1\">"));
    // rowsEnd points at the start of the sheetData end tag, just after the last row.
    QVERIFY(part.mid(layout.rowsEnd).startsWith("</x:sheetData>"));
    QCOMPARE(layout.size, part.size());
}

void TestSheetXmlReader::refusals_data()
{
    // Each part must make reading throw OfficeError, whose message contains the given fragment and
    // the file name.
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QString>("why");
    const QByteArray head = R"(<worksheet xmlns="urn:x"><sheetData>)";
    const QByteArray tail = "</sheetData></worksheet>";
    QTest::newRow("not a worksheet") << QByteArray("<chartsheet/>") << "не является листом";
    QTest::newRow("no cells") << QByteArray("<worksheet/>") << "нет данных ячеек";
    // Row numbers must rise; 3 then 2 is refused, and the message names row 2.
    QTest::newRow("rows out of order")
        << head + R"(<row r="3"/><row r="2"/>)" + tail << "не по порядку (строка 2)";
    // 1048577 is one past the last sheet row, 1048576.
    QTest::newRow("row beyond the sheet") << head + R"(<row r="1048577"/>)" + tail << "вне листа";
    QTest::newRow("unclosed") << head + "<row r=\"1\">"
                              << "ошибка XML";
    // A DOCTYPE that declares an entity is refused even though no entity is used.
    QTest::newRow("entities") << "<!DOCTYPE w [<!ENTITY a \"b\">]>" + head + tail << "сущностей";
    // One hundred nested elements inside sheetData are refused for their depth.
    QTest::newRow("nesting") << head + QByteArray("<a>").repeated(100) + tail << "вложенность";
}

void TestSheetXmlReader::refusals()
{
    QFETCH(QByteArray, part);
    QFETCH(QString, why);
    SheetXmlReader reader(QStringLiteral("book.xlsx"), SheetXmlReader::Input::WholePart,
                          SheetXmlReader::fromMemory(part));
    try {
        // Reads until nextRow gives null; reaching QFAIL means no row made the reader throw.
        while (reader.nextRow(false)) {
        }
        QFAIL("read a part it should refuse");
    } catch (const OfficeError &error) {
        // QVERIFY2 prints the actual message if the fragment is missing.
        QVERIFY2(error.message().contains(why), qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("book.xlsx")));
    }
}

QTEST_GUILESS_MAIN(TestSheetXmlReader)
#include "tst_sheetxmlreader.moc"
