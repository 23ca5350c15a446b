#pragma once

#include "toraquery.h"
#include "torasession.h"

#include <QStringList>

// The rows of a query as "a | b | c" texts, for comparing a register's
// contents in one go.
inline QStringList rowsOf(TOraSession &session, const QString &sql)
{
    TOraQuery query(&session);
    query.setSql(sql);
    query.open();
    QStringList rows;
    for (; !query.eof(); query.next()) {
        QStringList values;
        for (int i = 0; i < query.fieldCount(); ++i)
            values << TOraQuery::displayText(query.fieldValue(i));
        rows << values.join(QStringLiteral(" | "));
    }
    return rows;
}

inline qint64 countOf(TOraSession &session, const QString &table)
{
    TOraQuery query(&session);
    query.setSql(QStringLiteral("select count(*) N from ZEM_DEVELOPER.%1@PROD").arg(table));
    query.open();
    return query.fieldAsInteger(QStringLiteral("N"));
}

// A trigger that makes a statement on a table fail, so a test can see what
// a failure leaves behind. condition is in SQL over NEW (an insert) or
// empty (every row of a delete).
inline void addRefusingTrigger(TOraSession &session, const QString &backend, const QString &name,
                               const QString &event, const QString &table, const QString &condition)
{
    if (backend == QLatin1String("sqlite")) {
        session.executeNative(
            QStringLiteral("CREATE TRIGGER ZEM_DEVELOPER.%1 BEFORE %2 ON %3 %4 "
                           "BEGIN SELECT RAISE(ABORT, 'refused by %1'); END")
                .arg(name, event, table,
                     condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition));
        return;
    }
    session.executeNative(
        QStringLiteral("CREATE FUNCTION zem_developer.%1() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN RAISE "
                       "EXCEPTION 'refused by %1'; END IF; RETURN %3; END $$")
            .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition,
                 event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW")));
    session.executeNative(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON zem_developer.%3 FOR "
                                         "EACH ROW EXECUTE FUNCTION zem_developer.%1()")
                              .arg(name, event, table.toLower()));
}
