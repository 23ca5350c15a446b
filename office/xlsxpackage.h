#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

struct zip;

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

private:
    static QString normalized(const QString &partName);

    QString m_filePath;
    zip *m_zip = nullptr;
    QHash<QString, QString> m_entries; // normalized name -> stored name
    QHash<QString, std::int64_t> m_indexes;
    std::int64_t m_totalRead = 0;
    std::int64_t m_announcedSize = 0; // of the entry being read
};
