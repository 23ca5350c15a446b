#pragma once

#include <QString>

// The widths of the register's text columns. The DDL of every engine declares
// them (SQLite and PostgreSQL as CHECK constraints named TABLE_COLUMN_LENGTH),
// so that both refuse a longer text with the same message.
struct ColumnLimit
{
    const char *table;
    const char *column;
    int length;
};

namespace ColumnLimits {

inline constexpr ColumnLimit all[] = {
    {"INVENT_DEPTS", "DEPT_NAME", 255},
    {"INVENT_ARMS", "OWNFAM", 100},
    {"INVENT_ARMS", "OWNNAM", 100},
    {"INVENT_ARMS", "OWNFAT", 100},
    {"INVENT_ARMS", "ROOM", 50},
    {"INVENT_SHIPS", "NAME", 100},
    {"INVENT_DEVREESTR", "INVNUM", 100},
    {"INVENT_DEVREESTR", "MODEL", 200},
    {"OPER", "NAME", 64},
    {"OPER", "PWD", 64},
    {"INVENT_DATES", "INUM", 100},
};

// The width of TABLE.COLUMN (upper case); 0 for a column without a limit.
int lengthOf(const QString &table, const QString &column);

// When an engine's error text names one of the length constraints, the
// message the user sees for it (the same on every engine); otherwise empty.
QString tooLongMessage(const QString &serverText);

} // namespace ColumnLimits
