/*
 * Translates the program's Oracle SQL for another engine. tokenizeSql and parseSqlTree turn the
 * text into nodes whose parenthesised groups hold children. rewriteLevel then rewrites each level
 * in place, inner groups first, and render writes the tree back with '?' for each parameter.
 * Predicates such as sequencesInSql and needsExplicitNullOrdering decide which rewrites run, and
 * translate keeps each result by its source text. The helpers above it find an operand's bounds by
 * scanning the nodes of one level left or right.
 */
#include "sqldialect.h"

#include "dberror.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// Words after which a parenthesised group is not a function's argument list.
bool isKeyword(const SqlNode &node)
{
    // Compared without case; a group or a non-word token is never a keyword.
    static const QStringList keywords = {
        QStringLiteral("AND"),       QStringLiteral("OR"),      QStringLiteral("NOT"),
        QStringLiteral("IN"),        QStringLiteral("EXISTS"),  QStringLiteral("WHEN"),
        QStringLiteral("THEN"),      QStringLiteral("ELSE"),    QStringLiteral("SELECT"),
        QStringLiteral("WHERE"),     QStringLiteral("ON"),      QStringLiteral("BY"),
        QStringLiteral("FROM"),      QStringLiteral("JOIN"),    QStringLiteral("AS"),
        QStringLiteral("VALUES"),    QStringLiteral("SET"),     QStringLiteral("INTO"),
        QStringLiteral("HAVING"),    QStringLiteral("UNION"),   QStringLiteral("ALL"),
        QStringLiteral("DISTINCT"),  QStringLiteral("CASE"),    QStringLiteral("END"),
        QStringLiteral("LIKE"),      QStringLiteral("BETWEEN"), QStringLiteral("IS"),
        QStringLiteral("ANY"),       QStringLiteral("SOME"),    QStringLiteral("MINUS"),
        QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),  QStringLiteral("RETURN"),
        QStringLiteral("ESCAPE"),    QStringLiteral("USING"),   QStringLiteral("OVER")};
    if (node.isGroup || node.token.kind != SqlToken::Kind::Word)
        return false;
    return keywords.contains(node.token.text, Qt::CaseInsensitive);
}

bool isName(const SqlNode &node)
{
    // Quoted names count as names, and so do keywords, being plain words.
    return !node.isGroup && (node.token.kind == SqlToken::Kind::Word ||
                             node.token.kind == SqlToken::Kind::QuotedName);
}

// The sequence and alias of "select SEQ.NextVal[@LINK] [ALIAS] [from
// dual[@LINK]]", as the program writes a draw of one number.
std::optional<std::pair<QString, QString>> sequenceDraw(const SqlNodes &nodes)
{
    // Link suffixes go first, then one trailing ';' and a closing FROM DUAL; what is left must be
    // exactly SELECT name . NEXTVAL with an optional alias. "select Inv_Seq.NextVal@PROD id from
    // dual" gives (INV_SEQ, ID); without an alias the alias is NEXTVAL.
    SqlNodes v;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isSymbol("@") && i + 1 < nodes.size() && isName(nodes[i + 1]))
            ++i; // the link suffix
        else
            v.push_back(nodes[i]);
    }
    if (!v.empty() && v.back().isSymbol(";"))
        v.pop_back();
    if (v.size() >= 2 && v[v.size() - 2].isWord("FROM") && v.back().isWord("DUAL"))
        v.resize(v.size() - 2);
    const bool shape = (v.size() == 4 || v.size() == 5) && v[0].isWord("SELECT") && isName(v[1]) &&
                       v[2].isSymbol(".") && v[3].isWord("NEXTVAL") &&
                       (v.size() == 4 || isName(v[4]));
    if (!shape)
        return std::nullopt;
    return std::pair(v[1].token.text.toUpper(),
                     v.size() == 5 ? v[4].token.text.toUpper() : QStringLiteral("NEXTVAL"));
}

