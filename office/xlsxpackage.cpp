/*
 * Opens an .xlsx file as a zip package and hands out its entries for reading, within limits on how
 * much they inflate to. The constructor keeps one read-only descriptor, records the file's size
 * and change time, checks the first bytes to turn away compound files and non-zip data, and
 * indexes the entry names both as stored and in a normalized form. openEntry() checks in turn that
 * the file is unchanged, that the entry is unencrypted and that it fits maxEntrySize and the
 * running total, then returns an XlsxEntryReader that checks the file again on every read. read()
 * and readInBlocks() are both built on openEntry(); writeReplaced() stands apart and copies a
 * package with one entry's content swapped.
 */
#include "xlsxpackage.h"

#include "officeerror.h"
#include "savefile.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Paths in messages use the platform's separators, so "a/b.xlsx" is shown as "a\b.xlsx" on
// Windows.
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
    // One descriptor for the whole reading: what is read later is the file
    // opened, and a change to it is seen (unchanged()).
    m_file.fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status
    {
    };
    // A failed open leaves fd at -1, and Descriptor closes only a non-negative fd, so throwing
    // here after either failure leaves nothing open; both cases report strerror(errno).
    if (m_file.fd < 0 || ::fstat(m_file.fd, &status) != 0)
        throw OfficeError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                              .arg(shown(filePath), QString::fromLocal8Bit(std::strerror(errno))),
                          filePath);
    m_size = status.st_size;
    // st_mtim carries nanoseconds, and unchanged() compares both of its fields.
    m_modified = status.st_mtim;
    // At most the first megabyte (1 << 20 bytes) is read, or the whole file when it is smaller;
    // the search for the encrypted stream's name below looks only within it.
    QByteArray head(qsizetype(std::min<qint64>(status.st_size, 1 << 20)), Qt::Uninitialized);
    const ssize_t got = ::pread(m_file.fd, head.data(), std::size_t(head.size()), 0);
    // A failed pread counts as an empty head, which then fails the "PK" test; a short read keeps
    // just the bytes that arrived.
    head.truncate(got < 0 ? 0 : qsizetype(got));
    if (head.startsWith(QByteArray(compoundFileMagic, 8))) {
        // Names in a compound file's directory are UTF-16LE, so each ASCII byte is followed by a
        // zero byte: "E" becomes "E\0".
        const QByteArray marker = QStringLiteral("EncryptedPackage").toUtf8();
        QByteArray utf16;
        for (char c : marker)
            utf16.append(c).append('\0');
        if (head.contains(utf16))
            fail(QStringLiteral("книга зашифрована (защищена паролем на открытие); снимите "
                                "пароль и сохраните её снова"));
        // fail() never returns, so this is reached only when the encrypted stream's name was not
        // found.
        fail(QStringLiteral("это книга старого формата .xls с другим расширением; дайте файлу "
                            "расширение .xls или сохраните его в формате .xlsx"));
    }
    // Zip records begin with "PK"; this cheap test comes before libzip is asked to parse anything.
    if (!head.startsWith("PK"))
        fail(QStringLiteral("файл не является книгой .xlsx"));

    int error = 0;
    // libzip takes ownership of the descriptor it is given, so it gets a duplicate and m_file
    // keeps its own for unchanged(); ZIP_CHECKCONS makes libzip check the archive's consistency as
    // it opens it.
    const int zipFd = ::fcntl(m_file.fd, F_DUPFD_CLOEXEC, 0);
    m_zip = zipFd < 0 ? nullptr : zip_fdopen(zipFd, ZIP_CHECKCONS, &error);
    if (!m_zip) {
        // When zip_fdopen fails the duplicate is still ours and is closed here; error holds
        // libzip's code, which is turned into text through a zip_error_t.
        if (zipFd >= 0)
            ::close(zipFd);
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        fail(QStringLiteral("файл повреждён или обрезан (%1)").arg(why));
    }
    // Each entry is indexed twice: m_entries maps the normalized name to the stored one for
    // findEntry(), m_indexes maps the stored name to libzip's index. Names libzip cannot give are
    // skipped, and of two stored names that normalize alike the later one wins in m_entries.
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
    // zip_discard closes the archive without writing anything, together with the duplicate
    // descriptor; the original is closed afterwards by m_file's destructor.
    if (m_zip)
        zip_discard(m_zip);
}

XlsxPackage::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

bool XlsxPackage::unchanged() const
{
    struct stat status
    {
    };
    // fstat goes through the kept descriptor, so this sees changes to the opened file itself, not
    // a different file put in its place under the same path.
    return ::fstat(m_file.fd, &status) == 0 && status.st_size == m_size &&
           status.st_mtim.tv_sec == m_modified.tv_sec &&
           status.st_mtim.tv_nsec == m_modified.tv_nsec;
}

