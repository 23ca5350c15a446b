#pragma once

#include <QDate>
#include <QRandomGenerator>
#include <QString>

#include <memory>

class TOraQuery;
class TOraSession;

// Writes a demo register through the access layer with the program's own kind
// of statements. The generator has a fixed seed: every run writes the same
// register.
class DemoRegister
{
public:
    explicit DemoRegister(TOraSession &session);
    ~DemoRegister();

    // Departments, branches, the users of OPER and their privileges.
    void writeOrganisation();
    // Named configurations, workstations with devices, installation dates.
    void writeWorkstations(int count);

    // Departments written by writeOrganisation(): ids first..last.
    static constexpr int firstDeptId = 1001;
    static int lastDeptId();

private:
    qint64 nextValue(const QString &sequenceSql, const QString &column);
    void insertDevice(qint64 armId, int devType, const QDate &installed, bool writtenOff);
    QString nextInventoryNumber();
    QDate randomDate();
    template<typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[m_random.bounded(int(N))];
    }

    TOraSession &m_session;
    QRandomGenerator m_random;
    int m_inventoryCounter = 0;
    std::unique_ptr<TOraQuery> m_sequence;
    std::unique_ptr<TOraQuery> m_insertArm;
    std::unique_ptr<TOraQuery> m_insertUnit;
    std::unique_ptr<TOraQuery> m_insertModelDevice;
    std::unique_ptr<TOraQuery> m_insertLink;
    std::unique_ptr<TOraQuery> m_insertShip;
    std::unique_ptr<TOraQuery> m_insertDate;
    QList<qint64> m_namedShips;
};
