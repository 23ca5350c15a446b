/*
 * Runs one statement on the session inside a TransactionGuard after binding its typed parameters.
 * returnsRows decides between open, which prints a header and rows, and execute, which prints the
 * changed-row count. Output is flushed before the commit, which happens only when rollback is
 * false.
 */
#include "statementrunner.h"

#include "toraquery.h"
#include "torasession.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

StatementRunner::StatementRunner(TOraSession &session, QTextStream &out)
    : m_session(session)
    , m_out(out)
{
}

// A leading "select" or "with", after any whitespace or opening parentheses, counts as a query,
// whatever its case. "  (SELECT 1 FROM DUAL)" matches; "selection" does not because of \b.
bool StatementRunner::returnsRows(const QString &sql)
{
    static const QRegularExpression query(QStringLiteral("^[\\s(]*(select|with)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return query.match(sql).hasMatch();
}

// Null gives an empty cell. A QDate gets " 00:00:00" so it has the same shape as a datetime, and
// doubles go through numberText.
QString StatementRunner::cellText(const QVariant &value)
{
    if (value.isNull())
        return {};
    QString text;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        text = TOraQuery::numberText(value.toDouble());
        break;
    default:
        text = value.toString();
        break;
    }
    // One row, one line: a tab or line break inside a value would break it.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

void StatementRunner::run(const QString &sql, const std::vector<TypedParameter> &parameters,
                          bool rollback)
{
    TransactionGuard guard(m_session);
    TOraQuery query(&m_session);
    query.setSql(sql);
    for (const TypedParameter &parameter : parameters)
        parameter.bindTo(query);

    if (returnsRows(sql)) {
        query.open();
        // Column names are upper-cased for the header line.
        m_out << query.fieldNames().join(QLatin1Char('\t')).toUpper() << '\n';
        QStringList cells;
        // Rows are written as they are fetched, one line each.
        for (; !query.eof(); query.next()) {
            cells.clear();
            for (int i = 0; i < query.fieldCount(); ++i)
                cells << cellText(query.fieldValue(i));
            m_out << cells.join(QLatin1Char('\t')) << '\n';
        }
        query.close();
    } else {
        query.execute();
        m_out << query.rowsAffected() << '\n';
    }
    m_out.flush();
    // The commit comes only after the output is written.
    if (!rollback)
        guard.commit();
}
