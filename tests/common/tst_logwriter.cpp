/*
 * Qt Test suite for the log writer: it checks that WriteLogLine appends CRLF-terminated lines in
 * code page 1251, that EnsureFileExists leaves existing files untouched, that fromCp1251 and
 * toCp1251 agree with the C library's iconv table, and that formatLogDateTime and
 * defaultLogFileName produce the expected text. Each _data slot feeds rows to the test slot of the
 * same name, which runs once per row. Most tests work inside a fresh QTemporaryDir so their files
 * never collide. Failing writes are provoked by a Trap chosen per row and must raise IoError
 * naming both the system error text and the native path.
 */
#include "cp1251.h"
#include "logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// back the same.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Creates or truncates the file and reports true only when every byte was written.
bool writeAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The C library's own idea of a code page 1251 byte, as an independent table.
bool systemDecode(char byte, QString *text)
{
    // A fresh converter is opened for each byte; false here means the C library has no CP1251
    // table at all.
    const iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == iconv_t(-1))
        return false;
    char in[1] = {byte};
    // Eight bytes leave room for any single UTF-8 character, which takes at most four.
    char out[8] = {};
    char *inPtr = in;
    char *outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // iconv returns size_t(-1) for a byte it cannot map, and that is how holes in the code page
    // show up.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (ok)
        *text = QString::fromUtf8(out, outPtr - out);
    return ok;
}

// Each value is one way to make the write fail; failureRaisesIoError_data pairs each with the
// errno it expects.
enum class Trap { ParentIsFile, FolderInPlace, MissingFolder, ReadOnlyFile, DeviceFull };

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void appendsLines_data();
    void appendsLines();
    void ensureFileExists_data();
    void ensureFileExists();
    void writesCodePage1251_data();
    void writesCodePage1251();
    void readsCodePage1251_data();
    void readsCodePage1251();
    void codePageMatchesSystemTable_data();
    void codePageMatchesSystemTable();
    void formatsDateTime_data();
    void formatsDateTime();
    void prefixesCurrentDateTime();
    void defaultLogFileName_data();
    void defaultLogFileName();
    void emptyNameWritesBesideExecutable();
    void failureRaisesIoError_data();
    void failureRaisesIoError();
};

void TestLogWriter::appendsLines_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("expected");

    // The "no final line break before" row shows that the writer appends raw bytes and never adds
    // a separator of its own.
    QTest::newRow("missing file is created")
        << false << QByteArray() << QStringList{"first"} << QByteArray("first\r\n");
    QTest::newRow("existing entries kept")
        << true << QByteArray("old entry\r\n") << QStringList{"new"}
        << QByteArray("old entry\r\nnew\r\n");
    QTest::newRow("empty file") << true << QByteArray() << QStringList{"a"} << QByteArray("a\r\n");
    QTest::newRow("no final line break before")
        << true << QByteArray("partial") << QStringList{"next"} << QByteArray("partialnext\r\n");
    QTest::newRow("one line per call")
        << false << QByteArray() << QStringList{"a", "b", "c"} << QByteArray("a\r\nb\r\nc\r\n");
    // An embedded CR LF is written verbatim, so reading the file back shows two entries where one
    // call was made.
    QTest::newRow("CR LF inside a line splits the entry")
        << false << QByteArray() << QStringList{"one\r\ntwo", "three"}
        << QByteArray("one\r\ntwo\r\nthree\r\n");
    QTest::newRow("empty line") << false << QByteArray() << QStringList{""} << QByteArray("\r\n");
}

void TestLogWriter::appendsLines()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, initial);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath("journal.log");
    // When exists is false nothing is created, so the writer itself must create the file.
    if (exists)
        QVERIFY(writeAll(fileName, initial));

    // With false and an empty format no date prefix is written; prefixesCurrentDateTime covers the
    // prefixed case.
    for (const QString &line : lines)
        WriteLogLine(fileName, line, false, QString());

    QCOMPARE(readAll(fileName), expected);
}

void TestLogWriter::ensureFileExists_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("initial");

    QTest::newRow("missing file created empty") << false << QByteArray();
    QTest::newRow("existing file untouched") << true << QByteArray("kept\r\n");
}

