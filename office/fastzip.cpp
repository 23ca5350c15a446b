#include "fastzip.h"

#include <dlfcn.h>

namespace {

constexpr int fastestLevel = 1;
constexpr int zipInternalError = -104; // minizip's ZIP_INTERNALERROR

thread_local int t_scopes = 0;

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

} // namespace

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
    // A stored entry (level 0) stays stored.
    if (t_scopes > 0 && level != 0)
        level = fastestLevel;
    return entry(file, filename, fileInfo, extraLocal, extraLocalSize, extraGlobal, extraGlobalSize,
                 comment, method, level, raw, windowBits, memLevel, strategy, password,
                 crcForCrypting, versionMadeBy, flagBase, zip64);
}

FastZipScope::FastZipScope()
{
    ++t_scopes;
}

FastZipScope::~FastZipScope()
{
    --t_scopes;
}
