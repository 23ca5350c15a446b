#include "fastzip.h"

#include <zlib.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int fastestLevel = 1;
constexpr int zipOk = 0;               // minizip's ZIP_OK
constexpr int zipInternalError = -104; // minizip's ZIP_INTERNALERROR

thread_local int t_scopes = 0;

// An entry's data is packed a chunk at a time, two chunks at once: each
// chunk is a deflate stream of its own that ends on a byte (a sync flush),
// with the 32 KB before it as its dictionary, so the chunks joined are one
// stream that packs nearly as well as a single pass.
constexpr std::size_t chunkBytes = 1024 * 1024;
constexpr std::size_t windowBytes = 32 * 1024;
// A last block, empty, that ends the joined stream (fixed codes: BFINAL,
// type 01, end of block).
constexpr unsigned char lastBlock[] = {0x03, 0x00};

// minizip 1.1's zipOpenNewFileInZip4_64 (unzip.h / zip.h of libminizip1),
// the entry point libxlsxwriter 1.1.4 opens every package entry with; see
// fastzip.h for why it is taken over and what would break it. zipFile,
// zip_fileinfo and the extra fields are only passed on.
using OpenEntry = int (*)(void *file, const char *filename, const void *fileInfo,
                          const void *extraLocal, unsigned extraLocalSize, const void *extraGlobal,
                          unsigned extraGlobalSize, const char *comment, int method, int level,
                          int raw, int windowBits, int memLevel, int strategy, const char *password,
                          unsigned long crcForCrypting, unsigned long versionMadeBy,
                          unsigned long flagBase, int zip64);

OpenEntry libraryOpenEntry()
{
    static const auto entry =
        reinterpret_cast<OpenEntry>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    return entry;
}

// minizip 1.1's zipWriteInFileInZip, zipCloseFileInZip and
// zipCloseFileInZipRaw64 (ZPOS64_T is a 64-bit unsigned).
using WriteEntry = int (*)(void *file, const void *buffer, unsigned length);
using CloseEntry = int (*)(void *file);
using CloseRawEntry = int (*)(void *file, unsigned long long uncompressedSize, unsigned long crc);

WriteEntry libraryWrite()
{
    static const auto write = reinterpret_cast<WriteEntry>(dlsym(RTLD_NEXT, "zipWriteInFileInZip"));
    return write;
}

CloseEntry libraryClose()
{
    static const auto close = reinterpret_cast<CloseEntry>(dlsym(RTLD_NEXT, "zipCloseFileInZip"));
    return close;
}

CloseRawEntry libraryCloseRaw()
{
    static const auto close =
        reinterpret_cast<CloseRawEntry>(dlsym(RTLD_NEXT, "zipCloseFileInZipRaw64"));
    return close;
}

// An entry opened raw within a scope, packed here.
struct PackedEntry
{
    std::vector<unsigned char> pending; // data not packed yet
    std::vector<unsigned char> window;  // the last windowBytes of the data packed
    unsigned long crc = crc32(0L, Z_NULL, 0);
    unsigned long long size = 0;
    int error = zipOk;
};

// By zip file: a file has one entry open at a time.
thread_local std::map<void *, PackedEntry> t_entries;

struct Chunk
{
    std::vector<unsigned char> packed;
    unsigned long crc = 0;
    bool ok = false;
};

