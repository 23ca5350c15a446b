/*
 * Holds the four reports' SQL templates, totals templates and column layouts, and fills them from
 * the criteria. The constructor picks the templates by number, and an unknown number leaves them
 * empty, which makes the definition invalid. layout() splits the '|'-terminated layout strings
 * into per-column lists, and report 3 gains a column for each ticked type. statements() first
 * removes report 3's unticked type counts, then upper-cases the query and qualifies each table
 * name. It then replaces the placeholders in one pass and wraps the finished query inside the
 * totals. ReportCriteria's static helpers build the IN-list fragments the criteria carry.
 */
#include "reportdefinition.h"

#include "a1address.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Counts, per department name, the workstations in #TERRS# that have at least one device.
const QString reportOneSql = QStringLiteral(R"(SELECT TDNAME, COUNT(TDNAME) ARMS
FROM (SELECT (SELECT DEPT_NAME FROM INVENT_DEPTS WHERE DEPT_ID=A.TERDEPT) AS TDNAME
      FROM INVENT_ARMS A
      WHERE (SELECT COUNT(*) FROM INVENT_ARMDEVS WHERE ARMID=A.ARMID)>0
        AND A.TERDEPT IN (#TERRS#) )
GROUP BY TDNAME ORDER BY TDNAME)");

// Wraps the finished query as an inline view. Its two columns line up with the query's, so the
// totals row fills the same cells.
const QString reportOneTotals =
    QStringLiteral(" SELECT 'ВСЕГО АРМОВ', SUM(ARMS) FROM (#REPORTVIEW#) ");

// The model filter sits in the WHERE of the middle query, so it tests the stored name before
// automatic names are collapsed into the no-name text.
const QString reportTwoSql = QStringLiteral(
    R"(SELECT DECODE(DEVTYPE, 1,'СИСТЕМНЫЙ БЛОК', 2,'МОНИТОР', 3,'ПРИНТЕР', 4,'БЛОК UPS') AS DEVKIND,
       MODEL,
       COUNT(*) QNTY
FROM ( SELECT DEVTYPE,
              CASE WHEN MODEL LIKE #AUTOSB_PRFX# THEN '#NONAMESUBST#' ELSE MODEL END AS MODEL
       FROM ( SELECT DISTINCT D.DEVID, D.DEVTYPE,
                     CASE WHEN D.DEVTYPE = 1 THEN (SELECT NAME FROM INVENT_SHIPS S WHERE S.SHIPID = D.SHIPID)
                          ELSE D.MODEL END AS MODEL
              FROM INVENT_DEVREESTR D )
       WHERE MODEL IN (#MODELS#) AND
             DEVID IN (SELECT DEVID FROM INVENT_ARMDEVS
                       WHERE ARMID IN (SELECT ARMID FROM INVENT_ARMS WHERE TERDEPT IN (#TERRS#)) AND
                             INSDATE BETWEEN #INSTDATEBEG# AND #INSTDATEEND# AND
                             UTLFLAG <= #ACC_UTILED# ) AND
             DEVTYPE IN (#TYPES#))
GROUP BY DEVTYPE, MODEL ORDER BY DEVTYPE, MODEL)");

// Three columns to match DEVKIND, MODEL and QNTY.
const QString reportTwoTotals =
    QStringLiteral(" SELECT '', 'ВСЕГО УСТРОЙСТВ', SUM(QNTY) FROM (#REPORTVIEW#) ");

// One count column per device type per department; statements() removes the columns of unticked
// types by their exact text.
const QString reportThreeSql = QStringLiteral(R"(SELECT TDNAME,
COUNT(CASE WHEN DR.DEVTYPE = 1 THEN 1 END) SBL,
COUNT(CASE WHEN DR.DEVTYPE = 2 THEN 1 END) MON,
COUNT(CASE WHEN DR.DEVTYPE = 3 THEN 1 END) PRT,
COUNT(CASE WHEN DR.DEVTYPE = 4 THEN 1 END) USB
FROM (SELECT DAR.TDNAME, DAR.INSDATE, DAR.UTLFLAG, DVR.DEVTYPE,
             CASE WHEN DVR.DEVTYPE = 1 THEN (SELECT NAME FROM INVENT_SHIPS S WHERE S.SHIPID = DVR.SHIPID)
                  ELSE DVR.MODEL END AS MODEL
      FROM INVENT_DEVREESTR DVR
      JOIN (SELECT A.TDNAME, AD.DEVID, AD.INSDATE, AD.UTLFLAG
            FROM INVENT_ARMDEVS AD
            JOIN (SELECT (SELECT DEPT_NAME FROM INVENT_DEPTS WHERE DEPT_ID = AR.TERDEPT) TDNAME, ARMID
                  FROM INVENT_ARMS AR WHERE TERDEPT IN (#TERRS#)) A
            ON A.ARMID = AD.ARMID) DAR
      ON DAR.DEVID = DVR.DEVID) DR
WHERE DR.MODEL IN (#MODELS#) AND
      DR.DEVTYPE IN (#TYPES# ) AND
      DR.INSDATE BETWEEN #INSTDATEBEG# AND #INSTDATEEND# AND
      DR.UTLFLAG <= #ACC_UTILED#
GROUP BY TDNAME ORDER BY TDNAME)");

const QString reportThreeTotals = QStringLiteral(
    " SELECT 'ВСЕГО УСТРОЙСТВ', SUM(SBL), SUM(MON), SUM(PRT), SUM(USB) FROM (#REPORTVIEW#) ");

// One row per installed device, with no totals. The LEFT JOIN keeps devices with no matching
// configuration row, and their CPU, RAM and HDD show '--'.
const QString reportFourSql = QStringLiteral(R"(SELECT DEVS.TDNAME, DEVS.FIO, DEVS.ROOM,
       CASE WHEN DEVS.DEVTYPE = 1 THEN 'СИСТЕМНЫЙ БЛОК'
            WHEN DEVS.DEVTYPE = 2 THEN 'МОНИТОР'
            WHEN DEVS.DEVTYPE = 3 THEN 'ПРИНТЕР'
            WHEN DEVS.DEVTYPE = 4 THEN 'БЛОК UPS' END DTYPE,
       INVNUM,
       CASE WHEN DEVS.MODEL LIKE #AUTOSB_PRFX# THEN '#NONAMESUBST#' ELSE DEVS.MODEL END XMODEL,
       DEVS.UTLFLAG,
       CASE WHEN S.CPU IS NOT NULL THEN TO_CHAR(S.CPU) ELSE '--' END CPU,
       CASE WHEN S.RAM IS NOT NULL THEN TO_CHAR(S.RAM) ELSE '--' END RAM,
       CASE WHEN S.HDD IS NOT NULL THEN TO_CHAR(S.HDD) ELSE '--' END HDD
FROM (SELECT DAR.*, DVR.DEVTYPE,
             CASE WHEN DVR.DEVTYPE = 1 THEN (SELECT NAME FROM INVENT_SHIPS S WHERE S.SHIPID = DVR.SHIPID)
                  ELSE DVR.MODEL END AS MODEL,
             SHIPID, INVNUM
      FROM INVENT_DEVREESTR DVR
      JOIN (SELECT A.*, AD.DEVID, AD.INSDATE,
                   CASE WHEN AD.UTLFLAG = 1 THEN 'СПИСАН' ELSE ' ' END UTLFLAG
            FROM INVENT_ARMDEVS AD
            JOIN (SELECT OWNFAM||' '||OWNNAM||' '||OWNFAT FIO,
                         (SELECT DEPT_NAME FROM INVENT_DEPTS WHERE DEPT_ID = AR.TERDEPT) TDNAME,
                         ROOM, ARMID
                  FROM INVENT_ARMS AR WHERE TERDEPT IN (#TERRS#)) A
            ON A.ARMID = AD.ARMID
            WHERE AD.UTLFLAG <= #ACC_UTILED#) DAR
      ON DAR.DEVID = DVR.DEVID
      WHERE DVR.DEVTYPE IN (#TYPES#) AND
            DAR.INSDATE BETWEEN #INSTDATEBEG# AND #INSTDATEEND#) DEVS
LEFT JOIN INVENT_SHIPS S ON DEVS.SHIPID = S.SHIPID
WHERE DEVS.MODEL IN (#MODELS#)
ORDER BY TDNAME, FIO, DTYPE DESC, UTLFLAG)");

// Report 3 takes the counts of unticked types out by their exact text; the
// last one leaves a constant blank column, since it has no comma to go with.
struct TypeColumn
{
    // Must match the template's text exactly, comma included, or replace() finds nothing and the
    // count stays.
    const char *count;
    const char *countReplacement;
    const char *sum;
    const char *sumReplacement;
    const char *header;
};

// The order is DEVTYPE 1 to 4 and the index order of typeTicked.
const TypeColumn typeColumns[] = {
    {"COUNT(CASE WHEN DR.DEVTYPE = 1 THEN 1 END) SBL,", " ", "SUM(SBL),", " ", "Системные блоки"},
    {"COUNT(CASE WHEN DR.DEVTYPE = 2 THEN 1 END) MON,", " ", "SUM(MON),", " ", "Мониторы"},
    {"COUNT(CASE WHEN DR.DEVTYPE = 3 THEN 1 END) PRT,", " ", "SUM(PRT),", " ", "Принтеры"},
    {"COUNT(CASE WHEN DR.DEVTYPE = 4 THEN 1 END) USB", "' '", "SUM(USB)", "' '", "Блоки UPS"},
};

// The full names in the order they are replaced: the longer INVENT_ARMDEVS
// goes before INVENT_ARMS, which is a prefix of nothing else.
const char *const tableNames[] = {"INVENT_DEPTS", "INVENT_SHIPS", "INVENT_DEVREESTR",
                                  "INVENT_ARMDEVS", "INVENT_ARMS"};

// The quoted LIKE pattern for automatic configuration names, used by #AUTOSB_PRFX# and by
// modelsFilling.
const QString automaticNamePattern = QStringLiteral("'AUTOSB$DEVID%'");
// Goes inside the quotes the templates put around #NONAMESUBST#.
const QString noNameText = QStringLiteral("*БЕЗ_ИМЕНИ*");

// Each list is items each followed by '|'. The orientation is 1 for portrait and 2 for landscape.
struct Layout
{
    const char *title;
    const char *headers;
    const char *widths;
    const char *alignments;
    int orientation;
};

// Indexed by report number minus 1. Report 3's static part has two columns, and layout() appends
// the ticked types.
const Layout layouts[] = {
    {"Количество автоматизированных рабочих мест по отделам ТАРВИС и филиалам",
     "№№|Филиал/отдел ТАРВИС|Количество АРМов|", "10|75|15|", "c|l|c|", 1},
    {"Количество устройств различных категорий и моделей ",
     "№№|Категория устройства|Наименование модели|Количество устройств|", "10|25|70|15|",
     "c|c|l|c|", 1},
    {"Количество устройств по отделам ТАРВИС и филиалам", "№№|Филиал/отдел ТАРВИС|", "10|110|",
     "c|l|", 2},
    {"Перечень средств вычислительной техники",
     "№№|Филиал/отдел ТАРВИС|Фамилия, имя, отчество|Каб|Устройство|Инвентарный номер|Модель|"
     "Статус|Частота ЦПУ, МГц|Размер ОЗУ, МБ|Размер HDD, ГБ|",
     "4|40|40|6|25|15|35|10|10|10|10|", "c|l|l|c|l|c|l|c|r|r|r|", 2},
};

QStringList items(const QString &list)
{
    // "c|l|" splits into "c", "l" and an empty item. split always returns at least one item, so
    // removeLast always has one to drop, and an empty list string gives no items.
    QStringList result = list.split(QLatin1Char('|'));
    result.removeLast(); // every item ends with the separator
    return result;
}

// Every placeholder of the template in one pass: a value put in is never
// searched again, so a model name that looks like a placeholder stays as
// it is.
QString fillPlaceholders(const QString &text, const QHash<QString, QString> &values)
{
    static const QRegularExpression placeholder(QStringLiteral("#[A-Z_]+#"));
    QString result;
    result.reserve(text.size() + 256);
    qsizetype from = 0;
    auto match = placeholder.globalMatch(text);
    while (match.hasNext()) {
        const auto found = match.next();
        const auto value = values.constFind(found.captured());
        // An unknown placeholder stays where it is: from does not move, so its text is copied with
        // the next stretch.
        if (value == values.constEnd())
            continue;
        // Copies the template text between the previous match's end and this one's start.
        result += QStringView(text).mid(from, found.capturedStart() - from);
        result += *value;
        from = found.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

bool typeTicked(const ReportCriteria &criteria, int index)
{
    const bool ticked[] = {criteria.systemUnits, criteria.monitors, criteria.printers,
                           criteria.upsUnits};
    // index must be 0 to 3.
    return ticked[index];
}

} // namespace

QString ReportCriteria::departmentList(const QList<qint64> &ids)
{
    // With no ids the list is just "9999".
    QString list = QStringLiteral("9999");
    for (const qint64 id : ids)
        list += QStringLiteral(", ") + QString::number(id);
    return list;
}

QString ReportCriteria::typeList(bool systemUnits, bool monitors, bool printers, bool upsUnits)
{
    QString list;
    if (systemUnits)
        list += QStringLiteral("1,");
    if (monitors)
        list += QStringLiteral("2,");
    if (printers)
        list += QStringLiteral("3,");
    if (upsUnits)
        list += QStringLiteral("4,");
    // Monitors and UPS give "2,4,0"; none gives "0".
    return list + QLatin1Char('0');
}

QString ReportCriteria::modelList(const QStringList &models)
{
    // The leading literal keeps the list non-empty: {"A"} gives "'z_*!*', 'A'".
    QString list = QStringLiteral("'z_*!*'");
    for (const QString &model : models)
        list += QStringLiteral(", ") + quoted(model);
    return list;
}

QString ReportCriteria::quoted(const QString &text)
{
    QString inner = text;
    // it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

ReportDefinition::ReportDefinition(int number)
    : m_number(number)
{
    // Only reports with an IN (#MODELS#) test set a model column; report 1 has none. Report 4 has
    // no totals template.
    switch (number) {
    case ArmCount:
        m_queryTemplate = reportOneSql;
        m_totalsTemplate = reportOneTotals;
        break;
    case DevicesByModel:
        m_queryTemplate = reportTwoSql;
        m_totalsTemplate = reportTwoTotals;
        m_modelColumn = QStringLiteral("MODEL");
        break;
    case DevicesByType:
        m_queryTemplate = reportThreeSql;
        m_totalsTemplate = reportThreeTotals;
        m_modelColumn = QStringLiteral("DR.MODEL");
        break;
    case Equipment:
        m_queryTemplate = reportFourSql;
        m_modelColumn = QStringLiteral("DEVS.MODEL");
        break;
    default:
        break;
    }
}

// Item i is report number i + 1.
QStringList ReportDefinition::listItems()
{
    return {QStringLiteral("КОЛИЧЕСТВО АВТОМАТИЗИРОВАННЫХ РАБОЧИХ МЕСТ"),
            QStringLiteral("КОЛИЧЕСТВО УСТРОЙСТВ ПО МОДЕЛЯМ "),
            QStringLiteral("КОЛИЧЕСТВО УСТРОЙСТВ ПО ТИПАМ"),
            QStringLiteral("ПЕРЕЧЕНЬ УСТАНОВЛЕННОЙ ТЕХНИКИ")};
}

ReportLayout ReportDefinition::layout(const ReportCriteria &criteria) const
{
    ReportLayout result;
    if (!isValid())
        return result;
    // Safe because isValid() holds only for numbers 1 to 4.
    const Layout &definition = layouts[m_number - 1];
    QString headers = QString::fromUtf8(definition.headers);
    QString widths = QString::fromUtf8(definition.widths);
    QString alignments = QString::fromUtf8(definition.alignments);
    // Monitors and printers ticked gives four columns: number, department, Monitors and Printers,
    // each of width 10 and centred.
    if (m_number == DevicesByType) {
        for (int i = 0; i < 4; ++i) {
            if (!typeTicked(criteria, i))
                continue;
            headers += QString::fromUtf8(typeColumns[i].header) + QLatin1Char('|');
            widths += QStringLiteral("10|");
            alignments += QStringLiteral("c|");
        }
    }
    result.title = QString::fromUtf8(definition.title);
    result.orientation = definition.orientation;
    const QStringList alignmentItems = items(alignments);
    const QStringList headerItems = items(headers);
    const QStringList widthItems = items(widths);
    // Columns follow the alignment items, capped at maxColumns. A missing header is empty, a
    // missing or non-integer width becomes 30, and an empty alignment gives a null QChar, which
    // writeHeader's switch ignores.
    for (int i = 0; i < alignmentItems.size() && i < maxColumns; ++i) {
        result.alignments << (alignmentItems.at(i).isEmpty() ? QChar() : alignmentItems.at(i)[0]);
        result.headers << headerItems.value(i);
        bool whole = false;
        const int width = widthItems.value(i).toInt(&whole);
        result.widths << (whole ? width : 30);
    }
    return result;
}

ReportStatements ReportDefinition::statements(const ReportCriteria &criteria) const
{
    if (!isValid())
        return {};
    QString query = m_queryTemplate;
    QString totals = m_totalsTemplate;
    if (m_number == DevicesByType) {
        // Only monitors ticked drops the SBL and PRT counts and their sums, and turns USB into a
        // blank ' ' column.
        for (int i = 0; i < 4; ++i) {
            if (typeTicked(criteria, i))
                continue;
            const TypeColumn &column = typeColumns[i];
            query.replace(QLatin1String(column.count), QLatin1String(column.countReplacement));
            totals.replace(QLatin1String(column.sum), QLatin1String(column.sumReplacement));
        }
    }
    // Upper case before the criteria go in, so model names keep theirs.
    query = query.toUpper();
    // Every occurrence is rewritten to the schema-qualified remote name before the criteria go in,
    // so a model name holding a table name is left as it is.
    for (const char *table : tableNames) {
        query.replace(QLatin1String(table),
                      QStringLiteral("ZEM_DEVELOPER.%1@PROD").arg(QLatin1String(table)));
    }
    query = fillPlaceholders(query,
                             {
                                 {QStringLiteral("#AUTOSB_PRFX#"), automaticNamePattern},
                                 {QStringLiteral("#TERRS#"), criteria.terrsIn},
                                 {QStringLiteral("#TYPES#"), criteria.typesIn},
                                 {QStringLiteral("#MODELS#"), modelsFilling(criteria)},
                                 {QStringLiteral("#INSTDATEBEG#"), dateLiteral(criteria.dateBegin)},
                                 {QStringLiteral("#INSTDATEEND#"), dateLiteral(criteria.dateEnd)},
                                 {QStringLiteral("#ACC_UTILED#"), criteria.accUtiledIn},
                                 {QStringLiteral("#NONAMESUBST#"), noNameText},
                             });
    // Report 4's empty totals are skipped and stay empty.
    if (!totals.isEmpty())
        totals = fillPlaceholders(totals, {{QStringLiteral("#REPORTVIEW#"), query}});
    return {query, totals};
}

QString ReportDefinition::modelsFilling(const ReportCriteria &criteria) const
{
    // The listed models serve when every-model is off or the report has no model column.
    if (!criteria.everyModel || m_modelColumn.isEmpty())
        return criteria.modelsIn;
    // The row's own model: IN (NULL) passes no row, as an empty model is in
    // no list.
    if (criteria.automaticModels)
        return m_modelColumn;
    // For report 3 this gives "DR.MODEL IN (CASE WHEN DR.MODEL LIKE <pattern> THEN NULL ELSE
    // DR.MODEL END)", which fails for automatic names and passes every other non-empty model.
    return QStringLiteral("CASE WHEN %1 LIKE %2 THEN NULL ELSE %1 END")
        .arg(m_modelColumn, automaticNamePattern);
}

QString ReportDefinition::columnLetter(int column)
{
    // Columns outside 1 to 14 give an empty string.
    return column >= 1 && column <= maxColumns ? A1::columnName(column) : QString();
}

QString ReportDefinition::dateLiteral(const QDate &date)
{
    // Quoted in dd.MM.yyyy, as the templates' BETWEEN expects.
    return QLatin1Char('\'') + date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('\'');
}