// Index just past the operand that starts at i: a CASE expression, a
// parenthesised group, a (qualified) name or function call, or one token.
qsizetype atomEnd(const SqlNodes &v, qsizetype i)
{
    const qsizetype n = qsizetype(v.size());
    if (i >= n)
        return n;
    if (v[i].isSymbol("+") || v[i].isSymbol("-"))
        ++i;
    if (i >= n)
        return n;
    // CASE is paired with its END by counting nesting; an unmatched CASE runs to the end of the
    // list.
    if (v[i].isWord("CASE")) {
        int depth = 0;
        for (qsizetype j = i; j < n; ++j) {
            if (v[j].isWord("CASE"))
                ++depth;
            else if (v[j].isWord("END") && --depth == 0)
                return j + 1;
        }
        return n;
    }
    if (v[i].isGroup || !isName(v[i]))
        return i + 1;
    // A name takes its dotted parts, a final .* included, then one group as its argument list
    // unless the first name is a keyword. In "a.b.f(x) + 1" the operand ends after (x); in "IN (1,
    // 2)" it ends right after IN.
    qsizetype j = i + 1;
    while (j + 1 < n && v[j].isSymbol(".") && (isName(v[j + 1]) || v[j + 1].isSymbol("*")))
        j += 2;
    if (j < n && v[j].isGroup && !isKeyword(v[i]))
        ++j;
    return j;
}

// Index of the first node of the operand that ends just before end.
qsizetype atomStart(const SqlNodes &v, qsizetype end)
{
    qsizetype k = end - 1;
    if (k < 0)
        return 0;
    if (v[k].isWord("END")) {
        int depth = 0;
        for (qsizetype j = k; j >= 0; --j) {
            if (v[j].isWord("END"))
                ++depth;
            else if (v[j].isWord("CASE") && --depth == 0)
                return j;
        }
        return 0;
    }
    // A group is a call only when a non-keyword name precedes it, and then that name's dotted
    // prefix is taken too. So in "x || s.f(y)" the operand starts at s, while in "IN (1, 2)" it is
    // just the group.
    if (v[k].isGroup) {
        if (k == 0 || !isName(v[k - 1]) || isKeyword(v[k - 1]))
            return k;
        --k;
    }
    if (isName(v[k])) {
        while (k >= 2 && v[k - 1].isSymbol(".") && isName(v[k - 2]))
            k -= 2;
    }
    return k;
}

// Whether the node can end an operand: a value, a name, a group or END.
bool endsOperand(const SqlNode &node)
{
    // A non-keyword word counts as a name. concatOperandStart uses this to tell a binary + or -
    // from a sign.
    if (node.isGroup || node.isWord("END"))
        return true;
    switch (node.token.kind) {
    case SqlToken::Kind::Number:
    case SqlToken::Kind::String:
    case SqlToken::Kind::QuotedName:
    case SqlToken::Kind::Param:
        return true;
    case SqlToken::Kind::Word:
        return !isKeyword(node);
    default:
        return false;
    }
}

bool isArithmetic(const SqlNode &node, bool additive)
{
    return node.isSymbol("*") || node.isSymbol("/") ||
           (additive && (node.isSymbol("+") || node.isSymbol("-")));
}

// Oracle evaluates +, - and || at one level from left to right, * and /
// before them; SQLite binds || tighter than all of them. So the left operand
// of || takes in the arithmetic before it (1 + 2 || 3 is '33')...
qsizetype concatOperandStart(const SqlNodes &v, qsizetype end)
{
    // Walks left over + - * / while an operand precedes each operator. For "1 + 2 || 3" it starts
    // at 2, sees '+' after the operand 1 and moves to 1. In "x = -a || b" the '-' follows '=', so
    // it is a sign and the operand is "-a".
    qsizetype start = atomStart(v, end);
    while (start >= 1 && isArithmetic(v[start - 1], true)) {
        if (start >= 2 && endsOperand(v[start - 2]))
            start = atomStart(v, start - 1);
        else if (v[start - 1].isSymbol("-") || v[start - 1].isSymbol("+"))
            return start - 1; // a sign
        else
            break;
    }
    return start;
}

// ...and the right one the products after it.
qsizetype concatOperandEnd(const SqlNodes &v, qsizetype i)
{
    // Takes only * and /, as + and - after || apply to the whole chain in Oracle: in "a || b * 2 +
    // 1" the right operand is "b * 2". The end + 1 test requires an operand after the operator.
    qsizetype end = atomEnd(v, i);
    while (end + 1 < qsizetype(v.size()) && isArithmetic(v[end], false))
        end = atomEnd(v, end + 1);
    return end;
}

std::vector<SqlNodes> splitByComma(const SqlNodes &nodes)
{
    // Commas inside nested groups don't split, being in their children; an empty list gives one
    // empty part.
    std::vector<SqlNodes> parts(1);
    for (const SqlNode &node : nodes) {
        if (node.isSymbol(","))
            parts.emplace_back();
        else
            parts.back().push_back(node);
    }
    return parts;
}

