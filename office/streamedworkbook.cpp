/*
 * Streams one new sheet to disk: the sheet hands each block of completed rows to an XlsxWriter,
 * which writes it into a temporary file beside the target. saveTo() flushes the remaining rows,
 * finishes the package and moves it over the target. The file name is fixed at construction, and
 * m_finished turns later saves into no-ops.
 */
#include "streamedworkbook.h"

#include "newsheet.h"
#include "officeerror.h"
#include "savefile.h"
#include "worksheet.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

StreamedWorkbook::StreamedWorkbook(const QString &filePath)
{
    const QString target = QFileInfo(filePath).absoluteFilePath();
    SaveFile::checkWritable(target);
    const QFileInfo info(target);
    // The template puts the temporary file in the target's folder, named after it with a leading
    // dot. Opening creates it, and closing keeps it on disk for the writer.
    m_temporary = std::make_unique<QTemporaryFile>(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!m_temporary->open())
        throw OfficeError(QStringLiteral("Не удалось создать временный файл рядом с \"%1\": %2")
                              .arg(QDir::toNativeSeparators(target), m_temporary->errorString()),
                          target);
    m_temporary->close();
    // Set at once, so Workbook::save() works without saveAs().
    fileName = target;
    sourceFileName = target;

    auto sheet = std::make_unique<NewSheet>();
    m_sheet = sheet.get();
    m_worksheet = std::make_unique<Worksheet>(std::move(sheet));
    m_writer = std::make_unique<XlsxWriter>(*m_sheet, m_temporary->fileName(), target);
    // The sheet calls this as rows complete, so the writer gets them in order and memory keeps
    // only the rows not yet written.
    m_sheet->setRowWriter(
        [this](int firstRow, int lastRow) { m_writer->writeRows(firstRow, lastRow); });
}

// The temporary file goes with m_temporary when the workbook was not saved.
StreamedWorkbook::~StreamedWorkbook() = default;

Worksheet &StreamedWorkbook::sheet(int index)
{
    Q_UNUSED(index)
    return *m_worksheet;
}

void StreamedWorkbook::saveTo(const QString &filePath)
{
    if (m_finished)
        return;
    if (QFileInfo(filePath).absoluteFilePath() != fileName)
        throw OfficeError(
            QStringLiteral("Книга пишется по строкам в файл \"%1\" и не может быть "
                           "сохранена в \"%2\"")
                .arg(QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(filePath)),
            filePath);
    m_sheet->completeRows(m_sheet->rowCount());
    m_writer->finish();
    m_sheet->close();
    SaveFile::moveIntoPlace(m_temporary->fileName(), fileName);
    // Reached only after the move succeeded. If any earlier step throws, m_finished stays false
    // and the temporary file is still removed along with m_temporary.
    m_temporary->setAutoRemove(false);
    m_finished = true;
}
