#include "xlsxpackage.h"

#include "officeerror.h"
#include "savefile.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <memory>
#include <vector>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The OLE compound file: either an .xls, or an .xlsx encrypted with a password
// (its package is then a stream named "EncryptedPackage").
constexpr char compoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

} // namespace

XlsxPackage::XlsxPackage(const QString &filePath)
    : m_filePath(filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw OfficeError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                              .arg(shown(filePath), file.errorString()),
                          filePath);
    const QByteArray head = file.read(1 << 20);
    file.close();
    if (head.startsWith(QByteArray(compoundFileMagic, 8))) {
        const QByteArray marker = QStringLiteral("EncryptedPackage").toUtf8();
        QByteArray utf16;
        for (char c : marker)
            utf16.append(c).append('\0');
        if (head.contains(utf16))
            fail(QStringLiteral("книга зашифрована (защищена паролем на открытие); снимите "
                                "пароль и сохраните её снова"));
        fail(QStringLiteral("это книга старого формата .xls с другим расширением; дайте файлу "
                            "расширение .xls или сохраните его в формате .xlsx"));
    }
    if (!head.startsWith("PK"))
        fail(QStringLiteral("файл не является книгой .xlsx"));

    int error = 0;
    m_zip = zip_open(QFile::encodeName(filePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        fail(QStringLiteral("файл повреждён или обрезан (%1)").arg(why));
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString stored = QString::fromUtf8(name);
        m_entries.insert(normalized(stored), stored);
        m_indexes.insert(stored, i);
    }
}

XlsxPackage::~XlsxPackage()
{
    if (m_zip)
        zip_discard(m_zip);
}

QString XlsxPackage::normalized(const QString &partName)
{
    QString name = partName;
    name.replace(u'\\', u'/');
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

QString XlsxPackage::findEntry(const QString &partName) const
{
    return m_entries.value(normalized(partName));
}

QByteArray XlsxPackage::read(const QString &entryName)
{
    QByteArray data;
    readInBlocks(entryName, [&](const char *block, qsizetype size) {
        if (data.isEmpty())
            data.reserve(qsizetype(m_announcedSize));
        data.append(block, size);
    });
    return data;
}

void XlsxPackage::readInBlocks(const QString &entryName,
                               const std::function<void(const char *, qsizetype)> &take)
{
    const auto found = m_indexes.constFind(entryName);
    if (found == m_indexes.constEnd())
        fail(QStringLiteral("нет части \"%1\"").arg(entryName));
    const zip_uint64_t index = zip_uint64_t(*found);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, index, 0, &stat) != 0)
        fail(QStringLiteral("часть \"%1\" повреждена").arg(entryName));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        fail(QStringLiteral("книга зашифрована (защищена паролем)"));
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(maxEntrySize) ||
        m_totalRead + std::int64_t(stat.size) > maxTotalSize)
        fail(QStringLiteral("часть \"%1\" распаковывается в слишком большой объём").arg(entryName));
    m_announcedSize = std::int64_t(stat.size);

    // Closed however reading ends.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> entry(zip_fopen_index(m_zip, index, 0),
                                                                   &zip_fclose);
    if (!entry)
        fail(QStringLiteral("часть \"%1\" не читается (%2)")
                 .arg(entryName, QString::fromUtf8(zip_strerror(m_zip))));
    // Read to the end, so that libzip checks the CRC; never past the size
    // the entry announced.
    std::vector<char> block(std::size_t(1) << 16);
    std::int64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), block.data(), block.size());
        if (got < 0)
            fail(QStringLiteral("часть \"%1\" повреждена (%2)")
                     .arg(entryName, QString::fromUtf8(zip_file_strerror(entry.get()))));
        if (got == 0)
            break;
        total += got;
        if (total > std::int64_t(stat.size))
            break;
        take(block.data(), qsizetype(got));
    }
    if (total != std::int64_t(stat.size))
        fail(QStringLiteral("часть \"%1\" повреждена (размер не совпадает)").arg(entryName));
    m_totalRead += total;
}

void XlsxPackage::writeReplaced(const QString &sourcePath, const QString &targetPath,
                                const QString &entryName, const QString &dataPath)
{
    auto failWith = [&](const QString &why) {
        throw OfficeError(
            QStringLiteral("Не удалось сохранить книгу \"%1\": %2").arg(shown(sourcePath), why),
            sourcePath);
    };
    SaveFile::copyContent(sourcePath, targetPath);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(targetPath).constData(), 0, &error);
    if (!archive)
        failWith(QStringLiteral("файл не открывается как архив"));
    const zip_int64_t index = zip_name_locate(archive, entryName.toUtf8().constData(), 0);
    zip_source_t *source =
        index < 0 ? nullptr
                  : zip_source_file(archive, QFile::encodeName(dataPath).constData(), 0, -1);
    // zlib's usual level: libzip's own default (9) takes ten times longer on a
    // sheet's repetitive XML for a few per cent. Asked as "the default method"
    // since libzip forgets a level given with the method the entry already has.
    if (!source || zip_file_replace(archive, zip_uint64_t(index), source, 0) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        // Not taken by the archive: still ours to free.
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        failWith(why);
    }
    // From here the archive owns the source and frees it when discarded.
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFAULT, 6) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        failWith(why);
    }
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        failWith(why);
    }
}

void XlsxPackage::fail(const QString &why) const
{
    throw OfficeError(QStringLiteral("Книга \"%1\" не читается: %2").arg(shown(m_filePath), why),
                      m_filePath);
}
