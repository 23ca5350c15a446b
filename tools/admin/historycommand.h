#pragma once

#include "registerhistory.h"

#include <QStringList>
#include <QTextStream>

class QCommandLineParser;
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

    // The command's options, each taking a value.
    static constexpr const char *valueOptions = "arm device user from to";
    // Takes the options the parser found into filter; returns what is wrong
    // with a value, empty when nothing.
    static QString readOptions(const QCommandLineParser &parser, HistoryFilter *filter);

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
