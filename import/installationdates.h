#pragma once

#include "registerchangehook.h"

#include <QDate>
#include <QVariant>

#include <functional>
#include <optional>

class TOraSession;

// The installation dates of the register's devices, taken from the table
// INVENT_DATES that the fixed-asset accounting system fills: a device whose
// inventory number is listed there gets that date (the first row's, when the
// number is listed twice), one without a number 01.01.1991, one whose number
// is not listed 01.01.1993.
class InstallationDates
{
public:
    struct Matches
    {
        int devices = 0;
        int matches = 0; // devices whose number the accounting table lists
    };

    static QDate noNumberDate() { return QDate(1991, 1, 1); }
    static QDate unlistedDate() { return QDate(1993, 1, 1); }

    explicit InstallationDates(TOraSession &session);

    // Changes nothing; nothing when the register has no device.
    std::optional<Matches> count();

    // Called with 0 to 100 as the updates go.
    void setProgress(std::function<void(int percent)> progress)
    {
        m_progress = std::move(progress);
    }
    // Runs after every date has been found usable, before the first update.
    // When it throws, apply() throws ImportError and changes nothing.
    void setBeforeChange(RegisterChangeHook hook) { m_beforeChange = std::move(hook); }
    // What the hook answered on the last apply(); empty when it did not run.
    QString snapshot() const { return m_snapshot; }

    // Sets the date of every installation record of every device, all in one
    // transaction, and returns the number of records changed. Every date is
    // found first: when an accounting date is empty or not a date, throws
    // ImportError naming those inventory numbers and changes nothing; a
    // database failure rolls back every update of the run.
    int apply();

    // The date an accounting row holds (a date or date-time value, or its
    // text); invalid when it holds none. The time of day is dropped.
    static QDate accountingDate(const QVariant &value);

private:
    TOraSession &m_session;
    std::function<void(int)> m_progress;
    RegisterChangeHook m_beforeChange;
    QString m_snapshot;
};
