/*
 * Implements zivede-admin history. readOptions runs while the command line is parsed and fills a
 * HistoryFilter. run later uses an open session to check that the register keeps history, then
 * prints the matching changes as tab-separated lines under a fixed header. toolUser names the tool
 * in the history for changes made through it.
 */
#include "historycommand.h"

#include "dberror.h"
#include "reportoptions.h"

#include <QCommandLineParser>

namespace {

// One change, one line: a tab or line break inside a value would break it.
QString cell(QString text)
{
    // For example, "a\r\nb" becomes "a  b", so a single entry never spans two lines or gains extra
    // columns.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString HistoryCommand::readOptions(const QCommandLineParser &parser, HistoryFilter *filter)
{
    filter->user = parser.value(QStringLiteral("user"));
    // --arm and --device follow one rule and are handled in one loop.
    for (const QString &option : {QStringLiteral("arm"), QStringLiteral("device")}) {
        const QString value = parser.value(option);
        bool ok = false;
        // When the option is unset the value is empty, the conversion fails and 0 is stored
        // without complaint.
        const qint64 number = value.toLongLong(&ok);
        // "--arm 0", "--arm -3" and "--arm x" are all refused.
        if (parser.isSet(option) && (!ok || number <= 0))
            return QStringLiteral("--%1: \"%2\" не номер").arg(option, value);
        (option == QLatin1String("arm") ? filter->armId : filter->devId) = number;
    }
    // --to is read only when --from was fine, so just the first bad date is reported.
    QString error = ReportOptions::readDate(parser, QStringLiteral("from"), &filter->from);
    return error.isEmpty() ? ReportOptions::readDate(parser, QStringLiteral("to"), &filter->to)
                           : error;
}

QString HistoryCommand::toolUser()
{
    // USER is tried first, then LOGNAME; with neither set, the name carries no account.
    QString account = qEnvironmentVariable("USER");
    if (account.isEmpty())
        account = qEnvironmentVariable("LOGNAME");
    return account.isEmpty() ? QStringLiteral("zivede-admin")
                             : QStringLiteral("zivede-admin (%1)").arg(account);
}

HistoryCommand::HistoryCommand(TOraSession &session, QTextStream &out)
    : m_session(session)
    , m_out(out)
{
}

QString HistoryCommand::line(const HistoryEntry &entry)
{
    // The time is not passed through cell because its format has no tabs or breaks; every other
    // field is.
    return QStringList{entry.changed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       cell(entry.user),
                       cell(entry.table),
                       cell(entry.key),
                       cell(entry.field),
                       cell(entry.oldValue),
                       cell(entry.newValue)}
        .join(QLatin1Char('\t'));
}

void HistoryCommand::run(const HistoryFilter &filter)
{
    // An older register gets a message pointing to upgrade instead of a read against history that
    // is not there.
    if (!RegisterHistory::isKept(m_session))
        throw DbError(QStringLiteral("Реестр не ведет историю изменений: он создан до нее. "
                                     "Добавьте ее командой zivede-admin upgrade."));
    const QList<HistoryEntry> entries = RegisterHistory::read(m_session, filter);
    // With no entries the header is skipped too, so the output stays empty.
    if (entries.isEmpty())
        return;
    m_out << header << '\n';
    for (const HistoryEntry &entry : entries)
        m_out << line(entry) << '\n';
    m_out.flush();
}