void TestLogWriter::ensureFileExists()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, initial);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath("PreLoadCheck.log");
    if (exists)
        QVERIFY(writeAll(fileName, initial));

    EnsureFileExists(fileName);

    // This check must come first, because readAll also returns an empty array for a file that is
    // missing.
    QVERIFY(QFileInfo(fileName).isFile());
    QCOMPARE(readAll(fileName), initial);
}

void TestLogWriter::writesCodePage1251_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Russian letters") << QString::fromUtf8("АБВЮЯ абвюя")
                                     << QByteArray("\xC0\xC1\xC2\xDE\xDF \xE0\xE1\xE2\xFE\xFF");
    QTest::newRow("Ё, ё, № and typography")
        << QString::fromUtf8("Ёё №5 «Оптима» — …")
        << QByteArray("\xA8\xB8 \xB9"
                      "5 \xAB\xCE\xEF\xF2\xE8\xEC\xE0\xBB \x97 \x85");
    QTest::newRow("Ukrainian and Belarusian letters")
        << QString::fromUtf8("ЇїІіЎўҐґЄє")
        << QByteArray("\xAF\xBF\xB2\xB3\xA1\xA2\xA5\xB4\xAA\xBA");
    QTest::newRow("characters the code page lacks")
        << QString::fromUtf8("ä日x") << QByteArray("??x");
    // U+1F600 takes two UTF-16 units yet yields a single '?'.
    QTest::newRow("a character outside the basic plane is one mark")
        << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("ASCII unchanged") << QString("PC-01 #5 (ok)") << QByteArray("PC-01 #5 (ok)");
    // Lone surrogates, whether high or low, each become one '?'.
    QTest::newRow("a broken surrogate pair is one mark")
        << (QString("a") + QChar(0xD800) + QString("b") + QChar(0xDC00)) << QByteArray("a?b?");
    // U+FFFD has no byte in the code page either, so decoding a hole and encoding it again never
    // gives the original byte back; codePageMatchesSystemTable relies on this.
    QTest::newRow("the replacement character is a mark")
        << (QString::fromUtf8("Я") + QChar(0xFFFD) + QString::fromUtf8("я"))
        << QByteArray("\xDF?\xFF");
}

void TestLogWriter::readsCodePage1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("letters, Ё and №") << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2 \xA8\xB8 \xB9"
                                                    "5")
                                      << QString::fromUtf8("Иванов Ёё №5");
    // 0x98 has no character in this code page, and reading it yields U+FFFD.
    QTest::newRow("the hole between letters")
        << QByteArray("\xC0\x98\xC1\x98") << QString::fromUtf8("А\uFFFDБ\uFFFD");
    // The explicit length of 3 keeps the zero byte; a plain literal would stop at it. The zero
    // must decode to QChar(0) and not end the text.
    QTest::newRow("a zero byte") << QByteArray("a\0b", 3)
                                 << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b");
}

void TestLogWriter::readsCodePage1251()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(fromCp1251(bytes), text);
}

void TestLogWriter::writesCodePage1251()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath("ImportedGoodLog.log");
    WriteLogLine(fileName, line, false, QString());

    // Every written line ends with CR LF after its encoded bytes.
    QCOMPARE(readAll(fileName), bytes + "\r\n");
}

void TestLogWriter::codePageMatchesSystemTable_data()
{
    QTest::addColumn<int>("byte");
    // One row per byte value from 0x00 to 0xFF, named by its hex value.
    for (int byte = 0x00; byte <= 0xFF; ++byte)
        QTest::addRow("0x%02X", byte) << byte;
}

void TestLogWriter::codePageMatchesSystemTable()
{
    QFETCH(int, byte);
    const QByteArray single(1, char(byte));

    // The program converts with the same library: without it no log is written.
    const iconv_t probe = iconv_open("UTF-8", "CP1251");
    QVERIFY2(probe != iconv_t(-1), "The C library has no CP1251 converter here.");
    iconv_close(probe);

    QString systemText;
    // A byte iconv rejects counts as a hole, not as a failure of the test.
    if (!systemDecode(char(byte), &systemText)) {
        // A hole in the code page: no character may be written as that byte.
        QVERIFY(toCp1251(fromCp1251(single)) != single);
        return;
    }
    // Mapped bytes must agree with iconv in both directions.
    QCOMPARE(fromCp1251(single), systemText);
    QCOMPARE(toCp1251(systemText), single);
}

