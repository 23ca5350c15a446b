#pragma once

#include <QString>

class TOraSession;

// Oracle undoes a failed statement alone. A transaction opened for a change
// is rolled back whole when the change fails; inside an older transaction,
// engines that would abort all of it get a savepoint around the statement.
class StatementScope
{
public:
    // change: the statement changes data, and opens the transaction if none is open.
    StatementScope(TOraSession &session, const QString &sql, bool change);
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;

    // The statement succeeded.
    void keep();
    // The statement failed: undo it (or its transaction) as above.
    void undo();

private:
    void run(const QString &command);

    TOraSession &m_session;
    bool m_opened = false;
    bool m_wholeTransaction = false;
    bool m_guarded = false;
};