QString XlsxPackage::normalized(const QString &partName)
{
    // For example "/XL\Workbook.xml" becomes "xl/workbook.xml".
    QString name = partName;
    name.replace(u'\\', u'/');
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

QString XlsxPackage::findEntry(const QString &partName) const
{
    // value() gives an empty QString when no entry normalizes to this name.
    return m_entries.value(normalized(partName));
}

QByteArray XlsxPackage::read(const QString &entryName)
{
    const std::unique_ptr<XlsxEntryReader> entry = openEntry(entryName);
    QByteArray data(qsizetype(entry->size()), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const qsizetype got = entry->read(data.data() + filled, data.size() - filled);
        // A zero means the reader reached its end, which it accepts only after exactly size()
        // bytes, so an entry shorter than announced throws instead of returning partly filled
        // data.
        if (got == 0)
            break;
        filled += got;
    }
    // Read on to the end, where the size and checksum are checked.
    char rest[16];
    while (entry->read(rest, sizeof rest) > 0) {
    }
    return data;
}

void XlsxPackage::readInBlocks(const QString &entryName,
                               const std::function<void(const char *, qsizetype)> &take)
{
    const std::unique_ptr<XlsxEntryReader> entry = openEntry(entryName);
    // One 64 KiB block (1 << 16 bytes) is reused for every read, so the bytes handed to take are
    // overwritten by the next block; the final zero read, after which the loop stops, is where the
    // size and checksum get checked.
    std::vector<char> block(std::size_t(1) << 16);
    for (;;) {
        const qsizetype got = entry->read(block.data(), qsizetype(block.size()));
        if (got == 0)
            break;
        take(block.data(), got);
    }
}

std::int64_t XlsxPackage::entrySize(const QString &entryName) const
{
    // The lookup is by the stored name exactly, not normalized; this neither counts against the
    // limits nor checks unchanged(), and gives -1 when the name is unknown, the stat fails or
    // libzip does not know the size.
    const auto found = m_indexes.constFind(entryName);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (found == m_indexes.constEnd() ||
        zip_stat_index(m_zip, zip_uint64_t(*found), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    return std::int64_t(stat.size);
}

std::unique_ptr<XlsxEntryReader> XlsxPackage::openEntry(const QString &entryName)
{
    if (!unchanged())
        fail(QStringLiteral("файл изменился, пока его читали"));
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
    // An entry is added to the total only after it has opened, so one that fails is not counted.
    // With maxTotalSize at 512 MiB, two different 200 MiB entries pass (400 MiB), a third fails
    // (600 MiB), and opening the first again adds nothing.
    const bool counted = m_counted.contains(entryName);
    // A known size is required, because the reader uses it as the exact bound of what it accepts.
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(maxEntrySize) ||
        (!counted && m_totalRead + std::int64_t(stat.size) > maxTotalSize))
        fail(QStringLiteral("часть \"%1\" распаковывается в слишком большой объём").arg(entryName));
    zip_file_t *file = zip_fopen_index(m_zip, index, 0);
    if (!file)
        fail(QStringLiteral("часть \"%1\" не читается (%2)")
                 .arg(entryName, QString::fromUtf8(zip_strerror(m_zip))));
    if (!counted) {
        m_counted.insert(entryName);
        m_totalRead += std::int64_t(stat.size);
    }
    return std::unique_ptr<XlsxEntryReader>(
        new XlsxEntryReader(*this, entryName, file, std::int64_t(stat.size)));
}

XlsxEntryReader::XlsxEntryReader(const XlsxPackage &package, QString entryName, zip_file *file,
                                 std::int64_t size)
    : m_package(package)
    , m_entryName(std::move(entryName))
    , m_file(file)
    , m_size(size)
{
}

XlsxEntryReader::~XlsxEntryReader()
{
    zip_fclose(m_file);
}

qsizetype XlsxEntryReader::read(char *buffer, qsizetype capacity)
{
    if (m_atEnd)
        return 0;
    if (!m_package.unchanged())
        m_package.fail(QStringLiteral("файл изменился, пока его читали"));
    // Never past the size the entry announced; the read that finds the end
    // is the one where libzip checks the checksum.
    const std::int64_t wanted = std::min<std::int64_t>(capacity, m_size - m_read + 1);
    const zip_int64_t got = zip_fread(m_file, buffer, zip_uint64_t(wanted));
    if (got < 0)
        m_package.fail(QStringLiteral("часть \"%1\" повреждена (%2)")
                           .arg(m_entryName, QString::fromUtf8(zip_file_strerror(m_file))));
    m_read += got;
    // A zero read before m_size bytes means the entry is shorter than announced; after m_atEnd is
    // set, further calls return 0 without reaching libzip.
    if (m_read > m_size || (got == 0 && m_read != m_size))
        m_package.fail(
            QStringLiteral("часть \"%1\" повреждена (размер не совпадает)").arg(m_entryName));
    if (got == 0)
        m_atEnd = true;
    return qsizetype(got);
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
    // Flags 0 open the copy as an existing archive; every failure from here on names sourcePath,
    // not targetPath.
    zip_t *archive = zip_open(QFile::encodeName(targetPath).constData(), 0, &error);
    if (!archive)
        failWith(QStringLiteral("файл не открывается как архив"));
    // The name must match as stored; when it is absent, source stays null and the same failure
    // path is taken.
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
    // zip_close is the step that writes the archive; when it fails the archive is still open and
    // must be discarded.
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        failWith(why);
    }
}

void XlsxPackage::fail(const QString &why) const
{
    // Every reading failure carries the file's shown path in its message, together with filePath.
    throw OfficeError(QStringLiteral("Книга \"%1\" не читается: %2").arg(shown(m_filePath), why),
                      m_filePath);
}
