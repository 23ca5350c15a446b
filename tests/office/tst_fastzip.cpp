#include "fastzip.h"

#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

#include <optional>

namespace {

struct Entry
{
    QByteArray data;
    zip_uint64_t packedSize = 0;
};

// A sheet as repetitive as a report's: the same few texts on every row.
void writeBook(const QString &path, int rows)
{
    // As the exporter writes: texts in the sheet itself.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int row = 0; row < rows; ++row) {
        worksheet_write_number(sheet, lxw_row_t(row), 0, row + 1, nullptr);
        worksheet_write_string(sheet, lxw_row_t(row), 1, "СИСТЕМНЫЙ БЛОК", nullptr);
        worksheet_write_string(sheet, lxw_row_t(row), 2,
                               QByteArray::number(row * 7919 % 100000).constData(), nullptr);
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

std::optional<Entry> readEntry(const QString &path, const char *name)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return std::nullopt;
    std::optional<Entry> entry;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(zip, name, 0)) {
            Entry read;
            read.packedSize = stat.comp_size;
            read.data.resize(qsizetype(stat.size));
            if (zip_fread(file, read.data.data(), stat.size) == zip_int64_t(stat.size))
                entry = std::move(read);
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return entry;
}

} // namespace

class tst_FastZip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packsFasterWithinTheScopeOnly();
};

// The scope must reach the library's packing: within it the sheet is packed
// at the fastest level, so into more bytes, and reads back the same. The
// sheet is several megabytes, so it is packed in chunks, two at a time, each
// after the one before it: the chunks must join into the data as written,
// its checksum included (libzip checks it as it reads).
void tst_FastZip::packsFasterWithinTheScopeOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString usual = dir.filePath(QStringLiteral("usual.xlsx"));
    const QString fast = dir.filePath(QStringLiteral("fast.xlsx"));
    const QString usualAgain = dir.filePath(QStringLiteral("usual-again.xlsx"));
    const int rows = 50000;
    writeBook(usual, rows);
    {
        const FastZipScope scope;
        writeBook(fast, rows);
    }
    writeBook(usualAgain, rows);

    const char sheet[] = "xl/worksheets/sheet1.xml";
    const auto usualSheet = readEntry(usual, sheet);
    const auto fastSheet = readEntry(fast, sheet);
    const auto againSheet = readEntry(usualAgain, sheet);
    QVERIFY(usualSheet && fastSheet && againSheet);
    QVERIFY(usualSheet->data.contains("СИСТЕМНЫЙ БЛОК"));
    QCOMPARE(fastSheet->data, usualSheet->data);
    QVERIFY2(fastSheet->packedSize > usualSheet->packedSize * 11 / 10,
             qPrintable(QStringLiteral("packed %1 bytes within the scope, %2 without")
                            .arg(fastSheet->packedSize)
                            .arg(usualSheet->packedSize)));
    QCOMPARE(againSheet->packedSize, usualSheet->packedSize);
}

QTEST_GUILESS_MAIN(tst_FastZip)
#include "tst_fastzip.moc"