SqlNodes slice(const SqlNodes &v, qsizetype from, qsizetype to)
{
    return SqlNodes(v.begin() + from, v.begin() + to);
}

// The result is a group around CAST(operand AS TEXT), so it renders in its own parentheses and
// stays one operand.
SqlNode castToText(SqlNodes operand)
{
    operand.push_back(SqlNode::word(QStringLiteral("AS")));
    operand.push_back(SqlNode::word(QStringLiteral("TEXT")));
    return SqlNode::group(
        {SqlNode::word(QStringLiteral("CAST")), SqlNode::group(std::move(operand))});
}

} // namespace

const TranslatedStatement &SqlDialect::translate(const QString &oracleSql) const
{
    // Keyed by the exact text, so texts that differ only in case or spacing are translated
    // separately. A translation that throws DbError is not stored, so the same text throws again.
    auto it = m_cache.constFind(oracleSql);
    if (it == m_cache.constEnd())
        it = m_cache.insert(oracleSql, translateUncached(oracleSql));
    return *it;
}

QVariant SqlDialect::bindValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QString:
        // Oracle keeps no empty strings: '' is NULL, so an empty password never matches.
        if (value.toString().isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        return value;
    // A date that is no date (Qt's null or invalid one) is NULL.
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return QVariant(QMetaType::fromType<QString>());
        // Both date types are sent as text in one "yyyy-MM-dd hh:mm:ss" form, a QDate with a zero
        // time.
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return QVariant(QMetaType::fromType<QString>());
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return value;
    }
}

QString SqlDialect::dateLiteral(const QString &ddmmyyyy) const
{
    // Returns the text as given; render calls this for every non-raw string literal shaped
    // dd.mm.yyyy.
    return ddmmyyyy;
}

QString SqlDialect::sequenceCall(const QString &sequenceName) const
{
    // rewriteLevel puts the result as a raw string inside nextval(...), so INV_SEQ.NEXTVAL becomes
    // nextval('inv_seq').
    return sequenceName.toLower();
}

TranslatedStatement SqlDialect::translateUncached(const QString &oracleSql) const
{
    SqlNodes nodes = parseSqlTree(tokenizeSql(oracleSql));
    TranslatedStatement result;

    // Only the first token decides the kind: SELECT or WITH is a query, and INSERT, UPDATE, DELETE
    // or MERGE a change. Anything else, or a statement opening with a group, keeps the default
    // kind.
    if (!nodes.empty() && !nodes.front().isGroup) {
        const SqlToken &first = nodes.front().token;
        if (first.isWord("SELECT") || first.isWord("WITH"))
            result.kind = TranslatedStatement::Kind::Query;
        else if (first.isWord("INSERT") || first.isWord("UPDATE") || first.isWord("DELETE") ||
                 first.isWord("MERGE"))
            result.kind = TranslatedStatement::Kind::Change;
    }

    // "select SEQ.NextVal ALIAS from dual": an engine that keeps sequences
    // itself serves it; the others may, inside a bulk write, serve it from
    // numbers drawn in blocks, and otherwise run the text.
    if (const auto draw = sequenceDraw(nodes)) {
        result.sequenceName = draw->first;
        result.sequenceAlias = draw->second;
        // Without sequences in SQL only the name and alias are returned, and text and params are
        // left unset.
        if (!sequencesInSql())
            return result;
    }

    // One counter for the whole statement keeps each added view alias distinct. Inner levels are
    // rewritten first, so their views get the lower numbers.
    int viewCounter = 0;
    rewriteLevel(nodes, true, viewCounter);
    render(nodes, result.text, result.params);
    return result;
}

