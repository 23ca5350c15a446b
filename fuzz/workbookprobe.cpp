#include "workbookprobe.h"

#include "officeerror.h"
#include "spreadsheetapplication.h"
#include "workbook.h"
#include "worksheet.h"

#include <QDir>
#include <QFile>

namespace WorkbookProbe {

QString run(const QString &filePath, const QString &scratchFolder)
{
    SpreadsheetApplication application;
    application.setDisplayAlerts(false);
    try {
        Workbook &workbook = application.workbooks().open(filePath, false);
        Worksheet &sheet = workbook.worksheets(1);
        for (int row = 1; row <= 40; ++row) {
            for (int column = 1; column <= 14; ++column)
                sheet.cellText(row, column);
        }
        sheet.setCells(2, 12, QStringLiteral("good"));
        sheet.setCells(3, 12, QString());
        const QString copy = QDir(scratchFolder).filePath(QStringLiteral("probe-saved.xlsx"));
        workbook.saveAs(copy);
        application.workbooks().close();
        Workbook &again = application.workbooks().open(copy, false);
        if (again.worksheets(1).cellText(2, 12) != QLatin1String("good"))
            return QStringLiteral("the mark did not survive saving");
        application.quit();
        return QStringLiteral("ok");
    } catch (const OfficeError &error) {
        application.quit();
        return error.message();
    }
}

QString runBytes(const QByteArray &bytes, const QString &scratchFolder)
{
    const QString path = QDir(scratchFolder).filePath(QStringLiteral("probe-input.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1").arg(path);
    file.write(bytes);
    file.close();
    return run(path, scratchFolder);
}

} // namespace WorkbookProbe
