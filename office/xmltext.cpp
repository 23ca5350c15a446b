/*
 * Wraps pugixml for the package's parts: parse() refuses declarations and loads a buffer keeping
 * whitespace-only text, the name helpers match elements and attributes by local name whatever
 * their prefix, and the escape pair converts between plain text and the spreadsheet's "_xHHHH_"
 * form. stringItem() joins the text of an item's direct <t> and of each run's <t>, decoding
 * escapes through appendText().
 */
#include "xmltext.h"

#include <cstring>

namespace XmlText {

QString parse(pugi::xml_document &document, const QByteArray &data)
{
    // pugixml expands no entities of its own, but a declaration means a file
    // made to attack a reader: refuse it rather than read around it.
    if (data.contains("<!DOCTYPE") || data.contains("<!ENTITY"))
        return QStringLiteral("в XML есть объявления типа документа или сущностей");
    // parse_declaration keeps the XML declaration as a node and parse_ws_pcdata keeps
    // whitespace-only text nodes; encoding_auto lets pugixml detect the encoding.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
    const pugi::xml_parse_result result = document.load_buffer(
        data.constData(), std::size_t(data.size()), options, pugi::encoding_auto);
    if (!result)
        return QStringLiteral("ошибка XML (%1, позиция %2)")
            .arg(QString::fromUtf8(result.description()))
            .arg(result.offset);
    return {};
}

const char *localName(const char *qualifiedName)
{
    // The last colon counts, so "a:b:c" gives "c" and a name without a colon is returned whole.
    const char *colon = std::strrchr(qualifiedName, ':');
    return colon ? colon + 1 : qualifiedName;
}

const char *localName(const pugi::xml_node &node)
{
    return localName(node.name());
}

pugi::xml_node child(const pugi::xml_node &parent, const char *local)
{
    // Only direct children that are elements are checked, and the first match wins; the empty node
    // returned otherwise tests false.
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0)
            return node;
    }
    return {};
}

pugi::xml_attribute attribute(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code of an escape "_xHHHH_" at text, or -1.
int escapeAt(const QString &text, qsizetype i)
{
    // Exactly seven characters: "_", "x", four hex digits of either case, "_". "_x000D_" gives 13;
    // a non-ASCII digit position gives -1.
    if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return -1;
    int code = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const QChar c = text[k];
        const int digit = c.unicode() < 128 ? hexValue(char(c.unicode())) : -1;
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

void appendText(QString &out, const pugi::xml_node &t)
{
    out += decodeEscapes(t.text().get());
}

} // namespace

QString decodeEscapes(const char *text)
{
    return decodeEscapes(QString::fromUtf8(text));
}

QString decodeEscapes(const QString &raw)
{
    // Without "_x" there can be no escape, and the text is returned as it is.
    if (!raw.contains(QLatin1String("_x")))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        const int code = escapeAt(raw, i);
        if (code >= 0) {
            // Four hex digits never exceed 0xFFFF, so the code fits one UTF-16 unit; "a_x0041_b"
            // becomes "aAb".
            out += QChar(char16_t(code));
            i += 7;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

QString encodeEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Allowed are units from 0x20 up except 0xFFFE and 0xFFFF, and below 0x20 only tab, line
        // feed and carriage return; 0x01 becomes "_x0001_".
        const bool allowed =
            c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n' || c == u'\r');
        // A "_" that would start a valid escape is escaped itself: "_x0041_" becomes
        // "_x005F_x0041_", which decodeEscapes() turns back into "_x0041_".
        if (!allowed || (c == u'_' && escapeAt(text, i) >= 0))
            out += QStringLiteral("_x") + QString::number(c, 16).toUpper().rightJustified(4, u'0') +
                   u'_';
        else
            out += text[i];
    }
    return out;
}

QString stringItem(const pugi::xml_node &item)
{
    QString out;
    for (pugi::xml_node node = item.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const char *name = localName(node);
        // Local names are compared case-sensitively; element children other than <t> and <r> add
        // nothing.
        if (std::strcmp(name, "t") == 0) {
            appendText(out, node);
        } else if (std::strcmp(name, "r") == 0) {
            const pugi::xml_node t = child(node, "t");
            if (t)
                appendText(out, t);
        }
    }
    return out;
}

} // namespace XmlText
