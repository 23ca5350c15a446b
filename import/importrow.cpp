/*
 * Holds one workbook row as eleven named texts and converts between that form and an ordered list.
 * fromTexts and texts() use the column order of headerTexts, so a list read from columns 1 to 11
 * round-trips through the struct. upperCased goes through that list form. tooLongTexts measures
 * the upper-cased copy against widths from ColumnLimits, and picks the target table of MODEL by
 * the row's device type.
 */
#include "importrow.h"

#include "columnlimits.h"

QStringList ImportRow::headerTexts()
{
    return {QStringLiteral("FAM"),   QStringLiteral("NAM"),  QStringLiteral("FAT"),
            QStringLiteral("TERR"),  QStringLiteral("KAB"),  QStringLiteral("DTYP"),
            QStringLiteral("MODEL"), QStringLiteral("INUM"), QStringLiteral("CPU"),
            QStringLiteral("RAM"),   QStringLiteral("HDD")};
}

ImportRow ImportRow::fromTexts(const QStringList &texts)
{
    ImportRow row;
    // The pointer table must list the fields in the order of headerTexts and texts(); index i
    // fills column i + 1.
    QString *const fields[] = {&row.fam,   &row.nam,  &row.fat, &row.terr, &row.kab, &row.dtyp,
                               &row.model, &row.inum, &row.cpu, &row.ram,  &row.hdd};
    // Fewer than columnCount texts leave the remaining fields empty; texts beyond the eleventh are
    // ignored.
    for (int i = 0; i < columnCount && i < texts.size(); ++i)
        *fields[i] = texts.at(i);
    return row;
}

QStringList ImportRow::texts() const
{
    return {fam, nam, fat, terr, kab, dtyp, model, inum, cpu, ram, hdd};
}

bool ImportRow::isEmpty() const
{
    for (const QString &text : texts()) {
        if (!text.isEmpty())
            return false;
    }
    return true;
}

ImportRow ImportRow::upperCased() const
{
    QStringList upper = texts();
    for (QString &text : upper)
        text = text.toUpper();
    return fromTexts(upper);
}

QString TooLongText::defectText() const
{
    // After header fills %1 and length fills %2, the two-argument arg below fills the lowest
    // remaining markers: column goes to %3 and table to %4, and width then fills %5.
    return QStringLiteral(" - Слишком длинный текст в столбце %1: %2 знаков, а поле %3 таблицы %4 "
                          "вмещает не более %5")
        .arg(header)
        .arg(length)
        .arg(column, table)
        .arg(width);
}

QList<TooLongText> ImportRow::tooLongTexts() const
{
    // The texts are measured upper-cased, the form run() stores them in.
    const ImportRow stored = upperCased();
    // A system unit's model is the name of its configuration.
    const bool systemUnit = deviceTypeOf(dtyp) == 1;
    // The text members are references into stored, which lives until the function returns.
    const struct
    {
        const char *header;
        const QString &text;
        const char *table;
        const char *column;
    } fields[] = {
        {"FAM", stored.fam, "INVENT_ARMS", "OWNFAM"},
        {"NAM", stored.nam, "INVENT_ARMS", "OWNNAM"},
        {"FAT", stored.fat, "INVENT_ARMS", "OWNFAT"},
        {"TERR", stored.terr, "INVENT_DEPTS", "DEPT_NAME"},
        {"KAB", stored.kab, "INVENT_ARMS", "ROOM"},
        {"MODEL", stored.model, systemUnit ? "INVENT_SHIPS" : "INVENT_DEVREESTR",
         systemUnit ? "NAME" : "MODEL"},
        {"INUM", stored.inum, "INVENT_DEVREESTR", "INVNUM"},
    };
    QList<TooLongText> found;
    for (const auto &field : fields) {
        const QString table = QLatin1String(field.table);
        const QString column = QLatin1String(field.column);
        // The test below skips a width of 0 or less, so a column without a positive width is never
        // reported.
        const int width = ColumnLimits::lengthOf(table, column);
        // Characters, as the columns count them, not UTF-16 units.
        const int length = int(field.text.toUcs4().size());
        if (width > 0 && length > width)
            found.append({QLatin1String(field.header), table, column, width, length});
    }
    return found;
}

int deviceTypeOf(const QString &word)
{
    const QString upper = word.toUpper();
    // The comparison is on the upper-cased word, so "sb" and "Sb" also give 1.
    if (upper == QLatin1String("SB"))
        return 1;
    if (upper == QLatin1String("MON"))
        return 2;
    if (upper == QLatin1String("PRT"))
        return 3;
    if (upper == QLatin1String("UPS"))
        return 4;
    return 0;
}

int wholeNumberOr0(const QString &text)
{
    bool ok = false;
    // ok, not the value, tells a failed parse apart from a real 0.
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}
