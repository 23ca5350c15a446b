#pragma once

#include "toraquery.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TOraSession;

// One row of the list of departments and branches.
struct DepartmentRow
{
    QString kindText; // "Отдел ТАРВИС", "Филиал", or empty when the kind is not set
    QVariant filFlag; // 0, 1 or null
    QString name;
    qint64 id = 0;
};

// The departments and branches of INVENT_DEPTS as the departments window keeps
// them; every change is committed at once.
class DepartmentStore
{
public:
    static constexpr qint64 firstId = 1001;
    static constexpr int nameLength = 150;

    explicit DepartmentStore(TOraSession &session);

    // Departments first, then branches, then rows without a kind; by name within.
    QList<DepartmentRow> list();
    // The number offered for a new department: the largest plus one.
    qint64 nextId();
    // Writes the department under id: an update when the row exists, else an
    // insert. A new department whose number another user has taken meanwhile
    // goes in under the next free number instead of overwriting theirs.
    // Returns the number written.
    qint64 save(qint64 id, const QString &name, bool branch, bool isNew);
    void remove(qint64 id);
    // The department as the register holds it, read after taking its row
    // for a transaction (a save by anyone else waits until it ends); nothing
    // when it is gone.
    std::optional<DepartmentRow> lockedRow(qint64 id);
    // How many workstations name the department.
    qint64 workstationCount(qint64 id);

private:
    bool exists(qint64 id);
    void write(const QString &sql, qint64 id, const QString &name, bool branch);

    TOraSession &m_session;
    TOraQuery m_listQuery; // TDQuery
    TOraQuery m_editQuery; // TDEditQuery
};