void SqlDialect::rewriteLevel(SqlNodes &nodes, bool topLevel, int &viewCounter) const
{
    // The link suffix: NAME@PROD is NAME here.
    for (qsizetype i = 0; i + 1 < qsizetype(nodes.size());) {
        if (nodes[i].isSymbol("@") && isName(nodes[i + 1]))
            nodes.erase(nodes.begin() + i, nodes.begin() + i + 2);
        else
            ++i;
    }
    // One-row DUAL: both engines select without FROM.
    for (qsizetype i = 0; i + 1 < qsizetype(nodes.size());) {
        if (nodes[i].isWord("FROM") && nodes[i + 1].isWord("DUAL"))
            nodes.erase(nodes.begin() + i, nodes.begin() + i + 2);
        else
            ++i;
    }
    // Children are rewritten before this level, so the groups built below wrap text that is
    // already translated and are not visited again.
    for (SqlNode &node : nodes) {
        if (node.isGroup)
            rewriteLevel(node.children, false, viewCounter);
    }
    // SEQ.NEXTVAL
    for (qsizetype i = 0; i + 2 < qsizetype(nodes.size()); ++i) {
        // On an engine without SQL sequences, a draw inside a larger statement is refused. At the
        // top level the text is left as written, since sequenceDraw has already judged the whole
        // statement. Otherwise the three nodes become nextval and a group, with i on nextval.
        if (isName(nodes[i]) && nodes[i + 1].isSymbol(".") && nodes[i + 2].isWord("NEXTVAL")) {
            if (!sequencesInSql()) {
                if (topLevel)
                    continue; // checked as a whole statement by the caller
                throw DbError(QStringLiteral("Номер последовательности выдается только "
                                             "запросом вида select SEQ.NextVal from dual"));
            }
            const QString call = sequenceCall(nodes[i].token.text);
            nodes.erase(nodes.begin() + i, nodes.begin() + i + 3);
            nodes.insert(nodes.begin() + i, {SqlNode::word(QStringLiteral("nextval")),
                                             SqlNode::group({SqlNode::rawString(call)})});
        }
    }
    // Functions go before ||, so a DECODE's CASE group counts as one operand. || goes before LIKE,
    // so a concatenated pattern is one NULLIF call and ESCAPE lands after all of it.
    rewriteFunctions(nodes);
    rewriteConcatenation(nodes);
    if (needsEmptyLikeEscape())
        rewriteLike(nodes);
    if (needsExplicitNullOrdering())
        rewriteOrderBy(nodes);
    if (needsInlineViewAlias())
        rewriteInlineViews(nodes, viewCounter);
}

void SqlDialect::rewriteFunctions(SqlNodes &nodes) const
{
    // Visits each word followed directly by a group. TO_CHAR with one argument becomes a text
    // cast, while one with a format stays. NVL is renamed COALESCE, and UPPER and LOWER cast their
    // argument when the dialect asks for it.
    for (qsizetype i = 0; i + 1 < qsizetype(nodes.size()); ++i) {
        SqlNode &name = nodes[i];
        SqlNode &args = nodes[i + 1];
        if (name.isGroup || name.token.kind != SqlToken::Kind::Word || !args.isGroup)
            continue;
        if (name.isWord("DECODE")) {
            const std::vector<SqlNodes> parts = splitByComma(args.children);
            if (parts.size() < 3)
                throw DbError(QStringLiteral("DECODE: слишком мало аргументов"));
            SqlNodes caseNodes{SqlNode::word(QStringLiteral("CASE"))};
            // Parts after the first pair up as search and result, and an odd part left over is the
            // default. With six parts pairsEnd is 1 + 5 / 2 * 2 = 5: pairs start at 1 and 3, and
            // part 5 goes to ELSE. With five parts pairsEnd is 5 and there is no ELSE.
            const size_t pairsEnd = 1 + (parts.size() - 1) / 2 * 2;
            for (size_t p = 1; p + 1 < parts.size() && p < pairsEnd; p += 2) {
                // DECODE matches NULL with NULL.
                caseNodes.push_back(SqlNode::word(QStringLiteral("WHEN")));
                caseNodes.push_back(SqlNode::group(parts[0]));
                for (const char *w : {"IS", "NOT", "DISTINCT", "FROM"})
                    caseNodes.push_back(SqlNode::word(QLatin1String(w)));
                caseNodes.push_back(SqlNode::group(parts[p]));
                caseNodes.push_back(SqlNode::word(QStringLiteral("THEN")));
                caseNodes.push_back(SqlNode::group(parts[p + 1]));
            }
            if (pairsEnd < parts.size()) {
                caseNodes.push_back(SqlNode::word(QStringLiteral("ELSE")));
                caseNodes.push_back(SqlNode::group(parts.back()));
            }
            caseNodes.push_back(SqlNode::word(QStringLiteral("END")));
            nodes[i] = SqlNode::group(std::move(caseNodes));
            nodes.erase(nodes.begin() + i + 1);
        } else if (name.isWord("TO_CHAR") && splitByComma(args.children).size() == 1) {
            nodes[i] = castToText(args.children);
            nodes.erase(nodes.begin() + i + 1);
        } else if (name.isWord("NVL")) {
            name.token.text = QStringLiteral("COALESCE");
        } else if ((name.isWord("UPPER") || name.isWord("LOWER")) && needsTextCastInUpper()) {
            args.children = {castToText(args.children)};
        }
    }
}

