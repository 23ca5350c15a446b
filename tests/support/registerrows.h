#pragma once

#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QString>
#include <QVariant>

// Rows the tests write into a register and values they read back from it.

// A person who can log in (OPER); a null password is stored as NULL.
inline void addUser(const TestRegister &reg, int id, const QString &name,
                    const QString &password = QString())
{
    const QString pwd = password.isNull() ? QStringLiteral("NULL") : "'" + password + "'";
    reg.exec(QStringLiteral("INSERT INTO OPER@PROD (OPER_ID, NAME, PWD) VALUES (%1, '%2', %3)")
                 .arg(id)
                 .arg(name, pwd));
}

// A privilege row: the user sees the department (0: all), with full access when admin is 1.
inline void grant(const TestRegister &reg, int userId, int dept, int admin)
{
    reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, "
                            "ADMIN) VALUES (%1, %2, %3)")
                 .arg(userId)
                 .arg(dept)
                 .arg(admin));
}

// One value of the first row of a query; an invalid QVariant when no row came back.
inline QVariant scalar(TOraSession &session, const QString &sql)
{
    TOraQuery query(&session);
    query.setSql(sql);
    query.open();
    return query.eof() ? QVariant() : query.fieldValue(0);
}
