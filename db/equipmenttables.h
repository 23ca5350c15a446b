#pragma once

#include <QString>
#include <QStringList>

#include <iterator>

// One of the register's five equipment tables: what the import's load wipes
// and rebuilds, and what a snapshot copies and restores.
struct EquipmentTable
{
    const char *name;
    const char *columns; // comma-separated, in the table's order
    // Its place among the tables in the order rows are filled in (a table
    // after those its rows name); the order lists and row counts show.
    int fillOrder;
};

namespace EquipmentTables {

// In the order the load's wipe deletes them: installations first, so that no
// row is left pointing at one already gone.
inline constexpr EquipmentTable all[] = {
    {"INVENT_ARMDEVS", "ARMID, DEVID, INSDATE, UTLFLAG", 4},
    {"INVENT_DEVREESTR", "DEVID, DEVTYPE, INVNUM, MODEL, SHIPID", 3},
    {"INVENT_ARMS", "ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM", 1},
    {"INVENT_DEPTS", "DEPT_ID, DEPT_NAME, FIL_FLAG", 0},
    {"INVENT_SHIPS", "SHIPID, NAME, CPU, RAM, HDD", 2},
};

// Their names in fill order: departments, workstations, configurations,
// devices, installations.
inline QStringList names()
{
    QStringList names(std::size(all));
    for (const EquipmentTable &table : all)
        names[table.fillOrder] = QLatin1String(table.name);
    return names;
}

// "'A', 'B', ..." of the names, for an IN list; lower-case when asked.
inline QString quotedList(bool lowerCase = false)
{
    QStringList quoted;
    for (const QString &name : names())
        quoted << QLatin1Char('\'') + (lowerCase ? name.toLower() : name) + QLatin1Char('\'');
    return quoted.join(QLatin1String(", "));
}

} // namespace EquipmentTables
