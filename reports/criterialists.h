#pragma once

#include <QList>
#include <QString>

class TOraSession;

// A department or branch offered for a report.
struct ReportDepartment
{
    qint64 id = 0;
    QString name; // upper case
};

// A device model offered for a report: the type word and the stored model
// (a system unit's configuration name).
struct ReportModel
{
    QString device;
    QString model;
};

// Which device types are asked for, in the order the lists write them.
struct DeviceTypes
{
    bool systemUnits = false;
    bool monitors = false;
    bool printers = false;
    bool upsUnits = false;

    static DeviceTypes all() { return {true, true, true, true}; }
};

// The two lists the report criteria are chosen from: departments and
// branches within the user's scope, and the models of the devices at the
// workstations of chosen departments.
class CriteriaLists
{
public:
    explicit CriteriaLists(TOraSession &session);

    // Departments (kind 0) before branches (kind 1), each by name; rows
    // without a kind are never offered.
    static QString departmentsSql(const QString &scopeClause, bool departments, bool branches);
    QList<ReportDepartment> departments(const QString &scopeClause, bool departments,
                                        bool branches);

    // The distinct models of the devices of the given types installed at
    // workstations of the chosen departments within the scope. Automatic
    // configurations are left out unless withAutomatic.
    static QString modelsSql(const QString &scopeClause, const QList<qint64> &chosenIds,
                             const DeviceTypes &types, bool withAutomatic);
    QList<ReportModel> models(const QString &scopeClause, const QList<qint64> &chosenIds,
                              const DeviceTypes &types, bool withAutomatic);

private:
    TOraSession &m_session;
};
