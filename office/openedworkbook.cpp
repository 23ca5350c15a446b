/*
 * Opens an xlsx package and exposes only its first sheet, as an OpenedSheet owned by a Worksheet.
 * The constructor finds the workbook part through the package's root relationships, reads the
 * date1904 flag, and resolves the first sheet's relationship to a package entry. It also loads the
 * shared strings and which cell formats show dates, then either holds the sheet part in memory or
 * leaves it to be read from the package. Saving writes the target atomically: an unchanged sheet
 * copies the source file, while a changed one is serialized to a temporary file that replaces the
 * sheet's entry. m_sheet points into the sheet that m_worksheet owns.
 */
#include "openedworkbook.h"

#include "openedsheet.h"
#include "savefile.h"
#include "sharedstrings.h"
#include "worksheet.h"
#include "xlsxpackage.h"
#include "xmltext.h"

#include "officeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <cstring>

using XmlText::attribute;
using XmlText::child;
using XmlText::localName;

namespace {

// One relationship of a part; relationships() keys these by their Id.
struct Relationship
{
    QString type;
    QString target; // resolved to a part name
};

// "xl/worksheets/../x.xml" → "xl/x.xml", from the folder of the part that refers.
QString resolvePart(const QString &fromFolder, const QString &target)
{
    // A leading slash makes the target relative to the package root, otherwise it is joined to
    // fromFolder. For fromFolder "xl" and target "worksheets/../styles.xml", the pieces are xl,
    // worksheets, .., styles.xml, giving "xl/styles.xml".
    QString path = target;
    path.replace(u'\\', u'/');
    const bool absolute = path.startsWith(u'/');
    const QStringList pieces = (absolute ? path : fromFolder + u'/' + path).split(u'/');
    QStringList parts;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        // A ".." that would climb above the root is dropped rather than refused, so "../../a.xml"
        // from "xl" gives "a.xml".
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << piece;
    }
    return parts.join(u'/');
}

QString folderOf(const QString &part)
{
    // "xl/workbook.xml" gives "xl"; a name without a slash, including the empty name used for the
    // package root, gives an empty folder.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString fileOf(const QString &part)
{
    // With no slash, lastIndexOf returns -1, so the whole name is returned.
    return part.mid(part.lastIndexOf(u'/') + 1);
}

// A built-in number format that shows a date or a time.
bool isBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A custom format code that shows a date or a time: a date or time letter
// outside quotes, escapes and brackets (elapsed-time brackets count).
bool isDateCode(const QString &code)
{
    if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    // Only the first ;-separated section of the code is examined.
    const QString section = code.section(u';', 0, 0);
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            // An unterminated quote makes the whole code count as no date.
            if (end < 0)
                return false;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // Each of these takes the next character, which is skipped, so "\d" does not count as
            // a date letter.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            if (end < 0)
                return false;
            // "[h]:mm" is a date at the bracket; "[Red]0.00" skips the bracket and finds no date
            // letter.
            const QString inside = section.mid(i + 1, end - i - 1).toLower();
            if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar k) {
                    return k == u'h' || k == u'm' || k == u's';
                }))
                return true;
            i = end;
        } else {
            // "yyyy-mm-dd" matches at the first y; "0.00" reaches the end and gives false.
            const char16_t lower = c.toLower().unicode();
            if (lower == u'd' || lower == u'm' || lower == u'y' || lower == u'h' || lower == u's')
                return true;
        }
    }
    return false;
}

class PackageReader
{
public:
    explicit PackageReader(XlsxPackage &package)
        : m_package(package)
    {
    }

    // Parses the part, or nothing when the package has no such part.
    bool load(const QString &partName, pugi::xml_document &document)
    {
        // An empty entry means the package has no such part.
        const QString entry = m_package.findEntry(partName);
        if (entry.isEmpty())
            return false;
        const QString error = XmlText::parse(document, m_package.read(entry));
        // A part that exists but does not parse is reported through the package's fail, with the
        // entry's name.
        if (!error.isEmpty())
            m_package.fail(QStringLiteral("часть \"%1\" повреждена: %2").arg(entry, error));
        return true;
    }

