/*
 * Holds the texts that the device dialog and the catalogue share about system-unit configurations.
 * It also builds the query that lists configuration names, with or without the automatic ones.
 */
#include "systemunitconfiguration.h"

namespace SystemUnitConfiguration {

const QString automaticPrefix = QStringLiteral("AUTOSB$DEVID");

const QString cpuMessage = QStringLiteral("Неверно задано значение частоты ЦПУ!");
const QString ramMessage = QStringLiteral("Неверно задано значение размера ОЗУ!");
const QString hddMessage = QStringLiteral("Неверно задано значение объема HDD!");

namespace {
const QString listHead = QStringLiteral(" Select name from ZEM_DEVELOPER.invent_ships@PROD ");
const QString listNamedOnly = QStringLiteral(" where NAME not like '");
const QString listOrder = QStringLiteral(" order by NAME");
} // namespace

QString listSql(bool withAutomatic)
{
    QString sql = listHead;
    // The automatic prefix followed by % drops every name that starts with it. The order clause
    // always comes last, after the optional filter.
    if (!withAutomatic)
        sql += QLatin1Char('\n') + listNamedOnly + automaticPrefix + QStringLiteral("%'");
    return sql + QLatin1Char('\n') + listOrder;
}

} // namespace SystemUnitConfiguration
