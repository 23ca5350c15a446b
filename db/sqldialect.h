#pragma once

#include "sqltokens.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The program's statement as one engine runs it.
struct TranslatedStatement
{
    enum class Kind { Query, Change, Other };

    QString text;       // the engine's text, parameters as positional "?"
    QStringList params; // parameter names (upper case) in the order of the "?" marks
    Kind kind = Kind::Other;
    // Set when the statement only draws a number from a sequence
    // ("select SEQ.NextVal@PROD ALIAS from dual"). The text is empty when the
    // engine serves sequences itself rather than in SQL.
    QString sequenceName;
    QString sequenceAlias;
};

// Turns statements written in the Oracle dialect into the text of one engine,
// keeping Oracle's meaning: the link suffix and DUAL go, '' becomes NULL,
// concatenation treats NULL as empty, DECODE and TO_CHAR become standard
// SQL, and each engine overrides the hooks where its SQL differs.
// Translations are cached by the Oracle text.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    const TranslatedStatement &translate(const QString &oracleSql) const;

    // Values as the engine wants them bound: dates as text in ISO form,
    // empty strings as a typed NULL.
    virtual QVariant bindValue(const QVariant &value) const;

protected:
    // Sequences drawn in SQL (nextval); false when the engine serves them itself.
    virtual bool sequencesInSql() const = 0;
    // SQLite puts NULLs first when ascending; Oracle puts them last.
    virtual bool needsExplicitNullOrdering() const = 0;
    // PostgreSQL's LIKE has a backslash escape by default; Oracle's has none.
    virtual bool needsEmptyLikeEscape() const = 0;
    // PostgreSQL has no UPPER over numbers.
    virtual bool needsTextCastInUpper() const = 0;
    // PostgreSQL's COALESCE wants its operands of one type; SQLite's ||
    // turns numbers into text by itself (and a CAST per row costs there).
    virtual bool needsTextCastInConcatenation() const = 0;
    // PostgreSQL 15 wants an alias on every inline view.
    virtual bool needsInlineViewAlias() const = 0;
    // A 'dd.mm.yyyy' literal as the engine compares it with a DATE column.
    virtual QString dateLiteral(const QString &ddmmyyyy) const;
    virtual QString sequenceCall(const QString &sequenceName) const;

private:
    TranslatedStatement translateUncached(const QString &oracleSql) const;
    void rewriteLevel(SqlNodes &nodes, bool topLevel, int &viewCounter) const;
    void rewriteFunctions(SqlNodes &nodes) const;
    void rewriteConcatenation(SqlNodes &nodes) const;
    void rewriteLike(SqlNodes &nodes) const;
    void rewriteOrderBy(SqlNodes &nodes) const;
    void rewriteInlineViews(SqlNodes &nodes, int &viewCounter) const;
    void render(const SqlNodes &nodes, QString &out, QStringList &params) const;

    mutable QHash<QString, TranslatedStatement> m_cache;
};