void SqlDialect::rewriteConcatenation(SqlNodes &nodes) const
{
    // Oracle's || treats NULL as empty text, and an empty result is NULL again.
    for (qsizetype i = 0; i < qsizetype(nodes.size()); ++i) {
        if (!nodes[i].isSymbol("||"))
            continue;
        // A chain a || b || c becomes NULLIF(COALESCE(a, '') || COALESCE(b, '') || COALESCE(c,
        // ''), ''). Each operand is bounded as concatOperandStart and concatOperandEnd find it.
        const qsizetype start = concatOperandStart(nodes, i);
        std::vector<SqlNodes> operands{slice(nodes, start, i)};
        qsizetype end = i;
        while (end < qsizetype(nodes.size()) && nodes[end].isSymbol("||")) {
            const qsizetype next = concatOperandEnd(nodes, end + 1);
            operands.push_back(slice(nodes, end + 1, next));
            end = next;
        }
        SqlNodes chain;
        for (SqlNodes &operand : operands) {
            if (!chain.empty())
                chain.push_back(SqlNode::symbol(QStringLiteral("||")));
            // A non-empty string literal is never NULL and is kept as is; an empty one renders as
            // NULL, so it is wrapped like any other operand.
            const bool literal = operand.size() == 1 && !operand.front().isGroup &&
                                 operand.front().token.kind == SqlToken::Kind::String &&
                                 !operand.front().token.text.isEmpty();
            if (literal) {
                chain.push_back(operand.front());
                continue;
            }
            chain.push_back(SqlNode::word(QStringLiteral("COALESCE")));
            chain.push_back(SqlNode::group(
                {needsTextCastInConcatenation() ? castToText(std::move(operand))
                                                : SqlNode::group(std::move(operand)),
                 SqlNode::symbol(QStringLiteral(",")), SqlNode::rawString(QString())}));
        }
        // These empty strings are raw, so render writes '' for them rather than NULL.
        chain.push_back(SqlNode::symbol(QStringLiteral(",")));
        chain.push_back(SqlNode::rawString(QString()));
        nodes.erase(nodes.begin() + start, nodes.begin() + end);
        nodes.insert(nodes.begin() + start,
                     {SqlNode::word(QStringLiteral("NULLIF")), SqlNode::group(std::move(chain))});
        // Resumes past the NULLIF group, which holds the whole chain, so its || symbols are not
        // met again at this level.
        i = start + 1;
    }
}

// Adds ESCAPE '' after each LIKE pattern that has no ESCAPE, with the pattern's end found by
// atomEnd.
void SqlDialect::rewriteLike(SqlNodes &nodes) const
{
    for (qsizetype i = 0; i < qsizetype(nodes.size()); ++i) {
        if (!nodes[i].isWord("LIKE"))
            continue;
        const qsizetype end = atomEnd(nodes, i + 1);
        if (end < qsizetype(nodes.size()) && nodes[end].isWord("ESCAPE"))
            continue;
        nodes.insert(nodes.begin() + end,
                     {SqlNode::word(QStringLiteral("ESCAPE")), SqlNode::rawString(QString())});
    }
}

void SqlDialect::rewriteOrderBy(SqlNodes &nodes) const
{
    // Oracle sorts NULL above every value, and each ORDER BY item without its own NULLS is given
    // that order. "ORDER BY a DESC, b" becomes "ORDER BY a DESC NULLS FIRST, b NULLS LAST".
    for (qsizetype i = 0; i + 1 < qsizetype(nodes.size()); ++i) {
        if (!nodes[i].isWord("ORDER") || !nodes[i + 1].isWord("BY"))
            continue;
        qsizetype end = i + 2;
        // The list ends at ';', LIMIT, OFFSET, FETCH, FOR or the end of the level. Commas inside
        // groups are children there and don't split items.
        while (end < qsizetype(nodes.size()) && !nodes[end].isSymbol(";") &&
               !nodes[end].isWord("LIMIT") && !nodes[end].isWord("OFFSET") &&
               !nodes[end].isWord("FETCH") && !nodes[end].isWord("FOR"))
            ++end;
        // Item ends, from the last, so that insertions keep earlier indexes.
        std::vector<qsizetype> itemEnds;
        for (qsizetype j = i + 2; j < end; ++j) {
            if (nodes[j].isSymbol(","))
                itemEnds.push_back(j);
        }
        itemEnds.push_back(end);
        qsizetype itemStart = i + 2;
        std::vector<std::pair<qsizetype, bool>> inserts; // position, descending
        for (qsizetype itemEnd : itemEnds) {
            bool explicitNulls = false;
            for (qsizetype j = itemStart; j < itemEnd; ++j)
                explicitNulls = explicitNulls || nodes[j].isWord("NULLS");
            // Only a final DESC counts as descending, and an empty item, as between two commas,
            // gets nothing.
            if (!explicitNulls && itemEnd > itemStart)
                inserts.emplace_back(itemEnd, nodes[itemEnd - 1].isWord("DESC"));
            itemStart = itemEnd + 1;
        }
        std::reverse(inserts.begin(), inserts.end());
        for (const auto &[position, descending] : inserts) {
            nodes.insert(
                nodes.begin() + position,
                {SqlNode::word(QStringLiteral("NULLS")),
                 SqlNode::word(descending ? QStringLiteral("FIRST") : QStringLiteral("LAST"))});
        }
        i = end;
    }
}

