#pragma once

// libxlsxwriter packs a workbook through minizip at zlib's default level and
// has no setting for it. A sheet's XML is so repetitive that the fastest
// level packs it nearly as well in about a third of the time: a report of
// 100 000 rows is packed in 0.3 s instead of 0.8 s, into 6.1 MB instead of
// 4.9 MB. While a FastZipScope lives on a thread, every zip entry that thread
// opens through minizip is packed at the fastest level; elsewhere the
// caller's level stands. Within the scope the entries are packed here, on two
// threads: a megabyte chunk at a time, two chunks at once, each a deflate
// stream with the 32 KB before it as its dictionary, ending on a byte, so
// that the chunks joined are one stream; minizip writes them as given (a raw
// entry) and is told the size and checksum at the close. A report's sheet
// (300 MB of XML for 400 000 rows) waits for its packing about 60% of the
// time a single pass takes.
//
// Why an entry point is taken over: libxlsxwriter (1.1.4, Debian 12) packs
// through the shared libminizip.so.1 and passes zlib's default level to
// zipOpenNewFileInZip4_64 itself, with no option to change it. This program
// exports functions of those names (zipOpenNewFileInZip4_64,
// zipWriteInFileInZip, zipCloseFileInZip: fastzip.cpp, the link options in
// office/CMakeLists.txt), so the dynamic linker binds the library's calls to
// them; inside a scope they pack the entry and hand it to minizip's own
// through dlsym(RTLD_NEXT), elsewhere they call minizip's own unchanged.
//
// What breaks it, all in a libxlsxwriter upgrade: a library built with its
// bundled minizip (static, so its calls never reach this program), a change
// to another minizip entry point, or minizip 2 / minizip-ng with other
// names and arguments. None of these fails a build or a workbook: packing
// silently goes back to the library's own level. tst_fastzip fails then,
// since it checks the level the entries are packed at; a changed signature
// of zipOpenNewFileInZip4_64 itself would be a crash, which is why the
// upgrade must be checked against minizip 1.1's declarations in fastzip.cpp. Should the
// library gain a setting for the level, this goes.
class FastZipScope
{
public:
    FastZipScope();
    ~FastZipScope();
    FastZipScope(const FastZipScope &) = delete;
    FastZipScope &operator=(const FastZipScope &) = delete;
};
