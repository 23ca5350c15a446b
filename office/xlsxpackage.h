#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

struct zip;
struct zip_file;
class XlsxPackage;

// One entry of a package read from its start, a block at a time. Its size and
// checksum are checked when the end is reached; a failure is an OfficeError
// naming the file.
class XlsxEntryReader
{
public:
    ~XlsxEntryReader();
    XlsxEntryReader(const XlsxEntryReader &) = delete;
    XlsxEntryReader &operator=(const XlsxEntryReader &) = delete;

    std::int64_t size() const { return m_size; }
    // Up to capacity bytes of the entry into buffer; 0 at its end.
    qsizetype read(char *buffer, qsizetype capacity);

private:
    friend class XlsxPackage;
    XlsxEntryReader(const XlsxPackage &package, QString entryName, zip_file *file,
                    std::int64_t size);

    const XlsxPackage &m_package;
    QString m_entryName;
    zip_file *m_file = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_read = 0;
    bool m_atEnd = false;
};

// An .xlsx file read as a zip package, with the limits that keep a hostile
// file from exhausting memory: no entry may inflate past maxEntrySize, nor
// all entries read together past maxTotalSize. Every failure is an
// OfficeError naming the file.
class XlsxPackage
{
public:
    static constexpr std::int64_t maxEntrySize = 256ll * 1024 * 1024;
    static constexpr std::int64_t maxTotalSize = 512ll * 1024 * 1024;

    explicit XlsxPackage(const QString &filePath);
    ~XlsxPackage();
    XlsxPackage(const XlsxPackage &) = delete;
    XlsxPackage &operator=(const XlsxPackage &) = delete;

    QString filePath() const { return m_filePath; }
    // The entry's name as stored, found without regard to case or to "\"
    // written for "/"; empty when there is none.
    QString findEntry(const QString &partName) const;
    QByteArray read(const QString &entryName);
    // The size the entry inflates to, as its package says.
    std::int64_t entrySize(const QString &entryName) const;
    // The entry opened for reading from its start. An entry counts against
    // maxTotalSize once however often it is opened again; the package must
    // outlive the reader.
    std::unique_ptr<XlsxEntryReader> openEntry(const QString &entryName);
    // The entry's content handed to take block by block, within the same
    // limits as read(); nothing of it is kept here.
    void readInBlocks(const QString &entryName,
                      const std::function<void(const char *data, qsizetype size)> &take);

    // Copies sourcePath to targetPath with entry entryName's content replaced
    // by the content of file dataPath; every other entry is copied as it is
    // stored.
    static void writeReplaced(const QString &sourcePath, const QString &targetPath,
                              const QString &entryName, const QString &dataPath);

    [[noreturn]] void fail(const QString &why) const;
    // Whether the file is as it was when opened (its size and time of change).
    bool unchanged() const;

private:
    static QString normalized(const QString &partName);

    // Closed however the package ends, its construction failing included.
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor();
    };

    QString m_filePath;
    Descriptor m_file;
    std::int64_t m_size = 0;
    struct timespec m_modified = {};
    zip *m_zip = nullptr;
    QHash<QString, QString> m_entries; // normalized name -> stored name
    QHash<QString, std::int64_t> m_indexes;
    QSet<QString> m_counted; // entries counted against maxTotalSize
    std::int64_t m_totalRead = 0;
};
