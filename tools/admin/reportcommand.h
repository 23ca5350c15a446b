#pragma once

#include "reportoptions.h"

#include <QTextStream>

class TOraSession;

// Builds a report as the report window does, from the same definitions,
// and writes it to a file instead of opening it. Returns the exit code:
// 0 written, 3 no data (nothing written), 1 the file could not be written.
// Database failures are thrown as DbError.
class ReportCommand
{
public:
    static constexpr int noDataExitCode = 3;

    ReportCommand(TOraSession &session, QTextStream &out, QTextStream &err);

    int run(const ReportOptions &options);

private:
    TOraSession &m_session;
    QTextStream &m_out;
    QTextStream &m_err;
};
