#pragma once

#include "registerchangehook.h"
#include "workbookcheck.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <optional>

class ImportJournals;
class TOraSession;

// The import from the shell: the check of a workbook, the reload of the
// register from it and the installation dates, with the journals written as
// the import dialog writes them. Each returns the exit code: 0 done, 1 refused
// or failed (the reason on err).
class ImportCommands
{
public:
    // The session is used by the load and the dates; the check reads no register.
    ImportCommands(TOraSession *session, QTextStream &out, QTextStream &err);

    // logsFolder: where the journals go (made when missing); empty for the
    // dialog's folder. An .xls is checked in its .xlsx copy beside it, which
    // must not exist yet unless replaceCopy.
    int check(const QString &file, const QString &logsFolder, bool replaceCopy = false);
    // Refuses before anything changes unless code is today's confirmation code.
    int load(const QString &file, const QString &code, const QString &logsFolder,
             bool replaceCopy = false);
    int installDates(bool countOnly);

    // Called before the load's wipe and before the dates change; the name it
    // answers is printed as "snapshot=NAME" before the last line.
    void setRegisterChangeHook(RegisterChangeHook hook) { m_hook = std::move(hook); }

private:
    std::optional<CheckResult> checkWorkbook(const QString &file, const ImportJournals &journals,
                                             bool replaceCopy);
    // Runs command; a failure is said on err and gives 1.
    int guarded(const std::function<int()> &command);

    TOraSession *m_session;
    QTextStream &m_out;
    QTextStream &m_err;
    RegisterChangeHook m_hook;
};
