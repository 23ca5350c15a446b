#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

// Reading the package's XML parts safely, and the spreadsheet's text escapes.
namespace XmlText {

// Parses data into document, keeping whitespace-only text (a cell holding
// blanks) so the part can be written back as it was. Returns an empty text
// on success, otherwise what is wrong: a document type or entity declaration
// (refused outright), or a syntax error.
QString parse(pugi::xml_document &document, const QByteArray &data);

// The text of a string item (<si>, <is>): its <t>, or the <t> of its runs,
// without phonetic hints; "_x000D_"-style escapes decoded.
QString stringItem(const pugi::xml_node &item);
QString decodeEscapes(const char *text);
QString decodeEscapes(const QString &raw);
// The escapes a text needs to survive in a cell: characters XML cannot carry,
// and text that would read as an escape.
QString encodeEscapes(const QString &text);

// The local name of a node, or of an element's or attribute's name as
// written, without its namespace prefix.
const char *localName(const pugi::xml_node &node);
const char *localName(const char *qualifiedName);
pugi::xml_node child(const pugi::xml_node &parent, const char *local);
pugi::xml_attribute attribute(const pugi::xml_node &node, const char *local);

} // namespace XmlText
