#pragma once

#include <QString>

class TOraQuery;
class TOraSession;

// Deletes a workstation with its devices and their automatic configurations
// (named configurations stay), all in one transaction: when a statement
// fails, what the earlier ones did is rolled back and the error goes on.
class ArmDeletion
{
public:
    static const QString shipsSql;
    static const QString devicesSql;
    static const QString armSql;

    static void run(TOraSession &session, TOraQuery &listQuery, qint64 armId);
};