void TestLogWriter::formatsDateTime_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // Single-digit parts show the zero padding, for example 1:17 on 8 December printed as
    // "08.12.2026, 01:17:32. ".
    const QDateTime night(QDate(2026, 12, 8), QTime(1, 17, 32));
    const QDateTime evening(QDate(2013, 4, 20), QTime(23, 5, 9));

    QTest::newRow("journal prefix")
        << night << QString::fromUtf16(LogDateTimeFormat) << QString("08.12.2026, 01:17:32. ");
    // A value of 23 shows the clock runs to 24 hours, and "nn" is the minute field.
    QTest::newRow("hours run to 23") << evening << QString("hh:nn:ss") << QString("23:05:09");
    QTest::newRow("fields run together")
        << evening << QString("yyyymmddhhnnss") << QString("20130420230509");
    // Only "dd", "mm", "yyyy", "hh", "nn" and "ss" are fields, so "mmm" becomes month 04 followed
    // by a literal m, and "yyy" stays as it is.
    QTest::newRow("other characters copied")
        << evening << QString("d m y h n s, mmm, yyy [№]") << QString("d m y h n s, 04m, yyy [№]");
    // Upper-case letters are not field codes and are copied unchanged.
    QTest::newRow("capitals are text") << evening << QString("DD.MM.YYYY") << QString("DD.MM.YYYY");
    QTest::newRow("empty pattern") << evening << QString() << QString();
}

void TestLogWriter::formatsDateTime()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, format);
    QFETCH(QString, expected);

    QCOMPARE(formatLogDateTime(dateTime, format), expected);
}

void TestLogWriter::prefixesCurrentDateTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath("DeniedByErrorLog.log");
    const QString format = QString::fromUtf16(LogDateTimeFormat);

    // Bracketing the call with two clock readings bounds the time the prefix can show.
    const QDateTime before = QDateTime::currentDateTime();
    WriteLogLine(fileName, QString::fromUtf8("Строка 12"), true, format);
    const QDateTime after = QDateTime::currentDateTime();

    // The call may cross a second boundary: any second it spanned will do.
    const QByteArray written = readAll(fileName);
    const QTime start = before.time();
    QStringList allowed;
    // The start is cut to whole seconds because the format drops milliseconds; addSecs also
    // carries across midnight.
    for (QDateTime t(before.date(), QTime(start.hour(), start.minute(), start.second()));
         t <= after; t = t.addSecs(1))
        allowed << formatLogDateTime(t, format);
    bool found = false;
    for (const QString &prefix : allowed)
        found = found || written == toCp1251(prefix + QString::fromUtf8("Строка 12")) + "\r\n";
    QVERIFY2(found, written.constData());
}

void TestLogWriter::defaultLogFileName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    // Only the suffix after the last dot of the file name is replaced, and dots in folder names
    // are ignored.
    QTest::newRow("no extension") << QString("/opt/zivede/zivede")
                                  << QString("/opt/zivede/zivede.log");
    QTest::newRow("extension replaced")
        << QString("C:/Invent/zivede.exe") << QString("C:/Invent/zivede.log");
    QTest::newRow("only the last extension")
        << QString("/opt/x/tool.v2.bin") << QString("/opt/x/tool.v2.log");
    QTest::newRow("dot in a folder name")
        << QString("/opt/app.d/zivede") << QString("/opt/app.d/zivede.log");
}

void TestLogWriter::defaultLogFileName()
{
    QFETCH(QString, executable);
    QFETCH(QString, expected);

    // The scope operator is needed because this slot's name hides the free function.
    QCOMPARE(::defaultLogFileName(executable), expected);
}