    QHash<QString, Relationship> relationships(const QString &partName)
    {
        // The empty root name gives "_rels/.rels"; "xl/workbook.xml" gives
        // "xl/_rels/workbook.xml.rels".
        const QString relsPart =
            resolvePart(folderOf(partName), QStringLiteral("_rels/%1.rels").arg(fileOf(partName)));
        QHash<QString, Relationship> result;
        pugi::xml_document document;
        if (!load(relsPart, document))
            return result;
        for (pugi::xml_node node = document.document_element().first_child(); node;
             node = node.next_sibling()) {
            if (node.type() != pugi::node_element ||
                std::strcmp(localName(node), "Relationship") != 0)
                continue;
            // External targets are not parts of the package, so they are skipped.
            if (std::strcmp(node.attribute("TargetMode").value(), "External") == 0)
                continue;
            // On a duplicate Id, the later relationship replaces the earlier one.
            result.insert(
                QString::fromUtf8(node.attribute("Id").value()),
                Relationship{QString::fromUtf8(node.attribute("Type").value()),
                             resolvePart(folderOf(partName),
                                         QString::fromUtf8(node.attribute("Target").value()))});
        }
        return result;
    }

    static QString targetOfType(const QHash<QString, Relationship> &relationships,
                                const char *typeEnding)
    {
        for (const Relationship &relationship : relationships) {
            // Only the ending of the type is compared. When several relationships match, QHash
            // iteration order decides which one is returned.
            if (relationship.type.endsWith(QLatin1String(typeEnding), Qt::CaseInsensitive))
                return relationship.target;
        }
        return {};
    }

private:
    XlsxPackage &m_package;
};

// The result is indexed by each xf's position in cellXfs. A custom numFmt id overrides the
// built-in meaning of that id, and an xf without numFmtId takes id 0, which is no date.
std::vector<bool> readDateStyles(PackageReader &reader, const QString &stylesPart)
{
    std::vector<bool> dateStyles;
    pugi::xml_document document;
    if (stylesPart.isEmpty() || !reader.load(stylesPart, document))
        return dateStyles;
    const pugi::xml_node styleSheet = document.document_element();
    QHash<int, bool> customDates;
    for (pugi::xml_node format = child(child(styleSheet, "numFmts"), "numFmt"); format;
         format = format.next_sibling()) {
        if (format.type() != pugi::node_element)
            continue;
        customDates.insert(format.attribute("numFmtId").as_int(-1),
                           isDateCode(QString::fromUtf8(format.attribute("formatCode").value())));
    }
    for (pugi::xml_node xf = child(child(styleSheet, "cellXfs"), "xf"); xf;
         xf = xf.next_sibling()) {
        if (xf.type() != pugi::node_element)
            continue;
        const int id = xf.attribute("numFmtId").as_int(0);
        dateStyles.push_back(customDates.contains(id) ? customDates.value(id) : isBuiltInDate(id));
    }
    return dateStyles;
}

} // namespace

