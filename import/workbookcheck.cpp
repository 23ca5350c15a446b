#include "workbookcheck.h"

#include "importjournals.h"
#include "importrow.h"
#include "importworkbook.h"

#include <QDir>

namespace {

using Journal = ImportJournals::Journal;

ImportRow readRow(const ImportWorkbook &workbook, int sheetRow)
{
    QStringList texts;
    texts.reserve(ImportRow::columnCount);
    for (int column = 1; column <= ImportRow::columnCount; ++column)
        texts << workbook.cellText(sheetRow, column);
    return ImportRow::fromTexts(texts);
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
    return run(workbook, filePath);
}

CheckResult WorkbookCheck::run(ImportWorkbook &workbook, const QString &displayName)
{
    CheckResult result;
    if (readRow(workbook, 1).texts() != ImportRow::headerTexts())
        return result;
    result.headerAccepted = true;
    result.markedFile = workbook.fileName();

    const QString shownName = QDir::toNativeSeparators(displayName);
    m_journals.clear(Journal::Check);
    m_journals.write(Journal::Check, QStringLiteral("Запущена проверка файла\r\n") + shownName);

    int sheetRow = 2;
    for (ImportRow row = readRow(workbook, sheetRow); !row.isEmpty();
         row = readRow(workbook, ++sheetRow)) {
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
        const bool hasDeviceData = !row.inum.isEmpty() || !row.model.isEmpty() ||
                                   !row.cpu.isEmpty() || !row.ram.isEmpty() || !row.hdd.isEmpty();
        if (!hasDeviceData)
            defect(QStringLiteral(" - Пустая запись для ") + row.dtyp);

        // A text longer than its column would fail the row's load after the
        // register is wiped.
        const QList<TooLongText> tooLong = row.tooLongTexts();
        for (const TooLongText &text : tooLong)
            defect(text.defectText());

        const bool loadable = !row.fam.isEmpty() && !row.nam.isEmpty() && !row.terr.isEmpty() &&
                              !row.kab.isEmpty() && !row.dtyp.isEmpty() && hasDeviceData &&
                              tooLong.isEmpty();
        if (loadable)
            ++result.goodCount;
        workbook.setCellText(sheetRow, ImportRow::markColumn,
                             loadable ? QStringLiteral("good") : QString());
        ++result.allCount;
    }

    m_journals.write(Journal::Check, QStringLiteral("Завершена проверка файла\r\n") + shownName);
    workbook.save();
    return result;
}
