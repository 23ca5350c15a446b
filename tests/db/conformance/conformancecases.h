#pragma once

#include "typedparameter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TOraQuery;

// Rows a statement should give: the column names ("-" leaves one unchecked)
// and the rows as text, NULL written as nullText. Rows of one group may come in
// any order among themselves; groups follow each other in order when the
// statement is ordered.
struct ExpectedRows
{
    QStringList columns;
    QList<QList<QStringList>> groups;

    int rowCount() const;
};

struct CaseCheck
{
    QString sql;
    ExpectedRows rows;
};

struct ConformanceCase
{
    enum class Kind { Rows, Changed, Sequence };

    QString file;
    QString name;
    QString sql;
    QStringList setup;
    QList<TypedParameter> params;
    Kind kind = Kind::Rows;
    ExpectedRows rows;
    int changed = 0;
    QList<CaseCheck> checks;
    QString sequenceColumn;
};

struct FixtureStatement
{
    QString sql;
    QList<TypedParameter> params;
};

namespace conformance {

// The text a NULL field is written as, in the files and in comparisons.
inline const QString nullText = QStringLiteral("\\N");

// Reads a case file; on a format error returns false with the file, line and
// reason in *error.
bool parseCaseFile(const QString &path, QList<ConformanceCase> &cases, QString *error);
bool parseFixture(const QString &path, QList<FixtureStatement> &statements, QString *error);

void applyParams(TOraQuery &query, const QList<TypedParameter> &params);

// Whether the statement orders its own rows: an ORDER BY outside any
// parentheses and quotes (also when glued to the token before it).
bool hasTopLevelOrderBy(const QString &sql);

// A field as the comparison reads it: NULL as nullText, dates as
// 'yyyy-mm-dd hh:mm:ss', whole numbers without a fraction.
QString fieldText(const QVariant &value);

// Reads every row of an open query.
QList<QStringList> readRows(TOraQuery &query);

// Compares column names and rows; returns "" when they agree, else a
// description of the difference.
QString compareRows(const ExpectedRows &expected, const QStringList &columns,
                    const QList<QStringList> &actual, bool ordered);

} // namespace conformance
