/*
 * Drives workbooks without any window: Workbooks holds the open books, and showing the last one
 * means saving it to disk and handing the file to a FileLauncher. setVisible(true) picks saveAs
 * into a fresh report path or save in place, then opens the file only if the launcher knows a
 * program. Report paths come from reportsFolder(), which falls back to the documents folder or
 * home, plus a time stamp and a counter.
 */
#include "spreadsheetapplication.h"

#include "officeerror.h"
#include "workbook.h"
#include "worksheet.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A file name made of the first sheet's name and the time, with a counter
// when a report of the same second already lies there.
QString uniqueReportPath(const QString &folder, const QString &sheetName)
{
    QString base = sheetName;
    // Path separators and wildcard characters, and control characters below 32, become
    // underscores, so a sheet named "a/b" gives "a_b".
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : base) {
        if (unsafe.contains(c) || c.unicode() < 32)
            c = u'_';
    }
    base += QDateTime::currentDateTime().toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    // The counter starts at 2: when "<base>.xlsx" exists, "<base> (2).xlsx" is tried, then "(3)",
    // until a free name turns up.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(n));
    return path;
}

} // namespace

// Workbooks keeps a reference back to this object for displayAlerts() and xlsConverter(); until
// setFileLauncher() is called, the desktop launcher is used.
SpreadsheetApplication::SpreadsheetApplication()
    : m_workbooks(*this)
    , m_launcher(std::make_unique<XdgFileLauncher>())
{
}

SpreadsheetApplication::~SpreadsheetApplication() = default;

Workbook &SpreadsheetApplication::activeWorkbook()
{
    Workbook *workbook = m_workbooks.last();
    if (!workbook)
        throw OfficeError(QStringLiteral("Нет открытой книги"));
    return *workbook;
}

ShownWorkbook SpreadsheetApplication::setVisible(bool visible)
{
    m_visible = visible;
    if (!visible)
        return {};
    Workbook &workbook = activeWorkbook();
    // A new workbook has no file name yet and is named after its first sheet; a streamed workbook
    // has its name from the start, so it takes the save branch.
    if (workbook.fileName().isEmpty()) {
        workbook.saveAs(newReportPath(workbook.worksheets(1).name()));
    } else if (!workbook.isSaved()) {
        workbook.save();
    }
    ShownWorkbook shown;
    shown.filePath = workbook.fileName();
    shown.hasHandler = m_launcher->hasHandler(shown.filePath);
    // Short-circuit: open() is called only when hasHandler() reported a program.
    shown.opened = shown.hasHandler && m_launcher->open(shown.filePath);
    return shown;
}

QString SpreadsheetApplication::newReportPath(const QString &sheetName)
{
    const QString folder = reportsFolder();
    // mkpath also succeeds when the folder already exists, so only a failure to create it throws.
    if (!QDir().mkpath(folder))
        throw OfficeError(QStringLiteral("Не удалось создать папку отчётов \"%1\"")
                              .arg(QDir::toNativeSeparators(folder)),
                          folder);
    return uniqueReportPath(folder, sheetName);
}

QString SpreadsheetApplication::reportsFolder() const
{
    return m_reportsFolder.isEmpty() ? defaultReportsFolder() : m_reportsFolder;
}

QString SpreadsheetApplication::defaultReportsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("zivede"));
}

void SpreadsheetApplication::quit()
{
    // If close() throws (alerts on and an unsaved workbook), m_visible keeps its value.
    m_workbooks.close();
    m_visible = false;
}

void SpreadsheetApplication::setFileLauncher(std::unique_ptr<FileLauncher> launcher)
{
    m_launcher = launcher ? std::move(launcher) : std::make_unique<XdgFileLauncher>();
}