void TestLogWriter::emptyNameWritesBesideExecutable()
{
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // The expected path keeps everything before the last dot, as completeBaseName does, and
    // appends ".log".
    const QString expected =
        executable.absolutePath() + '/' + executable.completeBaseName() + ".log";
    QFile log(expected);
    // A real log may already sit beside the test binary, so its size is noted to restore it
    // afterwards.
    const bool existed = log.exists();
    const qint64 oldSize = existed ? log.size() : 0;
    // The process id makes the marker unique to this run.
    const QByteArray marker = "entry " + QByteArray::number(QCoreApplication::applicationPid());

    // An empty file name makes the writer choose the file beside the executable.
    WriteLogLine(QString(), QString::fromLatin1(marker), false, QString());

    // Only the bytes appended by this call are compared.
    const QByteArray written = readAll(expected).mid(oldSize);
    // The file is restored before the comparison, so a failing QCOMPARE cannot leave it altered.
    if (existed)
        log.resize(oldSize);
    else
        log.remove();
    QCOMPARE(written, marker + "\r\n");
}

void TestLogWriter::failureRaisesIoError_data()
{
    QTest::addColumn<Trap>("trap");
    QTest::addColumn<int>("error");

    QTest::newRow("folder part is a file") << Trap::ParentIsFile << ENOTDIR;
    QTest::newRow("folder in place of the file") << Trap::FolderInPlace << EISDIR;
    QTest::newRow("missing folder") << Trap::MissingFolder << ENOENT;
    QTest::newRow("read-only file") << Trap::ReadOnlyFile << EACCES;
    QTest::newRow("device full") << Trap::DeviceFull << ENOSPC;
}

void TestLogWriter::failureRaisesIoError()
{
    QFETCH(Trap, trap);
    QFETCH(int, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString fileName = dir.filePath("journal.log");
    QByteArray before;
    switch (trap) {
    case Trap::ParentIsFile:
        // "plain" is a regular file, so a path through it fails with ENOTDIR.
        QVERIFY(writeAll(dir.filePath("plain"), "x"));
        fileName = dir.filePath("plain/journal.log");
        break;
    case Trap::FolderInPlace:
        // A directory named like the log makes opening it fail with EISDIR.
        QVERIFY(QDir(dir.path()).mkdir("journal.log"));
        break;
    case Trap::MissingFolder:
        fileName = dir.filePath("missing/journal.log");
        break;
    case Trap::ReadOnlyFile:
        before = "entry\r\n";
        QVERIFY(writeAll(fileName, before));
        // Clearing every write bit makes the open fail with EACCES for a normal user.
        QVERIFY(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::ReadGroup));
        break;
    case Trap::DeviceFull:
        // /dev/full rejects every write with ENOSPC; the row is skipped where it does not exist.
        fileName = "/dev/full";
        if (!QFileInfo::exists(fileName))
            QSKIP("No /dev/full here.");
        break;
    }

    // IoError's text must contain this local-8-bit system message for the expected errno.
    const QString systemText = QString::fromLocal8Bit(std::strerror(error));
    if (trap == Trap::ReadOnlyFile && geteuid() == 0) {
        // Permissions do not stop root: the write is tried by an unprivileged
        // child process, which reports by its exit code.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ExeGroup |
                                                      QFile::ExeOther));
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child drops to group and user 65534; if it cannot, exit code 3 reports it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            // _exit skips atexit handlers and stdio flushing, so the child does not run the test
            // framework's teardown.
            try {
                WriteLogLine(fileName, "line", true, QString::fromUtf16(LogDateTimeFormat));
                _exit(1);
            } catch (const IoError &e) {
                _exit(e.text().contains(systemText) &&
                              e.text().contains(QDir::toNativeSeparators(fileName))
                          ? 0
                          : 2);
            }
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // 1: written, 2: wrong message, 3: no such user
        // Even a failed attempt must leave the existing entry intact.
        QCOMPARE(readAll(fileName), before);
        return;
    }
    try {
        WriteLogLine(fileName, "line", true, QString::fromUtf16(LogDateTimeFormat));
        // This line is reached only when no exception was thrown.
        QFAIL("No IoError was raised.");
    } catch (const IoError &e) {
        QVERIFY2(e.text().contains(systemText), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(fileName)), qPrintable(e.text()));
    }
    // A refused write must not touch the read-only file's contents.
    if (trap == Trap::ReadOnlyFile)
        QCOMPARE(readAll(fileName), before);
}

// QTEST_GUILESS_MAIN provides the QCoreApplication that applicationFilePath and applicationPid
// need, and the moc include is required because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
