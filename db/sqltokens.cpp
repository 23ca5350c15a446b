/*
 * Turns statement text into a flat token list, then nests that list by parentheses into a tree of
 * nodes. tokenizeSql scans one character at a time: it skips spaces and both comment forms, and
 * emits words, numbers, quoted strings and names, colon parameters, and one- or two-character
 * symbols. parseSqlTree keeps a stack with one open list per unclosed parenthesis. Both throw
 * DbError on an unterminated comment or quote, or on parentheses that do not balance.
 */
#include "sqltokens.h"

#include "dberror.h"

namespace {

// A word or parameter name must begin with a letter or underscore, so a leading digit goes to the
// number branch instead.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordPart(QChar c)
{
    // After the first character, digits, '$' and '#' also continue a word, so a name containing
    // them stays a single Word token.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

} // namespace

std::vector<SqlToken> tokenizeSql(const QString &sql)
{
    std::vector<SqlToken> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // The comment runs up to the newline, which is left for the space branch; without a
            // newline the scan simply ends.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                throw DbError(QStringLiteral("Незакрытый комментарий в тексте запроса"), sql);
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote inside the literal stands for one quote character: 'it''s'
                    // gives the text it's.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text += sql.at(j++);
            }
            if (!closed)
                throw DbError(QStringLiteral("Незакрытая кавычка в тексте запроса"), sql);
            // Single quotes give a String and double quotes a QuotedName; the text excludes the
            // surrounding quotes.
            tokens.push_back(
                {c == QLatin1Char('\'') ? SqlToken::Kind::String : SqlToken::Kind::QuotedName,
                 text});
            // j is on the closing quote, so scanning resumes just after it.
            i = j + 1;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && sql.at(j).isDigit())
                ++j;
            // A fraction is taken only when a digit follows the dot: "12.5" is one Number, while
            // "12." gives Number "12" and then Symbol ".".
            if (j + 1 < n && sql.at(j) == QLatin1Char('.') && sql.at(j + 1).isDigit()) {
                ++j;
                while (j < n && sql.at(j).isDigit())
                    ++j;
            }
            tokens.push_back({SqlToken::Kind::Number, sql.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            // Parameter names are matched without regard to case.
            tokens.push_back({SqlToken::Kind::Param, sql.mid(i + 1, j - i - 1).toUpper()});
            i = j;
        } else if (isWordStart(c)) {
            qsizetype j = i;
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            tokens.push_back({SqlToken::Kind::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            // Two-character operators are tried first, so "<>" is one Symbol while "< >" gives
            // two.
            static const char *const twoCharSymbols[] = {"||", "<=", ">=", "<>", "!=", "=>"};
            QString symbol(c);
            for (const char *two : twoCharSymbols) {
                // At the last character, mid returns a single character, which can never equal a
                // two-character symbol.
                if (sql.mid(i, 2) == QLatin1String(two)) {
                    symbol = QLatin1String(two);
                    break;
                }
            }
            tokens.push_back({SqlToken::Kind::Symbol, symbol});
            // Advances by 1 or 2, matching whatever was emitted.
            i += symbol.size();
        }
    }
    return tokens;
}

SqlNodes parseSqlTree(const std::vector<SqlToken> &tokens)
{
    // The bottom entry is the top-level list; each "(" pushes a fresh list for its contents.
    std::vector<SqlNodes> stack(1);
    for (const SqlToken &token : tokens) {
        if (token.isSymbol("(")) {
            stack.emplace_back();
        } else if (token.isSymbol(")")) {
            if (stack.size() < 2)
                throw DbError(QStringLiteral("Лишняя закрывающая скобка в тексте запроса"));
            // ")" wraps the innermost list in a group node and appends it to its parent; the
            // parenthesis tokens themselves are not kept, so "f(a, b)" becomes Word f followed by
            // a group holding a, ',' and b.
            SqlNode group = SqlNode::group(std::move(stack.back()));
            stack.pop_back();
            stack.back().push_back(std::move(group));
        } else {
            stack.back().push_back({token, false, {}});
        }
    }
    // Anything other than the single bottom list means a "(" was never closed.
    if (stack.size() != 1)
        throw DbError(QStringLiteral("Незакрытая скобка в тексте запроса"));
    return std::move(stack.front());
}
