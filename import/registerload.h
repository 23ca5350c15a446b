#pragma once

#include "clock.h"
#include "registerchangehook.h"
#include "toraquery.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ImportJournals;
class QWidget;
class TOraSession;
class UserInterface;
struct CheckResult;
struct ImportRow;

// What a load did.
struct LoadOutcome
{
    bool ran = false; // the register was wiped and the rows were loaded
    int loaded = 0;
    int failed = 0; // journaled as errors, or several workstations matched
    // The copy of the register taken before the wipe; empty when none was asked for.
    QString snapshot;
    // Stopped on request before sheet row stoppedBeforeRow: the rows above it
    // that loaded stay in the register.
    bool stopped = false;
    int stoppedBeforeRow = 0;
    // The connection was lost after the wipe: the rows after stoppedAt were
    // not loaded; interruption says so, with the way back.
    bool interrupted = false;
    int stoppedAt = 0; // the sheet row the load stopped at
    QString interruption;
};

// The reload of the whole register from a checked workbook: after the
// question and the confirmation code of the day, the register is wiped in
// one transaction and every marked row is loaded in a transaction of its own
// (department, workstation, configuration, device, installation), each into
// the load journal or the error journal. Questions and messages go through
// the UserInterface, so the dialog and the command line share it.
class RegisterLoad
{
public:
    // ConnectionLost: the row failed because the connection to the register
    // was lost; the load goes no further.
    enum class RowResult { Loaded, Failed, SeveralWorkstations, Skipped, ConnectionLost };

    RegisterLoad(TOraSession &session, UserInterface &ui, const ImportJournals &journals,
                 QWidget *parent = nullptr);
    ~RegisterLoad();

    // Two digits made from the date: year + month + 10 x day, its second and
    // third digits.
    static QString confirmationCode(const QDate &date);

    // Called with 0 to 100 as the rows go; the dialog shows a progress bar
    // and lets its window repaint.
    void setProgress(std::function<void(int percent)> progress)
    {
        m_progress = std::move(progress);
    }
    // Runs before the wipe, after everything that could refuse the load; its
    // answer is journaled. When it throws, the load stops with ImportError
    // and the register untouched.
    void setBeforeWipe(RegisterChangeHook hook) { m_beforeWipe = std::move(hook); }
    // Asked before each row once the register is wiped; true stops the load
    // there (the rows loaded stay, the journals say where it stopped).
    void setStopRequested(std::function<bool()> stopRequested)
    {
        m_stopRequested = std::move(stopRequested);
    }
    // What the load takes for now: the day whose code it asks for and the
    // installation date it writes. The system clock unless set.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The whole load of the rows check marked in check.markedFile, holding
    // the register's BulkActionLock (other users' changes kept out).
    // Throws OfficeError and IoError before the wipe with the register
    // untouched, DbError when another action holds the register, and
    // ImportError when a check before the wipe refused the load (texts too
    // long for their columns, a register that cannot be written, sequences
    // that do not draw, no snapshot) or the wipe failed and was rolled back.
    LoadOutcome run(const CheckResult &check);
    // The wipe was committed: the register holds only what this load wrote.
    bool wiped() const { return m_wiped; }

    // Loads one row (upper-cased already) in its own transaction; sheetRow
    // is what the journals name.
    RowResult loadRow(int sheetRow, const ImportRow &row);

private:
    struct Queries;
    struct MarkedRow;

    bool confirmed();
    void checkBeforeWipe(const std::vector<MarkedRow> &marked);
    [[noreturn]] void refuseBeforeWipe(const QString &why);
    QString copyBeforeWipe();
    // Journals a stop before sheetRow.
    void stopAt(LoadOutcome &outcome, int sheetRow);
    QString interruptionText(const LoadOutcome &outcome, int sheetRow) const;
    void wipe();
    qint64 departmentId(const QString &name);
    // -1 after the message for several workstations.
    qint64 workstationId(qint64 departmentId, const ImportRow &row);
    qint64 configurationId(const ImportRow &row, qint64 deviceId);
    qint64 nextValue(TOraQuery &query, const QString &field);

    TOraSession &m_session;
    UserInterface &m_ui;
    const ImportJournals &m_journals;
    QWidget *m_parent;
    std::unique_ptr<Queries> m_queries;
    // Departments in the register by name, known from committed rows: the
    // load looks each name up once. A row's new department joins them when
    // its row commits.
    QHash<QString, qint64> m_departments;
    std::optional<std::pair<QString, qint64>> m_newDepartment;
    std::function<void(int)> m_progress;
    std::function<bool()> m_stopRequested;
    RegisterChangeHook m_beforeWipe;
    Clock m_clock = systemClock();
    bool m_wiped = false;
};
