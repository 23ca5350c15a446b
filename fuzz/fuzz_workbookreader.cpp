// libFuzzer entry: every input is taken as an .xlsx file and run through the
// reader and the patcher.
#include "workbookprobe.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("zivede-fuzz-XXXXXX")));
    const QString result = WorkbookProbe::runBytes(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), scratch.path());
    // A sheet read from its file must read as one held in memory: a
    // difference is a fault, kept as a crash is.
    if (result.startsWith(QLatin1String("held and streamed sheets differ")))
        std::abort();
    return 0;
}
