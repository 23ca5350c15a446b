/*
 * Reads the report command's arguments into ReportOptions. read takes the report number, then the
 * options in a fixed order, and stops at the first problem. When everything parses, it finishes
 * with check for rules that span options. Each helper sets fields and returns a message, and an
 * empty message means the value was taken.
 */
#include "reportoptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace {

// The value that stands for "everything" in both --depts and --models.
const QString all = QStringLiteral("all");

// Takes a comma list of department ids, for example "3, 7" gives 3 and 7 (items are trimmed), or
// "all". Any earlier list is cleared first. A non-numeric item returns a message naming it.
QString readDepartments(const QString &value, ReportOptions &options)
{
    options.allDepartments = value == all;
    options.departments.clear();
    if (options.allDepartments)
        return {};
    for (const QString &item : value.split(QLatin1Char(','))) {
        bool ok = false;
        options.departments << item.trimmed().toLongLong(&ok);
        if (!ok)
            return QStringLiteral("--depts: \"%1\" не номер подразделения").arg(item);
    }
    return {};
}

QString readTypes(const QString &value, ReportOptions &options)
{
    // All four types are cleared first, so only the listed ones end up set: "sb,ups" sets system
    // units and UPS units only.
    options.systemUnits = options.monitors = options.printers = options.upsUnits = false;
    // '' ticks no type, as the window allows.
    if (value.trimmed().isEmpty())
        return {};
    for (const QString &item : value.split(QLatin1Char(','))) {
        const QString type = item.trimmed();
        if (type == QLatin1String("sb"))
            options.systemUnits = true;
        else if (type == QLatin1String("mon"))
            options.monitors = true;
        else if (type == QLatin1String("prt"))
            options.printers = true;
        else if (type == QLatin1String("ups"))
            options.upsUnits = true;
        else
            return QStringLiteral("--types: \"%1\" не тип устройства (sb, mon, prt, ups)")
                .arg(item);
    }
    return {};
}

} // namespace

QString ReportOptions::read(const QCommandLineParser &parser, QStringList &positional)
{
    bool ok = false;
    // A missing positional argument leaves ok false, so it is refused like "x" or "5". Only 1 to 4
    // pass.
    number = positional.isEmpty() ? 0 : positional.takeFirst().toInt(&ok);
    if (!ok || number < 1 || number > 4)
        return QStringLiteral("Команде report нужен номер отчета от 1 до 4");
    outFile = parser.value(QStringLiteral("out"));
    withAutomatic = parser.isSet(QStringLiteral("noname"));
    withWrittenOff = parser.isSet(QStringLiteral("written-off"));
    // "all" keeps every model. Otherwise names are split on ';' with empty parts dropped, so
    // "A;;B" gives A and B. Without --models, allModels keeps its current value.
    if (parser.isSet(QStringLiteral("models"))) {
        const QString value = parser.value(QStringLiteral("models"));
        allModels = value == all;
        models = allModels ? QStringList() : value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QString error;
    // This is read after --models, so when both are given the file's list wins.
    if (parser.isSet(QStringLiteral("models-from"))) {
        allModels = false;
        models = readModels(parser.value(QStringLiteral("models-from")), &error);
    }
    // Each step runs only while no error has been found, so the first problem is the one reported.
    if (error.isEmpty())
        error = readDate(parser, QStringLiteral("from"), &from);
    if (error.isEmpty())
        error = readDate(parser, QStringLiteral("to"), &to);
    if (error.isEmpty() && parser.isSet(QStringLiteral("depts")))
        error = readDepartments(parser.value(QStringLiteral("depts")), *this);
    if (error.isEmpty() && parser.isSet(QStringLiteral("types")))
        error = readTypes(parser.value(QStringLiteral("types")), *this);
    return error.isEmpty() ? check() : error;
}

QString ReportOptions::check() const
{
    if (outFile.isEmpty())
        return QStringLiteral("Команде report нужно --out ФАЙЛ.xlsx");
    if (!outFile.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return QStringLiteral("--out: \"%1\" не файл .xlsx").arg(outFile);
    // Equal dates pass; only a start strictly after the end is refused.
    if (from.isValid() && to.isValid() && from > to)
        return QStringLiteral("--from %1 позже --to %2")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    return {};
}

// ISO form is tried first, then dd.MM.yyyy, so "03.05.2024" fails the first and is read by the
// second. On failure the target date is left invalid.
QString ReportOptions::readDate(const QCommandLineParser &parser, const QString &name, QDate *date)
{
    if (!parser.isSet(name))
        return {};
    const QString value = parser.value(name);
    *date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!date->isValid())
        *date = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
    if (!date->isValid())
        return QStringLiteral("--%1: \"%2\" не дата (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)").arg(name, value);
    return {};
}

QStringList ReportOptions::readModels(const QString &filePath, QString *error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--models-from: не удалось прочитать файл \"%1\": %2")
                     .arg(QDir::toNativeSeparators(filePath), file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to replacement characters and do not re-encode to the same
    // bytes, so the round trip detects them.
    if (text.toUtf8() != bytes) {
        *error = QStringLiteral("--models-from: файл \"%1\" не в кодировке UTF-8")
                     .arg(QDir::toNativeSeparators(filePath));
        return {};
    }
    // One name a line, exactly as it is stored: only the line ends go.
    QStringList names;
    // Splitting on '\n' and dropping a trailing '\r' reads LF and CRLF files alike. "A\r\nB\r\n"
    // gives A and B; the last empty piece is skipped and spaces are kept.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            names << line;
    }
    return names;
}
