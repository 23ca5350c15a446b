/*
 * Byte-level helpers for walking XML text by position: startsTag(), nextTag() and nextEndTag()
 * find where tags begin, tagEnd() finds where one ends, attribute() reads a value inside a start
 * tag found that way, and escaped() prepares text for element content. None of them checks
 * well-formedness; they take positions the caller found and return positions or -1, so calls
 * chain: nextTag() to a "<", tagEnd() to its ">", then attribute() within that span.
 */
#include "xmlscan.h"

namespace XmlScan {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool startsTag(const QByteArray &data, qsizetype pos, const QByteArray &name)
{
    // after is the index just past the name, and it must lie inside data. For "<row>" at 0 with
    // name "row", after is 4 and data[4] is ">", so true; "<rowBreaks" gives "B" there, so false.
    const qsizetype after = pos + 1 + name.size();
    if (after >= data.size() || data[pos] != '<')
        return false;
    if (slice(data, pos + 1, name.size()) != name)
        return false;
    const char next = data[after];
    return isBlank(next) || next == '>' || next == '/';
}

qsizetype tagEnd(const QByteArray &data, qsizetype pos, qsizetype limit)
{
    // A ">" inside a quoted value, as in a="x>y", does not end the tag; -1 when no unquoted ">"
    // comes before limit.
    char quote = 0;
    for (qsizetype i = pos; i < limit; ++i) {
        const char c = data[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

bool attribute(const QByteArray &data, qsizetype begin, qsizetype end, const QByteArray &name,
               qsizetype *valueBegin, qsizetype *valueEnd)
{
    // begin is the "<"; the element's name is skipped first, then name="value" pairs are read one
    // at a time.
    qsizetype i = begin + 1;
    while (i < end && !isBlank(data[i]) && data[i] != '>' && data[i] != '/')
        ++i; // the element's name
    while (i < end) {
        while (i < end && (isBlank(data[i]) || data[i] == '/'))
            ++i;
        const qsizetype nameBegin = i;
        while (i < end && data[i] != '=' && !isBlank(data[i]) && data[i] != '>')
            ++i;
        const qsizetype nameEnd = i;
        while (i < end && isBlank(data[i]))
            ++i;
        // An attribute without "=" or without a quoted value stops the scan with false, even when
        // the wanted attribute would come after it.
        if (i >= end || data[i] != '=')
            return false;
        ++i;
        while (i < end && isBlank(data[i]))
            ++i;
        if (i >= end || (data[i] != '"' && data[i] != '\''))
            return false;
        const char quote = data[i++];
        const qsizetype start = i;
        while (i < end && data[i] != quote)
            ++i;
        if (i >= end)
            return false;
        // Names are compared whole, prefix included, so "r:id" does not match "id". In <c r="B2"
        // t="s"> the name "t" yields the span of "s" between its quotes.
        if (slice(data, nameBegin, nameEnd - nameBegin) == name) {
            *valueBegin = start;
            *valueEnd = i;
            return true;
        }
        ++i;
    }
    return false;
}

qsizetype nextTag(const QByteArray &data, qsizetype pos, qsizetype limit)
{
    static const struct
    {
        QByteArrayView open;
        QByteArrayView close;
    } skipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (;;) {
        const qsizetype at = data.indexOf('<', pos);
        if (at < 0 || at >= limit)
            return -1;
        bool isTag = true;
        for (const auto &markup : skipped) {
            if (slice(data, at, markup.open.size()) != markup.open)
                continue;
            const qsizetype end = data.indexOf(markup.close, at + markup.open.size());
            // The close must end at or before limit; unclosedMarkup (-2) keeps this case apart
            // from -1, which means no tag at all.
            if (end < 0 || end + markup.close.size() > limit)
                return unclosedMarkup;
            pos = end + markup.close.size();
            isTag = false;
            break;
        }
        if (isTag)
            return at;
    }
}

qsizetype nextEndTag(const QByteArray &data, qsizetype pos, qsizetype limit,
                     const QByteArray &closeTag)
{
    for (;;) {
        const qsizetype at = nextTag(data, pos, limit);
        // A negative result, -1 or unclosedMarkup, is returned as it is; any other tag is stepped
        // over one byte at a time.
        if (at < 0 || slice(data, at, closeTag.size()) == closeTag)
            return at;
        pos = at + 1;
    }
}

QByteArray escaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A raw carriage return would be turned into a line feed when the XML is read back, so it
        // is written as a character reference; quotes are left as they are, since the text goes
        // only into element content.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace XmlScan
