#pragma once

#include <QString>

// What the device dialog and the configuration catalogue both know of the
// configurations of system units (INVENT_SHIPS): the list of their names,
// the names of the automatic ones, and what a bad value is told.
namespace SystemUnitConfiguration {

// Names of automatic configurations: the prefix and the unit's DEVID. A unit
// with own values gets one of these instead of a named configuration.
extern const QString automaticPrefix;

extern const QString cpuMessage;
extern const QString ramMessage;
extern const QString hddMessage;

// The names in name order; the automatic ones only when asked for.
QString listSql(bool withAutomatic);

} // namespace SystemUnitConfiguration
