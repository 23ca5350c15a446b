#include "reportoptions.h"

#include <QDir>
#include <QFile>

namespace {

const QString all = QStringLiteral("all");

} // namespace

qsizetype ReportOptions::parseNumber(const QStringList &arguments, qsizetype index, QString *error)
{
    bool ok = false;
    number = index < arguments.size() ? arguments.at(index).toInt(&ok) : 0;
    if (!ok || number < 1 || number > 4) {
        *error = QStringLiteral("Команде report нужен номер отчета от 1 до 4");
        return index;
    }
    return index + 1;
}

bool ReportOptions::parseOption(const QStringList &arguments, qsizetype &index, QString *error)
{
    const QString option = arguments.at(index);
    const bool takesValue = option == QLatin1String("--out") || option == QLatin1String("--from") ||
                            option == QLatin1String("--to") || option == QLatin1String("--depts") ||
                            option == QLatin1String("--types") ||
                            option == QLatin1String("--models") ||
                            option == QLatin1String("--models-from");
    if (option == QLatin1String("--noname")) {
        withAutomatic = true;
        return true;
    }
    if (option == QLatin1String("--written-off")) {
        withWrittenOff = true;
        return true;
    }
    if (!takesValue)
        return false;
    if (index + 1 >= arguments.size()) {
        *error = QStringLiteral("После %1 нужно значение").arg(option);
        return true;
    }
    const QString value = arguments.at(++index);
    if (option == QLatin1String("--out")) {
        outFile = value;
    } else if (option == QLatin1String("--from") || option == QLatin1String("--to")) {
        const QDate date = parseDate(value);
        if (!date.isValid()) {
            *error =
                QStringLiteral("%1: \"%2\" не дата (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)").arg(option, value);
        }
        (option == QLatin1String("--from") ? from : to) = date;
    } else if (option == QLatin1String("--depts")) {
        allDepartments = value == all;
        departments.clear();
        if (!allDepartments) {
            for (const QString &item : value.split(QLatin1Char(','))) {
                bool ok = false;
                const qint64 id = item.trimmed().toLongLong(&ok);
                if (!ok) {
                    *error = QStringLiteral("--depts: \"%1\" не номер подразделения").arg(item);
                    return true;
                }
                departments << id;
            }
        }
    } else if (option == QLatin1String("--types")) {
        systemUnits = monitors = printers = upsUnits = false;
        // '' ticks no type, as the window allows.
        if (value.trimmed().isEmpty())
            return true;
        for (const QString &item : value.split(QLatin1Char(','))) {
            const QString type = item.trimmed();
            if (type == QLatin1String("sb"))
                systemUnits = true;
            else if (type == QLatin1String("mon"))
                monitors = true;
            else if (type == QLatin1String("prt"))
                printers = true;
            else if (type == QLatin1String("ups"))
                upsUnits = true;
            else {
                *error = QStringLiteral("--types: \"%1\" не тип устройства (sb, mon, prt, ups)")
                             .arg(item);
                return true;
            }
        }
    } else if (option == QLatin1String("--models")) {
        allModels = value == all;
        models = allModels ? QStringList() : value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else if (option == QLatin1String("--models-from")) {
        allModels = false;
        models = readModels(value, error);
    }
    return true;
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
    if (text.toUtf8() != bytes) {
        *error = QStringLiteral("--models-from: файл \"%1\" не в кодировке UTF-8")
                     .arg(QDir::toNativeSeparators(filePath));
        return {};
    }
    // One name a line, exactly as it is stored: only the line ends go.
    QStringList names;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            names << line;
    }
    return names;
}

QString ReportOptions::check() const
{
    if (outFile.isEmpty())
        return QStringLiteral("Команде report нужно --out ФАЙЛ.xlsx");
    if (!outFile.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return QStringLiteral("--out: \"%1\" не файл .xlsx").arg(outFile);
    if (from.isValid() && to.isValid() && from > to)
        return QStringLiteral("--from %1 позже --to %2")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    return {};
}

QDate ReportOptions::parseDate(const QString &text)
{
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return date;
}
