#include "importrow.h"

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
    QString *const fields[] = {&row.fam,   &row.nam,  &row.fat, &row.terr, &row.kab, &row.dtyp,
                               &row.model, &row.inum, &row.cpu, &row.ram,  &row.hdd};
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

int deviceTypeOf(const QString &word)
{
    const QString upper = word.toUpper();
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
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}