Chunk packChunk(const unsigned char *data, std::size_t size, const unsigned char *window,
                std::size_t windowSize)
{
    Chunk chunk;
    chunk.crc = crc32(crc32(0L, Z_NULL, 0), data, uInt(size));
    z_stream stream{};
    if (deflateInit2(&stream, fastestLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return chunk;
    if (windowSize > 0 && deflateSetDictionary(&stream, window, uInt(windowSize)) != Z_OK) {
        deflateEnd(&stream);
        return chunk;
    }
    chunk.packed.resize(deflateBound(&stream, uLong(size)) + 64);
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = uInt(size);
    stream.next_out = chunk.packed.data();
    stream.avail_out = uInt(chunk.packed.size());
    for (;;) {
        const int result = deflate(&stream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        if (stream.avail_in == 0 && stream.avail_out > 0) {
            chunk.ok = true;
            break;
        }
        const std::size_t used = chunk.packed.size() - stream.avail_out;
        chunk.packed.resize(chunk.packed.size() * 2);
        stream.next_out = chunk.packed.data() + used;
        stream.avail_out = uInt(chunk.packed.size() - used);
    }
    chunk.packed.resize(chunk.packed.size() - stream.avail_out);
    deflateEnd(&stream);
    return chunk;
}

// Packs the entry's pending data, two chunks at a time: all of it, or while
// two whole chunks wait.
void packPending(void *file, PackedEntry &entry, bool all)
{
    while (entry.error == zipOk &&
           (all ? !entry.pending.empty() : entry.pending.size() >= 2 * chunkBytes)) {
        const unsigned char *data = entry.pending.data();
        const std::size_t first = std::min(chunkBytes, entry.pending.size());
        const std::size_t second = std::min(chunkBytes, entry.pending.size() - first);
        const std::size_t secondWindow = std::min(windowBytes, first);
        Chunk later;
        std::thread helper;
        if (second > 0) {
            try {
                helper = std::thread([&] {
                    later =
                        packChunk(data + first, second, data + first - secondWindow, secondWindow);
                });
            } catch (...) {
                later = packChunk(data + first, second, data + first - secondWindow, secondWindow);
            }
        }
        const Chunk earlier = packChunk(data, first, entry.window.data(), entry.window.size());
        if (helper.joinable())
            helper.join();
        if (!earlier.ok || (second > 0 && !later.ok)) {
            entry.error = zipInternalError;
            return;
        }
        const Chunk *const chunks[] = {&earlier, &later};
        for (const Chunk *chunk : chunks) {
            if (chunk->packed.empty())
                continue;
            const int written =
                libraryWrite()(file, chunk->packed.data(), unsigned(chunk->packed.size()));
            if (written != zipOk) {
                entry.error = written;
                return;
            }
        }
        entry.crc = crc32_combine(entry.crc, earlier.crc, z_off_t(first));
        if (second > 0)
            entry.crc = crc32_combine(entry.crc, later.crc, z_off_t(second));
        const std::size_t consumed = first + second;
        entry.size += consumed;
        entry.window.insert(entry.window.end(),
                            entry.pending.begin() +
                                std::ptrdiff_t(consumed - std::min(windowBytes, consumed)),
                            entry.pending.begin() + std::ptrdiff_t(consumed));
        if (entry.window.size() > windowBytes)
            entry.window.erase(entry.window.begin(),
                               entry.window.end() - std::ptrdiff_t(windowBytes));
        entry.pending.erase(entry.pending.begin(),
                            entry.pending.begin() + std::ptrdiff_t(consumed));
    }
}

} // namespace

extern "C" int zipCloseFileInZip(void *file);

extern "C" __attribute__((visibility("default"))) int
zipOpenNewFileInZip4_64(void *file, const char *filename, const void *fileInfo,
                        const void *extraLocal, unsigned extraLocalSize, const void *extraGlobal,
                        unsigned extraGlobalSize, const char *comment, int method, int level,
                        int raw, int windowBits, int memLevel, int strategy, const char *password,
                        unsigned long crcForCrypting, unsigned long versionMadeBy,
                        unsigned long flagBase, int zip64)
{
    const OpenEntry entry = libraryOpenEntry();
    if (!entry)
        return zipInternalError;
    // An entry still open is closed first, as minizip would, but packed here.
    if (t_entries.count(file) > 0)
        zipCloseFileInZip(file);
    // A stored entry (level 0) stays stored; a deflated one is packed here,
    // at the fastest level, and minizip writes what it is given (raw).
    const bool packedHere = t_scopes > 0 && level != 0 && method == Z_DEFLATED && raw == 0 &&
                            password == nullptr && libraryWrite() && libraryCloseRaw();
    if (t_scopes > 0 && level != 0)
        level = fastestLevel;
    const int opened =
        entry(file, filename, fileInfo, extraLocal, extraLocalSize, extraGlobal, extraGlobalSize,
              comment, method, level, packedHere ? 1 : raw, windowBits, memLevel, strategy,
              password, crcForCrypting, versionMadeBy, flagBase, zip64);
    if (opened == zipOk && packedHere)
        t_entries[file] = PackedEntry();
    return opened;
}

extern "C" __attribute__((visibility("default"))) int
zipWriteInFileInZip(void *file, const void *buffer, unsigned length)
{
    const auto found = t_entries.find(file);
    if (found == t_entries.end()) {
        const WriteEntry write = libraryWrite();
        return write ? write(file, buffer, length) : zipInternalError;
    }
    PackedEntry &entry = found->second;
    if (entry.error != zipOk)
        return entry.error;
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    entry.pending.insert(entry.pending.end(), bytes, bytes + length);
    packPending(file, entry, false);
    return entry.error;
}

extern "C" __attribute__((visibility("default"))) int zipCloseFileInZip(void *file)
{
    const auto found = t_entries.find(file);
    if (found == t_entries.end()) {
        const CloseEntry close = libraryClose();
        return close ? close(file) : zipInternalError;
    }
    PackedEntry entry = std::move(found->second);
    t_entries.erase(found);
    packPending(file, entry, true);
    if (entry.error == zipOk)
        entry.error = libraryWrite()(file, lastBlock, sizeof lastBlock);
    // Closed in any case, so that minizip lets go of the entry.
    const int closed = libraryCloseRaw()(file, entry.size, entry.crc);
    return entry.error != zipOk ? entry.error : closed;
}

FastZipScope::FastZipScope()
{
    ++t_scopes;
}

FastZipScope::~FastZipScope()
{
    --t_scopes;
}
