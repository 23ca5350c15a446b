// libFuzzer entry: every input is taken as an .xlsx file and run through the
// reader and the patcher.
#include "workbookprobe.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("zivede-fuzz-XXXXXX")));
    WorkbookProbe::runBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                            scratch.path());
    return 0;
}
