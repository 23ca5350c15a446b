#pragma once

#include "admincommandline.h"

#include <QTextStream>

class TOraSession;

// Runs one statement in the Oracle dialect through the access layer, as the
// program would, and writes its outcome: for a query a header line of column
// names and one tab-separated line per row (NULL as nothing, dates as
// yyyy-mm-dd hh:mm:ss); for any other statement the number of rows changed.
// Commits afterwards, or rolls back when asked. Failures are thrown as DbError.
class StatementRunner
{
public:
    StatementRunner(TOraSession &session, QTextStream &out);

    void run(const QString &sql, const std::vector<TypedParameter> &parameters, bool rollback);

    static bool returnsRows(const QString &sql);
    static QString cellText(const QVariant &value);

private:
    TOraSession &m_session;
    QTextStream &m_out;
};
