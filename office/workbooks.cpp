/*
 * Owns the open workbooks as unique_ptrs in the order they were added or opened, and builds each
 * with the backend its origin needs: NewWorkbook, StreamedWorkbook or OpenedWorkbook. open() turns
 * an .xls into an .xlsx copy through the application's XlsConverter, works on the copy and records
 * the .xls as the source. close() checks the application's displayAlerts() before dropping
 * everything.
 */
#include "workbooks.h"

#include "newworkbook.h"
#include "officeconstants.h"
#include "officeerror.h"
#include "openedworkbook.h"
#include "spreadsheetapplication.h"
#include "streamedworkbook.h"
#include "workbook.h"

#include <QDir>
#include <QFileInfo>

Workbooks::Workbooks(SpreadsheetApplication &application)
    : m_application(application)
{
}

Workbooks::~Workbooks() = default;

Workbook &Workbooks::add(int templ)
{
    // Any template other than Office::WorkbookWithOneSheet is refused before anything is created.
    if (templ != Office::WorkbookWithOneSheet)
        throw OfficeError(QStringLiteral("Неподдерживаемый шаблон книги: %1").arg(templ));
    m_workbooks.push_back(std::make_unique<Workbook>(std::make_unique<NewWorkbook>()));
    return *m_workbooks.back();
}

Workbook &Workbooks::addStreamed(const QString &filePath)
{
    // If the StreamedWorkbook constructor throws, nothing is pushed and the list is unchanged.
    m_workbooks.push_back(std::make_unique<Workbook>(std::make_unique<StreamedWorkbook>(filePath)));
    return *m_workbooks.back();
}

Workbook &Workbooks::open(const QString &filePath, bool updateLinks, ExistingCopy existingCopy)
{
    Q_UNUSED(updateLinks) // links to other workbooks are never followed
    const QFileInfo info(filePath);
    const QString path = info.absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    if (!info.exists())
        throw OfficeError(QStringLiteral("Файл \"%1\" не найден").arg(shown), path);
    if (info.isDir())
        throw OfficeError(QStringLiteral("\"%1\" — папка, а не книга").arg(shown), path);

    QString workingPath = path;
    // The extension check ignores case, so "A.XLS" is converted too.
    if (info.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        workingPath = convertedCopyPath(path);
        // With Refuse, an existing copy stops the open before the converter writes anything; with
        // Replace, the conversion runs over the copy.
        if (QFileInfo::exists(workingPath) && existingCopy == ExistingCopy::Refuse)
            throw OfficeError(QStringLiteral("Файл \"%1\" уже существует: книга \"%2\" не "
                                             "преобразована, чтобы не затереть его")
                                  .arg(QDir::toNativeSeparators(workingPath), shown),
                              workingPath);
        m_application.xlsConverter().convert(path, workingPath);
    }
    auto backend = std::make_unique<OpenedWorkbook>(workingPath);
    // sourceFileName records the path the caller gave, which for an .xls differs from the copy
    // being worked on.
    backend->sourceFileName = path;
    m_workbooks.push_back(std::make_unique<Workbook>(std::move(backend)));
    return *m_workbooks.back();
}

void Workbooks::close()
{
    if (m_application.displayAlerts()) {
        // Every workbook is checked before any is removed, so the first unsaved one throws and all
        // of them stay open.
        for (const auto &workbook : m_workbooks) {
            if (!workbook->isSaved()) {
                const QString file = workbook->fileName();
                throw OfficeError(
                    file.isEmpty()
                        ? QStringLiteral("Книга не сохранена; закрыть её без вопроса можно "
                                         "только с отключёнными предупреждениями")
                        : QStringLiteral("Книга \"%1\" не сохранена; закрыть её без вопроса "
                                         "можно только с отключёнными предупреждениями")
                              .arg(QDir::toNativeSeparators(file)),
                    file);
            }
        }
    }
    m_workbooks.clear();
}

Workbook &Workbooks::item(int index)
{
    if (index < 1 || index > count())
        throw OfficeError(QStringLiteral("Нет открытой книги с номером %1").arg(index));
    return *m_workbooks[std::size_t(index - 1)];
}

QString Workbooks::convertedCopyPath(const QString &xlsPath)
{
    const QFileInfo info(xlsPath);
    // completeBaseName keeps inner dots: "a.b.xls" becomes "a.b.xlsx" in the same folder.
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".xlsx"));
}

Workbook *Workbooks::last() const
{
    // Returns nullptr when no workbook is open, which activeWorkbook() turns into an OfficeError.
    return m_workbooks.empty() ? nullptr : m_workbooks.back().get();
}
