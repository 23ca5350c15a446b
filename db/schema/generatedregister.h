#pragma once

#include <QString>

class TOraSession;

// Writes a large register by statements that the engine expands itself
// (a numbers series joined with small value lists), so a million
// workstations take seconds rather than hours of single-row inserts.
// Keys come after the sequences' current values; the sequences are moved
// past the keys used.
class GeneratedRegister
{
public:
    explicit GeneratedRegister(TOraSession &session);

    // Expects the demo's departments and named configurations to be there.
    void writeWorkstations(int count);

private:
    qint64 draw(const QString &sequenceSql, const QString &column);
    void setSequence(const QString &name, qint64 lastValue);
    QString numbers(int count) const;
    QString dayExpression(const QString &daysSince2010) const;
    QString inventoryExpression(const QString &devId) const;
    void run(const QString &sql);

    TOraSession &m_session;
    bool m_sqlite;
};
