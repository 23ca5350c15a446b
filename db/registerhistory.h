#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TOraSession;

// One row of the register's history: a field of a row that changed, or a
// bulk action (a load, the installation dates, a restore) as a whole.
struct HistoryEntry
{
    qint64 id = 0;
    QDateTime changed;
    QString user;
    QString action;   // insert, update, delete; load, install-dates, restore
    QString table;    // empty for a bulk action
    QString key;      // "ARMID=7", "DEVID=12, ARMID=7"; the workbook or snapshot of a bulk action
    QString field;    // the bulk action's name for a bulk action
    QString oldValue; // the snapshot taken before a bulk action
    QString newValue; // a bulk action's counts
    qint64 armId = 0; // 0 when none
    qint64 devId = 0;
};

// Which rows of the history to read; empty members do not restrict.
struct HistoryFilter
{
    qint64 armId = 0; // the workstation's rows and those of the devices installed at it
    qint64 devId = 0;
    QString user; // regardless of case
    QDate from;   // from that day's start
    QDate to;     // to that day's end
    QString field;
    QString table;
    qint64 deptId = 0;
    // Written right after a department-id column, as the main window's
    // scope; empty (the admin tool) or full access: every row, bulk actions
    // and configurations included, which belong to no department.
    QString scopeClause;
    bool fullAccess = true;
    bool newestFirst = false;
};

// The register's history, written by the database's triggers in the
// transaction of each change (see the history DDL of each engine) and read
// here. Bulk actions write one row each through recordBulk, and prune rows
// older than zivede.conf's [History] KeepDays there.
class RegisterHistory
{
public:
    // The user recorded for a change outside the program on an embedded register.
    static constexpr const char *outsideUser = "вне программы";
    static constexpr const char *loadAction = "load";
    static constexpr const char *datesAction = "install-dates";
    static constexpr const char *restoreAction = "restore";

    static constexpr const char *readSql =
        "select H.HISTID, H.CHANGED, H.USERNAME, H.ACTION, H.TABLENAME, H.ROWKEY, H.FIELD, "
        "H.OLDVALUE, H.NEWVALUE, H.ARMID, H.DEVID from ZEM_DEVELOPER.INVENT_HISTORY@PROD H "
        "where 1=1";
    static constexpr const char *insertBulkSql =
        "insert into ZEM_DEVELOPER.INVENT_HISTORY@PROD (CHANGED, USERNAME, ACTION, ROWKEY, FIELD, "
        "OLDVALUE, NEWVALUE) values (:CHANGED, :USERNAME, :ACTION, :ROWKEY, :ACTION, :OLDVALUE, "
        ":NEWVALUE)";
    static constexpr const char *pruneSql =
        "delete from ZEM_DEVELOPER.INVENT_HISTORY@PROD where CHANGED < :BEFORE";

    // Whether the register keeps a history (a register made before it has
    // none until "zivede-admin upgrade").
    static bool isKept(TOraSession &session);

    // Throws DbError.
    static QList<HistoryEntry> read(TOraSession &session, const HistoryFilter &filter);

    // What a bulk action leaves in the history.
    struct BulkAction
    {
        QString action;   // loadAction, datesAction or restoreAction
        QString source;   // the workbook, or the snapshot restored
        QString snapshot; // the snapshot taken before the action
        QString counts;   // "loaded=10 failed=2"
    };
    // Writes the action's row in a transaction of its own, deleting first
    // the rows older than keepDays (0: none; -1: as zivede.conf says). Call
    // it between transactions. Returns what failed, empty when nothing
    // did: the action itself is done either way.
    static QString recordBulk(TOraSession &session, const BulkAction &bulk, int keepDays = -1);

    // The history's rows older than keepDays days, deleted in the open
    // transaction; returns how many.
    static int prune(TOraSession &session, int keepDays, const QDateTime &now);
};
