#pragma once

#include <QString>

#include <vector>

// One lexical token of a statement in the Oracle dialect.
struct SqlToken
{
    enum class Kind { Word, Number, String, QuotedName, Param, Symbol };

    Kind kind = Kind::Word;
    QString text;     // String: the content without quotes; Param: the name in upper case
    bool raw = false; // a String made by the translator: an empty one stays ''

    bool isWord(const char *upperWord) const
    {
        return kind == Kind::Word &&
               text.compare(QLatin1String(upperWord), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return kind == Kind::Symbol && text == QLatin1String(symbol);
    }
};

// A token or a parenthesised group of nodes; the translator rewrites these
// trees one nesting level at a time.
struct SqlNode
{
    SqlToken token;
    bool isGroup = false;
    std::vector<SqlNode> children;

    static SqlNode word(const QString &text) { return {{SqlToken::Kind::Word, text}, false, {}}; }
    static SqlNode symbol(const QString &text)
    {
        return {{SqlToken::Kind::Symbol, text}, false, {}};
    }
    static SqlNode rawString(const QString &text)
    {
        return {{SqlToken::Kind::String, text, true}, false, {}};
    }
    static SqlNode group(std::vector<SqlNode> children) { return {{}, true, std::move(children)}; }

    bool isWord(const char *upperWord) const { return !isGroup && token.isWord(upperWord); }
    bool isSymbol(const char *symbol) const { return !isGroup && token.isSymbol(symbol); }
};

using SqlNodes = std::vector<SqlNode>;

// Splits a statement into tokens; throws DbError on an unterminated literal.
std::vector<SqlToken> tokenizeSql(const QString &sql);
// Nests the tokens by parentheses; throws DbError when they do not balance.
SqlNodes parseSqlTree(const std::vector<SqlToken> &tokens);
