#include "historycommand.h"

#include "dberror.h"
#include "reportoptions.h"

namespace {

// One change, one line: a tab or line break inside a value would break it.
QString cell(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

bool HistoryCommand::parseOption(const QStringList &arguments, qsizetype &i, HistoryFilter *filter,
                                 QString *error)
{
    const QString &option = arguments.at(i);
    static const QStringList options = {QStringLiteral("--arm"), QStringLiteral("--device"),
                                        QStringLiteral("--user"), QStringLiteral("--from"),
                                        QStringLiteral("--to")};
    if (!options.contains(option))
        return false;
    if (i + 1 >= arguments.size()) {
        *error = QStringLiteral("После %1 нужно значение").arg(option);
        return true;
    }
    const QString value = arguments.at(++i);
    if (option == QLatin1String("--arm") || option == QLatin1String("--device")) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number <= 0)
            *error = QStringLiteral("%1: \"%2\" не номер").arg(option, value);
        else
            (option == QLatin1String("--arm") ? filter->armId : filter->devId) = number;
    } else if (option == QLatin1String("--user")) {
        filter->user = value;
    } else {
        const QDate date = ReportOptions::parseDate(value);
        if (!date.isValid())
            *error =
                QStringLiteral("%1: \"%2\" не дата (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)").arg(option, value);
        else
            (option == QLatin1String("--from") ? filter->from : filter->to) = date;
    }
    return true;
}

QString HistoryCommand::toolUser()
{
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
    if (!RegisterHistory::isKept(m_session))
        throw DbError(QStringLiteral("Реестр не ведет историю изменений: он создан до нее. "
                                     "Добавьте ее командой zivede-admin upgrade."));
    const QList<HistoryEntry> entries = RegisterHistory::read(m_session, filter);
    if (entries.isEmpty())
        return;
    m_out << header << '\n';
    for (const HistoryEntry &entry : entries)
        m_out << line(entry) << '\n';
    m_out.flush();
}