void SqlDialect::rewriteInlineViews(SqlNodes &nodes, int &viewCounter) const
{
    // A group starting with SELECT right after FROM or JOIN is a derived table, and when no alias
    // follows, AS zv_viewN is added. AS itself counts as an alias start, while clause words such
    // as WHERE, GROUP and ORDER and the join words don't.
    for (qsizetype i = 1; i < qsizetype(nodes.size()); ++i) {
        const SqlNode &view = nodes[i];
        if (!view.isGroup || view.children.empty() || !view.children.front().isWord("SELECT"))
            continue;
        if (!nodes[i - 1].isWord("FROM") && !nodes[i - 1].isWord("JOIN"))
            continue;
        const bool aliased = i + 1 < qsizetype(nodes.size()) && isName(nodes[i + 1]) &&
                             (nodes[i + 1].isWord("AS") || !isKeyword(nodes[i + 1])) &&
                             !nodes[i + 1].isWord("WHERE") && !nodes[i + 1].isWord("GROUP") &&
                             !nodes[i + 1].isWord("ORDER") && !nodes[i + 1].isWord("INNER") &&
                             !nodes[i + 1].isWord("LEFT") && !nodes[i + 1].isWord("RIGHT") &&
                             !nodes[i + 1].isWord("CROSS") && !nodes[i + 1].isWord("FULL");
        if (!aliased) {
            nodes.insert(nodes.begin() + i + 1,
                         {SqlNode::word(QStringLiteral("AS")),
                          SqlNode::word(QStringLiteral("zv_view%1").arg(++viewCounter))});
        }
    }
}

// Writes one blank between nodes except after '(' or '.' and before '.' or ','. So "f(x)" comes
// out as "f (x)", and "a.b, c" as written. Each parameter becomes '?' with its name appended to
// params in the order met, nested groups included.
void SqlDialect::render(const SqlNodes &nodes, QString &out, QStringList &params) const
{
    static const QRegularExpression shortDate(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
    bool glue = true; // no blank after "(" or "."
    for (const SqlNode &node : nodes) {
        const bool tight = node.isSymbol(".") || node.isSymbol(",");
        if (!out.isEmpty() && !glue && !tight)
            out += QLatin1Char(' ');
        glue = node.isSymbol(".");
        if (node.isGroup) {
            out += QLatin1Char('(');
            render(node.children, out, params);
            out += QLatin1Char(')');
            continue;
        }
        const SqlToken &t = node.token;
        switch (t.kind) {
        case SqlToken::Kind::String:
            if (t.text.isEmpty() && !t.raw) {
                out += QLatin1String("NULL"); // Oracle: '' is NULL
            } else {
                QString text = t.text;
                if (!t.raw && shortDate.match(text).hasMatch())
                    text = dateLiteral(text);
                // Quotes in the text are doubled to keep it one literal: it's becomes 'it''s'.
                out += QLatin1Char('\'') +
                       QString(text).replace(QLatin1String("'"), QLatin1String("''")) +
                       QLatin1Char('\'');
            }
            break;
        case SqlToken::Kind::QuotedName:
            out += QLatin1Char('"') + t.text + QLatin1Char('"');
            break;
        case SqlToken::Kind::Param:
            out += QLatin1Char('?');
            params << t.text;
            break;
        default:
            out += t.text;
        }
    }
}
