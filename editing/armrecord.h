#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

    // The workstation's own columns as the register holds them.
    struct Row
    {
        qint64 deptId = 0;
        QString deptName; // upper case, as the list shows it
        QString room;
        QString fam;
        QString nam;
        QString fat;

        bool sameAs(const Row &other) const
        {
            return deptId == other.deptId && room == other.room && fam == other.fam &&
                   nam == other.nam && fat == other.fat;
        }
    };

    static const QString deptListSqlHead;
    static const QString deptListSqlTail;
    static const QString namesSql;
    static const QString placeSql;
    static const QString newArmIdSql;
    static const QString armInsertSql;
    static const QString deptIdSql;
    static const QString armUpdateSql;
    static const QString rowSql;
    static const QString rowLockSql;

    explicit ArmRecord(TOraSession &session);
    ~ArmRecord();

    QStringList departments(const QString &scopeClause);
    Names names(qint64 armId);
    // The department and room the workstation list shows for it.
    Place place(qint64 armId);
    // Draws a new number and inserts the row that holds it alone.
    int insertNew();
    // Inserts that row again, after the transaction that held it was lost.
    void insertRow(qint64 armId);
    // The row as the register holds it; nothing when it is gone.
    std::optional<Row> row(qint64 armId);
    // The same, read after taking the row for the open transaction (opening
    // one if needed): a save by anyone else waits until it ends, so what is
    // read stays true until the commit.
    std::optional<Row> lockedRow(qint64 armId);
    // The department's id found from the chosen name, 0 when none.
    int departmentId(const QString &deptName);
    // The check of the save: a department and non-blank room and names.
    static bool acceptable(qint64 deptId, const Input &input);
    // Writes the workstation's own columns; returns the rows updated.
    int update(qint64 armId, qint64 deptId, const Input &input);

private:
    std::unique_ptr<TOraQuery> m_listQuery;
};
