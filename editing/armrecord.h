#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TOraQuery;
class TOraSession;

// The workstation editor's own statements: the department list of the
// user's scope, the workstation's names and place, a new number and row,
// and the save. Runs on the editor's LIstQuery; never commits.
class ArmRecord
{
public:
    struct Names
    {
        QString fam;
        QString nam;
        QString fat;
    };
    struct Place
    {
        QString terNam; // the department's name in upper case
        QString room;
    };
    struct Input
    {
        QString deptName; // as chosen in the list
        QString room;
        QString fam;
        QString nam;
        QString fat;
    };

    static const QString deptListSqlHead;
    static const QString deptListSqlTail;
    static const QString namesSql;
    static const QString placeSql;
    static const QString newArmIdSql;
    static const QString armInsertSql;
    static const QString deptIdSql;
    static const QString armUpdateSql;

    explicit ArmRecord(TOraSession &session);
    ~ArmRecord();

    QStringList departments(const QString &scopeClause);
    Names names(qint64 armId);
    // The department and room the workstation list shows for it.
    Place place(qint64 armId);
    // Draws a new number and inserts the row that holds it alone.
    int insertNew();
    // The department's id found from the chosen name, 0 when none.
    int departmentId(const QString &deptName);
    // The check of the save: a department and non-blank room and names.
    static bool acceptable(qint64 deptId, const Input &input);
    // Writes the workstation's own columns; returns the rows updated.
    int update(qint64 armId, qint64 deptId, const Input &input);

private:
    std::unique_ptr<TOraQuery> m_listQuery;
};
