#include "xlsxpackage.h"

#include "officeerror.h"

#include <QDir>
#include <QFile>

#include <zip.h>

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

    zip_file_t *entry = zip_fopen_index(m_zip, index, 0);
    if (!entry)
        fail(QStringLiteral("часть \"%1\" не читается (%2)")
                 .arg(entryName, QString::fromUtf8(zip_strerror(m_zip))));
    QByteArray data;
    data.resize(qsizetype(stat.size));
    zip_int64_t total = 0;
    bool failed = false;
    // Read to the end, so that libzip checks the CRC.
    for (;;) {
        char spare[1];
        char *at = total < zip_int64_t(stat.size) ? data.data() + total : spare;
        const zip_uint64_t room =
            total < zip_int64_t(stat.size) ? stat.size - zip_uint64_t(total) : sizeof spare;
        const zip_int64_t got = zip_fread(entry, at, room);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > zip_int64_t(stat.size))
            break;
    }
    const QString why = QString::fromUtf8(zip_file_strerror(entry));
    zip_fclose(entry);
    if (failed)
        fail(QStringLiteral("часть \"%1\" повреждена (%2)").arg(entryName, why));
    if (total != zip_int64_t(stat.size))
        fail(QStringLiteral("часть \"%1\" повреждена (размер не совпадает)").arg(entryName));
    m_totalRead += total;
    return data;
}

void XlsxPackage::writeReplaced(const QString &sourcePath, const QString &targetPath,
                                const QString &entryName, const QByteArray &data)
{
    auto failWith = [&](const QString &why) {
        throw OfficeError(
            QStringLiteral("Не удалось сохранить книгу \"%1\": %2").arg(shown(sourcePath), why),
            sourcePath);
    };
    QFile::remove(targetPath);
    if (!QFile::copy(sourcePath, targetPath))
        failWith(QStringLiteral("не удалось скопировать файл"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(targetPath).constData(), 0, &error);
    if (!archive)
        failWith(QStringLiteral("файл не открывается как архив"));
    const zip_int64_t index = zip_name_locate(archive, entryName.toUtf8().constData(), 0);
    zip_source_t *source =
        index < 0 ? nullptr
                  : zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (!source || zip_file_replace(archive, zip_uint64_t(index), source, 0) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        if (source)
            zip_source_free(source);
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
