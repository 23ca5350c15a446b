/*
 * Checks a register workbook row by row and marks each data row as loadable or not. The path-based
 * run opens the file through ImportWorkbook, which either replaces or refuses an existing copy,
 * and hands off to the workbook-based run. That run compares row 1 with the expected header, then
 * reads rows from 2 down to the first empty one through readRow. It journals each defect under the
 * row's prefix and writes "good" or an empty text into the mark column. The check journal is
 * cleared only after the header is accepted, and the workbook is saved once at the end.
 */
#include "workbookcheck.h"

#include "importjournals.h"
#include "importrow.h"
#include "importworkbook.h"

#include "a1address.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

using Journal = ImportJournals::Journal;

// One row's texts, and the cells among them whose formula has no result.
struct SheetRow
{
    ImportRow row;
    // Column numbers (1-based) whose cell holds a formula with no stored result.
    QList<int> formulasWithoutValue;

    // A row whose only content is an unevaluated formula is not empty, so it is still checked and
    // reported instead of ending the scan.
    bool isEmpty() const { return row.isEmpty() && formulasWithoutValue.isEmpty(); }
};

// Reads columns 1 to ImportRow::columnCount of one sheet row into an ImportRow, noting each column
// whose formula has no stored result.
SheetRow readRow(const ImportWorkbook &workbook, int sheetRow)
{
    SheetRow read;
    QStringList texts;
    texts.reserve(ImportRow::columnCount);
    for (int column = 1; column <= ImportRow::columnCount; ++column) {
        texts << workbook.cellText(sheetRow, column);
        if (workbook.isFormulaWithoutValue(sheetRow, column))
            read.formulasWithoutValue << column;
    }
    read.row = ImportRow::fromTexts(texts);
    return read;
}

} // namespace

WorkbookCheck::WorkbookCheck(const ImportJournals &journals)
    : m_journals(journals)
{
}

CheckResult WorkbookCheck::run(const QString &filePath, bool replaceCopy)
{
    ImportWorkbook workbook(filePath, replaceCopy ? Workbooks::ExistingCopy::Replace
                                                  : Workbooks::ExistingCopy::Refuse);
    return run(workbook, QFileInfo(filePath).absoluteFilePath());
}

CheckResult WorkbookCheck::run(ImportWorkbook &workbook, const QString &displayName)
{
    CheckResult result;
    // On a header mismatch the result keeps headerAccepted false, an empty markedFile and zero
    // counts, and neither the journal nor the workbook has been touched.
    if (readRow(workbook, 1).row.texts() != ImportRow::headerTexts())
        return result;
    result.headerAccepted = true;
    result.markedFile = workbook.fileName();

    const QString shownName = QDir::toNativeSeparators(displayName);
    m_journals.clear(Journal::Check);
    m_journals.write(Journal::Check, QStringLiteral("Запущена проверка файла\r\n") + shownName);
    const QString markedName = QDir::toNativeSeparators(workbook.fileName());
    // When the marks go into a different file than the one named, the journal names both.
    if (markedName != shownName)
        m_journals.write(Journal::Check,
                         QStringLiteral("Отметки проверки записываются в копию книги\r\n") +
                             markedName);

    // Flooring at 2 keeps the progress divisor positive on a sheet with no data rows; with lastRow
    // 40, sheet row 10 reports lround(10 * 100 / 40) = 25, and rows past lastRow are clamped to
    // 100.
    const int lastRow = std::max(workbook.lastRow(), 2);
    int sheetRow = 2;
    // The scan stops at the first empty row; any data below it is neither checked nor marked.
    for (SheetRow read = readRow(workbook, sheetRow); !read.isEmpty();
         read = readRow(workbook, ++sheetRow)) {
        const ImportRow &row = read.row;
        const QString prefix = QStringLiteral("Строка №%1").arg(sheetRow);
        const auto defect = [&](const QString &text) {
            m_journals.write(Journal::Check, prefix + text);
        };
        if (row.fam.isEmpty())
            defect(QStringLiteral(" - Не заполнено поле фамилии"));
        if (row.nam.isEmpty())
            defect(QStringLiteral(" - Не заполнено поле имени"));
        if (row.terr.isEmpty())
            defect(QStringLiteral(" - Не заполнено поле территории АРМ"));
        if (row.kab.isEmpty())
            defect(QStringLiteral(" - Не заполнено поле кабинета АРМ"));
        if (row.dtyp.isEmpty())
            defect(QStringLiteral(" - Не заполнено поле типа устройства"));
        // A row needs at least one of inum, model, cpu, ram or hdd, or it is journaled as an empty
        // record for its device type.
        const bool hasDeviceData = !row.inum.isEmpty() || !row.model.isEmpty() ||
                                   !row.cpu.isEmpty() || !row.ram.isEmpty() || !row.hdd.isEmpty();
        if (!hasDeviceData)
            defect(QStringLiteral(" - Пустая запись для ") + row.dtyp);

        for (int column : read.formulasWithoutValue)
            defect(QStringLiteral(" - В ячейке %1 формула без вычисленного значения: откройте "
                                  "книгу в программе электронных таблиц и сохраните её (или "
                                  "пересчитайте её в LibreOffice), затем проверьте снова")
                       .arg(A1::cellName(sheetRow, column)));

        // A text longer than its column would fail the row's load after the
        // register is wiped.
        const QList<TooLongText> tooLong = row.tooLongTexts();
        for (const TooLongText &text : tooLong)
            defect(text.defectText());

        // Repeats every defect test above, so a row with any journaled defect is not counted and
        // not marked.
        const bool loadable = !row.fam.isEmpty() && !row.nam.isEmpty() && !row.terr.isEmpty() &&
                              !row.kab.isEmpty() && !row.dtyp.isEmpty() && hasDeviceData &&
                              read.formulasWithoutValue.isEmpty() && tooLong.isEmpty();
        if (loadable)
            ++result.goodCount;
        // Unloadable rows get an empty text, which overwrites a "good" left in the mark column by
        // an earlier check.
        workbook.setCellText(sheetRow, ImportRow::markColumn,
                             loadable ? QStringLiteral("good") : QString());
        // allCount counts every scanned data row, loadable or not.
        ++result.allCount;
        if (m_progress)
            m_progress(int(std::lround(std::min(sheetRow, lastRow) * 100.0 / lastRow)));
    }

    m_journals.write(Journal::Check, QStringLiteral("Завершена проверка файла\r\n") + shownName);
    if (m_progress)
        m_progress(100);
    workbook.save();
    return result;
}