OpenedWorkbook::OpenedWorkbook(const QString &filePath)
{
    fileName = QFileInfo(filePath).absoluteFilePath();
    sourceFileName = fileName;
    auto packageHolder = std::make_shared<XlsxPackage>(fileName);
    XlsxPackage &package = *packageHolder;
    PackageReader reader(package);

    // The empty part name reads the package's root relationships; without an officeDocument
    // relationship, the usual workbook path is tried.
    QString workbookPart =
        PackageReader::targetOfType(reader.relationships(QString()), "/officeDocument");
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    pugi::xml_document workbookDocument;
    if (!reader.load(workbookPart, workbookDocument))
        package.fail(QStringLiteral("в пакете нет книги (части \"%1\")").arg(workbookPart));
    const pugi::xml_node workbook = workbookDocument.document_element();
    SheetContext context;
    const QString date1904 =
        QString::fromUtf8(child(workbook, "workbookPr").attribute("date1904").value());
    // Only "1" or "true" selects the 1904 system; an absent or other value leaves it off.
    context.date1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");

    pugi::xml_node firstSheet = child(child(workbook, "sheets"), "sheet");
    if (!firstSheet)
        package.fail(QStringLiteral("в книге нет ни одного листа"));
    const QHash<QString, Relationship> relationships = reader.relationships(workbookPart);
    // An id absent from the workbook's relationships yields an empty target and the failure below.
    const QString sheetId = QString::fromUtf8(attribute(firstSheet, "id").value());
    const QString sheetPart = relationships.value(sheetId).target;
    m_sheetEntry = sheetPart.isEmpty() ? QString() : package.findEntry(sheetPart);
    if (m_sheetEntry.isEmpty())
        package.fail(QStringLiteral("нет первого листа (связь \"%1\")").arg(sheetId));

    const QString stringsPart = PackageReader::targetOfType(relationships, "/sharedStrings");
    const QString stringsEntry = stringsPart.isEmpty() ? QString() : package.findEntry(stringsPart);
    // Without a shared strings part, sharedStrings stays null.
    if (!stringsEntry.isEmpty()) {
        auto strings = std::make_shared<SharedStrings>();
        strings->read(package, stringsEntry);
        context.sharedStrings = std::move(strings);
    }
    context.dateStyles =
        readDateStyles(reader, PackageReader::targetOfType(relationships, "/styles"));

    const QString sheetName = QString::fromUtf8(firstSheet.attribute("name").value());
    std::unique_ptr<OpenedSheet> sheet;
    // A part at or below the threshold is read whole into memory. packageHolder then dies with the
    // constructor, whereas the other branch moves it into the sheet.
    if (package.entrySize(m_sheetEntry) <= OpenedSheet::largestHeldPart()) {
        sheet = std::make_unique<OpenedSheet>(package.filePath(), sheetName,
                                              package.read(m_sheetEntry), std::move(context));
    } else {
        // Kept open: a large sheet is read from the package as it is needed.
        sheet = std::make_unique<OpenedSheet>(std::move(packageHolder), m_sheetEntry, sheetName,
                                              std::move(context));
    }
    // The raw pointer is taken before ownership moves into the Worksheet, and it stays valid as
    // long as m_worksheet lives.
    m_sheet = sheet.get();
    m_worksheet = std::make_unique<Worksheet>(std::move(sheet));
}

OpenedWorkbook::~OpenedWorkbook() = default;

Worksheet &OpenedWorkbook::sheet(int index)
{
    // Every index returns the one sheet.
    Q_UNUSED(index)
    return *m_worksheet;
}

void OpenedWorkbook::saveTo(const QString &filePath)
{
    const QString source = fileName;
    // Dirty means there are written values that have not yet been marked saved.
    const bool changed = m_sheet->isDirty();
    SaveFile::writeAtomically(filePath, [&](const QString &temporaryPath) {
        if (changed) {
            // The sheet goes through a file beside the workbook, named as its
            // save's own, so that a large sheet is not held twice in memory.
            QTemporaryFile part(temporaryPath + QStringLiteral(".XXXXXX"));
            bool written = part.open();
            m_sheet->writeSerialized([&](QByteArrayView piece) {
                // Once a write fails or is short, written stays false, and the short-circuit skips
                // writing the remaining pieces.
                written = written && part.write(piece.data(), piece.size()) == piece.size();
            });
            // Flushing puts every piece in the file before writeReplaced reads the file by name.
            // The temporary file is removed when part leaves scope, after the package is written.
            if (!written || !part.flush())
                throw OfficeError(QStringLiteral("Не удалось сохранить книгу \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(filePath), part.errorString()),
                                  filePath);
            XlsxPackage::writeReplaced(source, temporaryPath, m_sheetEntry, part.fileName());
            return;
        }
        // With nothing written, the source's bytes are copied as they are.
        SaveFile::copyContent(source, temporaryPath);
    });
}

bool OpenedWorkbook::isDirty() const
{
    return m_sheet->isDirty();
}

void OpenedWorkbook::markSaved()
{
    // Patches are kept, so a later change makes the next save write them again together with the
    // new one.
    m_sheet->markSaved();
}
