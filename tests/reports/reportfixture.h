#pragma once

#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDateTime>

// A small register for the reports: three departments with workstations and
// one branch without, named and automatic configurations, a printer whose
// model has a quote in it, an inventory number with leading zeros, a written-
// off printer, and two devices installed on 31.05.2013: one at midnight, one
// at 10:00.
//
//   ОТДЕЛ КАДРОВ (1)  ИВАНОВ ИВАН ИВАНОВИЧ, 101: OFFICE-1 000123, SAMSUNG 740N 0042,
//                     O'NEIL LASER INV-30
//   БУХГАЛТЕРИЯ (2)   ПЕТРОВА ОЛЬГА НИКОЛАЕВНА, 5: automatic INV-11, SAMSUNG 740N
//                     INV-21 (31.05 10:00), APC 500 INV-40 (31.05 00:00);
//                     workstation 400 without devices
//   ФИЛИАЛ СЕВЕР (3)  СИДОРОВ ПЁТР ПЕТРОВИЧ, 12: automatic INV-12, HP LJ 1020 INV-31
//                     written off
//   ФИЛИАЛ ЮГ (4)     nothing
namespace ReportFixture {

inline void run(TOraSession &session, const QString &sql, const QDateTime &when = {})
{
    TOraQuery query(&session);
    query.setSql(sql);
    if (when.isValid())
        query.setParamAsDateTime(QStringLiteral("D"), when);
    query.execute();
}

inline QDateTime at(int month, int day, int hour = 0)
{
    return QDateTime(QDate(2013, month, day), QTime(hour, 0));
}

inline void addWorkstation(TOraSession &session, int armId, int dept, const QString &name,
                           const QString &room)
{
    const QStringList parts = name.split(QLatin1Char(' '));
    run(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, "
                                "OWNFAM, OWNNAM, OWNFAT, ROOM) values (%1, %2, '%3', '%4', '%5', "
                                "'%6')")
                     .arg(armId)
                     .arg(dept)
                     .arg(parts.value(0), parts.value(1), parts.value(2), room));
}

// model is a model name, or "#n" for configuration n of a system unit.
inline void addDevice(TOraSession &session, int devId, int armId, int type, const QString &invnum,
                      const QString &model, const QDateTime &installed, int writtenOff = 0)
{
    const bool unit = model.startsWith(QLatin1Char('#'));
    QString quotedModel = model;
    quotedModel.replace(QLatin1Char('\''), QStringLiteral("''"));
    run(session,
        QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, "
                       "INVNUM, MODEL, SHIPID) values (%1, %2, '%3', %4, %5)")
            .arg(devId)
            .arg(type)
            .arg(invnum, unit ? QStringLiteral("NULL") : QLatin1Char('\'') + quotedModel + '\'',
                 unit ? model.mid(1) : QStringLiteral("NULL")));
    run(session,
        QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, "
                       "UTLFLAG) values (%1, %2, :D, %3)")
            .arg(armId)
            .arg(devId)
            .arg(writtenOff),
        installed);
}

inline void write(TOraSession &session)
{
    const char *departments[] = {"(1, 'ОТДЕЛ КАДРОВ', 0)", "(2, 'БУХГАЛТЕРИЯ', 0)",
                                 "(3, 'ФИЛИАЛ СЕВЕР', 1)", "(4, 'ФИЛИАЛ ЮГ', 1)"};
    for (const char *values : departments) {
        run(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                    "DEPT_NAME, FIL_FLAG) values %1")
                         .arg(QString::fromUtf8(values)));
    }
    const char *configurations[] = {"(1, 'OFFICE-1', 2400, 1024, 80)",
                                    "(2, 'AUTOSB$DEVID11', 1800, 512, 40)",
                                    "(3, 'AUTOSB$DEVID12', 3000, 2048, 250)"};
    for (const char *values : configurations) {
        run(session, QStringLiteral("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, "
                                    "CPU, RAM, HDD) values %1")
                         .arg(QString::fromUtf8(values)));
    }
    addWorkstation(session, 100, 1, QStringLiteral("ИВАНОВ ИВАН ИВАНОВИЧ"), QStringLiteral("101"));
    addWorkstation(session, 200, 2, QStringLiteral("ПЕТРОВА ОЛЬГА НИКОЛАЕВНА"),
                   QStringLiteral("5"));
    addWorkstation(session, 300, 3, QStringLiteral("СИДОРОВ ПЁТР ПЕТРОВИЧ"), QStringLiteral("12"));
    addWorkstation(session, 400, 2, QStringLiteral("ПУСТОВ ПАВЕЛ П"), QStringLiteral("7"));

    addDevice(session, 10, 100, 1, QStringLiteral("000123"), QStringLiteral("#1"), at(3, 1));
    addDevice(session, 20, 100, 2, QStringLiteral("0042"), QStringLiteral("SAMSUNG 740N"),
              at(3, 1));
    addDevice(session, 30, 100, 3, QStringLiteral("INV-30"), QStringLiteral("O'NEIL LASER"),
              at(3, 5));
    addDevice(session, 11, 200, 1, QStringLiteral("INV-11"), QStringLiteral("#2"), at(4, 1));
    addDevice(session, 21, 200, 2, QStringLiteral("INV-21"), QStringLiteral("SAMSUNG 740N"),
              at(5, 31, 10));
    addDevice(session, 40, 200, 4, QStringLiteral("INV-40"), QStringLiteral("APC 500"), at(5, 31));
    addDevice(session, 12, 300, 1, QStringLiteral("INV-12"), QStringLiteral("#3"), at(4, 2));
    addDevice(session, 31, 300, 3, QStringLiteral("INV-31"), QStringLiteral("HP LJ 1020"),
              at(4, 10), 1);
    session.commit();
}

// Every model of the fixture, the automatic configurations included.
inline QStringList allModels()
{
    return {QStringLiteral("OFFICE-1"),       QStringLiteral("AUTOSB$DEVID11"),
            QStringLiteral("AUTOSB$DEVID12"), QStringLiteral("SAMSUNG 740N"),
            QStringLiteral("O'NEIL LASER"),   QStringLiteral("HP LJ 1020"),
            QStringLiteral("APC 500")};
}

} // namespace ReportFixture
