#pragma once

#include "reportdefinition.h"
#include "reportoptions.h"

#include <QTextStream>

class TOraSession;

// Builds a report as the report window does, from the same definitions,
// and writes it to a file instead of opening it, row by row as it is read. Returns the exit code:
// 0 written, 3 no data (nothing written), 1 the file could not be written.
// Database failures are thrown as DbError.
class ReportCommand
{
public:
    static constexpr int noDataExitCode = 3;

    ReportCommand(TOraSession &session, QTextStream &out, QTextStream &err);

    // A line on err that tells the rows written so far, rewritten in place:
    // for a terminal, not for a file or a pipe.
    void setProgressShown(bool shown) { m_progressShown = shown; }

    int run(const ReportOptions &options);
    // What the options choose, as the report's statements take it: unset
    // choices filled from the register (every department, the period of its
    // installations); every model is left to the statement
    // (ReportCriteria::everyModel). Throws DbError.
    ReportCriteria criteria(const ReportOptions &options);

private:
    TOraSession &m_session;
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_progressShown = false;
};
