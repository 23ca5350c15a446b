/*
 * Wraps a WorkbookBackend with a checked, 1-based sheet lookup and the two save calls. Saving
 * keeps the backend's fileName and sourceFileName in step with where the workbook was written.
 */
#include "workbook.h"

#include "officeerror.h"
#include "workbookbackend.h"
#include "worksheet.h"

#include <QDir>
#include <QFileInfo>

Workbook::Workbook(std::unique_ptr<WorkbookBackend> backend)
    : m_backend(std::move(backend))
{
}

Workbook::~Workbook() = default;

Worksheet &Workbook::worksheets(int index)
{
    // The index must lie in 1..sheetCount(); the message names the file when the workbook has one.
    if (index < 1 || index > m_backend->sheetCount()) {
        const QString file = fileName();
        throw OfficeError(file.isEmpty() ? QStringLiteral("В книге нет листа %1").arg(index)
                                         : QStringLiteral("В книге \"%1\" нет листа %2")
                                               .arg(QDir::toNativeSeparators(file))
                                               .arg(index),
                          file);
    }
    return m_backend->sheet(index);
}

void Workbook::save()
{
    if (m_backend->fileName.isEmpty())
        throw OfficeError(QStringLiteral("Новая книга ещё не имеет имени файла"));
    m_backend->saveTo(m_backend->fileName);
    // The workbook is marked saved only after saveTo() returns, so a failed write leaves it dirty.
    m_backend->markSaved();
}

void Workbook::saveAs(const QString &filePath)
{
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    m_backend->saveTo(absolute);
    // The name changes only after a successful write. sourceFileName is filled only when empty, so
    // an opened .xls keeps pointing at itself.
    m_backend->fileName = absolute;
    if (m_backend->sourceFileName.isEmpty())
        m_backend->sourceFileName = absolute;
    m_backend->markSaved();
}

QString Workbook::fileName() const
{
    return m_backend->fileName;
}

QString Workbook::sourceFileName() const
{
    return m_backend->sourceFileName;
}

bool Workbook::isNew() const
{
    return m_backend->isNew();
}

bool Workbook::writesByRows() const
{
    return m_backend->writesByRows();
}

bool Workbook::isSaved() const
{
    return !m_backend->isDirty();
}
