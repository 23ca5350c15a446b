/*
 * Builds small spreadsheet files for tests from rows of cell texts and turns them into .xlsx or
 * .xls with LibreOffice. flatSheet writes each book as one flat OpenDocument XML text, using
 * cellXml for each cell. makeFixtureWorkbooks saves those texts as .fods files in a temporary
 * folder and runs soffice once per target format to write the results into the given folder. It
 * then checks that every named file exists and returns an error text, empty when all went well.
 */
#include "fixtureworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QString escaped(const QString &text)
{
    // Escapes &, <, > and quotes so a cell's text cannot break the XML around it.
    return text.toHtmlEscaped();
}

QString cellXml(const QString &cell)
{
    // The cell's prefix picks its type: "" gives an empty cell, "n:12.5" a float cell with value
    // 12.5, "d:2013-01-01" a date cell in the "dated" style, and any other text a string cell.
    if (cell.isEmpty())
        return QStringLiteral("<table:table-cell/>");
    if (cell.startsWith(QLatin1String("n:"))) {
        return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\">"
                              "<text:p>%1</text:p></table:table-cell>")
            .arg(cell.mid(2));
    }
    if (cell.startsWith(QLatin1String("d:"))) {
        return QStringLiteral("<table:table-cell table:style-name=\"dated\" "
                              "office:value-type=\"date\" office:date-value=\"%1\">"
                              "<text:p>%1</text:p></table:table-cell>")
            .arg(cell.mid(2));
    }
    // Each space becomes <text:s/>, because OpenDocument collapses runs of plain spaces in a
    // paragraph. The replace runs after escaping so the inserted tags stay markup.
    return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                          "</table:table-cell>")
        .arg(escaped(cell).replace(QLatin1Char(' '), QLatin1String("<text:s/>")));
}

QString flatSheet(const FixtureRows &rows)
{
    // The "dated" style shows dates as day.month.year with long day, month and year; the single
    // sheet is named Лист1.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:automatic-styles>"
        "<number:date-style style:name=\"dateformat\"><number:day number:style=\"long\"/>"
        "<number:text>.</number:text><number:month number:style=\"long\"/>"
        "<number:text>.</number:text><number:year number:style=\"long\"/></number:date-style>"
        "<style:style style:name=\"dated\" style:family=\"table-cell\" "
        "style:data-style-name=\"dateformat\"/>"
        "</office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"Лист1\">");
    // One table row per list; rows may have different lengths, as nothing pads them.
    for (const QStringList &row : rows) {
        xml += QStringLiteral("<table:table-row>");
        for (const QString &cell : row)
            xml += cellXml(cell);
        xml += QStringLiteral("</table:table-row>");
    }
    xml += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document>\n");
    return xml;
}

} // namespace

QStringList fixtureHeader()
{
    // Eleven column names, in the order fixture rows give their cells.
    return {QStringLiteral("FAM"),   QStringLiteral("NAM"),  QStringLiteral("FAT"),
            QStringLiteral("TERR"),  QStringLiteral("KAB"),  QStringLiteral("DTYP"),
            QStringLiteral("MODEL"), QStringLiteral("INUM"), QStringLiteral("CPU"),
            QStringLiteral("RAM"),   QStringLiteral("HDD")};
}

QString makeFixtureWorkbooks(const QString &folder, const QList<QPair<QString, FixtureRows>> &books)
{
    // QTemporaryDir removes the folder and all sources in it when the function returns, on success
    // or error.
    QTemporaryDir work;
    if (!work.isValid())
        return QStringLiteral("no temporary folder");
    QStringList xlsxSources;
    QStringList xlsSources;
    for (const auto &[name, rows] : books) {
        // The source is named after the book's base name, so "a.xlsx" is written as a.fods and
        // soffice later writes a.xlsx from it.
        const QString base = QFileInfo(name).completeBaseName();
        const QString source = QDir(work.path()).filePath(base + QStringLiteral(".fods"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(flatSheet(rows).toUtf8());
        file.close();
        (name.endsWith(QLatin1String(".xls")) ? xlsSources : xlsxSources) << source;
    }
    // A user profile inside the temporary folder, given as a file URL as soffice expects, keeps
    // the conversion apart from any profile already in use.
    const QString profile =
        QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("profile"))).toString();
    const auto convert = [&](const QString &filter, const QStringList &sources) -> QString {
        // An empty group returns no error without starting soffice.
        if (sources.isEmpty())
            return {};
        QProcess soffice;
        // Merged channels, so an error text carries everything soffice printed on either stream.
        soffice.setProcessChannelMode(QProcess::MergedChannels);
        soffice.start(QStringLiteral("soffice"),
                      QStringList{QStringLiteral("-env:UserInstallation=") + profile,
                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                  filter, QStringLiteral("--outdir"), folder} +
                          sources);
        if (!soffice.waitForFinished(180000) || soffice.exitCode() != 0)
            return QStringLiteral("soffice: ") + QString::fromLocal8Bit(soffice.readAll());
        return {};
    };
    // The .xls conversion runs only if the .xlsx one succeeded, so the first error is the one
    // returned.
    QString error = convert(QStringLiteral("xlsx:Calc MS Excel 2007 XML"), xlsxSources);
    if (error.isEmpty())
        error = convert(QStringLiteral("xls:MS Excel 97"), xlsSources);
    for (const auto &[name, rows] : books) {
        Q_UNUSED(rows);
        // A zero exit code alone is not taken as success; each named file must be present in
        // folder.
        if (error.isEmpty() && !QFileInfo::exists(QDir(folder).filePath(name)))
            error = QStringLiteral("LibreOffice did not write ") + name;
    }
    return error;
}
