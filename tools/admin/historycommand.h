#pragma once

#include "registerhistory.h"

#include <QStringList>
#include <QTextStream>

class TOraSession;

// zivede-admin history [--arm N] [--device N] [--user NAME] [--from DATE]
// [--to DATE]: the register's changes, oldest first, one line each, fields
// separated by a tab: time, user, table, key, field, old value, new value,
// under a header line; nothing at all when there is no change.
class HistoryCommand
{
public:
    static constexpr const char *header =
        "CHANGED\tUSERNAME\tTABLENAME\tROWKEY\tFIELD\tOLDVALUE\tNEWVALUE";

    // Takes the option at arguments[i] (and its value) into filter; false
    // when it is none of the command's. Sets error for a bad value.
    static bool parseOption(const QStringList &arguments, qsizetype &i, HistoryFilter *filter,
                            QString *error);

    HistoryCommand(TOraSession &session, QTextStream &out);

    // Throws DbError.
    void run(const HistoryFilter &filter);

    // Who the register's history names for what zivede-admin changes:
    // "zivede-admin (ACCOUNT)", the account the tool runs under.
    static QString toolUser();

    // One change as the command prints it.
    static QString line(const HistoryEntry &entry);

private:
    TOraSession &m_session;
    QTextStream &m_out;
};
