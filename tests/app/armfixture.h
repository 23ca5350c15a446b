#pragma once

#include "testregister.h"

#include <QList>
#include <QString>

// A small register for the list's tests: three departments (one named in
// mixed case), workstations whose numbers, names and rooms exercise the
// filters' patterns, one with no room and one with no patronymic.
namespace ArmFixture {

struct Arm
{
    int armId;
    int dept;
    const char *fam;
    const char *nam;
    const char *fat;  // nullptr: NULL
    const char *room; // nullptr: NULL
};

inline const QList<Arm> &arms()
{
    static const QList<Arm> rows = {
        {12, 1, "ИВАНОВ", "ПЕТР", "СЕРГЕЕВИЧ", "101"},
        {112, 2, "ПЕТРОВ", "ИВАН", "ПЕТРОВИЧ", "2_1"},
        {120, 3, "СИДОРОВА", "АННА", nullptr, "12"},
        {7, 1, "КУЗНЕЦОВ", "ОЛЕГ", "ИВАНОВИЧ", "5%"},
        {21, 3, "ОРЛОВ", "ИВАН", "ОЛЕГОВИЧ", "201"},
        {30, 2, "ИВАНЕНКО", "МАРИЯ", "ПЕТРОВНА", "2A1"},
        {40, 1, "ЯКОВЛЕВ", "ЮРИЙ", "ЮРЬЕВИЧ", nullptr},
    };
    return rows;
}

inline QString literal(const char *text)
{
    if (!text)
        return QStringLiteral("NULL");
    return QLatin1Char('\'') +
           QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

inline void load(const TestRegister &reg)
{
    reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                            "FIL_FLAG) VALUES (1, 'ОТДЕЛ КАДРОВ', 0)"));
    reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                            "FIL_FLAG) VALUES (2, 'Бухгалтерия', 0)"));
    reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, "
                            "FIL_FLAG) VALUES (3, 'ФИЛИАЛ СЕВЕРНЫЙ', 1)"));
    for (const Arm &arm : arms()) {
        reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, "
                                "OWNFAM, OWNNAM, OWNFAT, ROOM) VALUES (%1, %2, %3, %4, %5, %6)")
                     .arg(arm.armId)
                     .arg(arm.dept)
                     .arg(literal(arm.fam), literal(arm.nam), literal(arm.fat), literal(arm.room)));
    }
}

} // namespace ArmFixture
