/*
 * Wraps one in-memory sheet in a Worksheet and saves it by writing the whole sheet to a temporary
 * file that then takes the target's place.
 */
#include "newworkbook.h"

#include "newsheet.h"
#include "savefile.h"
#include "worksheet.h"
#include "xlsxexport.h"

NewWorkbook::NewWorkbook()
{
    auto sheet = std::make_unique<NewSheet>();
    // Taken before the move: m_worksheet owns the sheet, and this pointer lives as long as it
    // does.
    m_sheet = sheet.get();
    m_worksheet = std::make_unique<Worksheet>(std::move(sheet));
}

NewWorkbook::~NewWorkbook() = default;

Worksheet &NewWorkbook::sheet(int index)
{
    Q_UNUSED(index)
    return *m_worksheet;
}

void NewWorkbook::saveTo(const QString &filePath)
{
    SaveFile::writeAtomically(filePath, [&](const QString &temporaryPath) {
        XlsxExport::write(*m_sheet, temporaryPath, filePath);
    });
}

bool NewWorkbook::isDirty() const
{
    return m_sheet->isDirty();
}

void NewWorkbook::markSaved()
{
    m_sheet->markSaved();
}
