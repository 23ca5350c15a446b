#pragma once

#include "sheetxmlreader.h"

#include <QByteArrayView>
#include <QString>

#include <pugixml.hpp>

// Reads one row of a sheet held in memory, already found well formed within
// its part, into the same record SheetXmlReader gives: pugixml parses a row
// several times faster than a streaming parser, and a sheet held whole is
// read a row at a time, often. The places of the row's parts are given
// within rowXml.
class SheetRowParser
{
public:
    explicit SheetRowParser(const QString &filePath);

    // rowXml is the row element alone; what is read replaces row's content.
    void parse(QByteArrayView rowXml, int rowNumber, SheetXmlRow &row);

private:
    void addCell(const pugi::xml_node &node, SheetXmlRow &row, int &previousColumn);
    static qint64 placeOf(const pugi::xml_node &node);

    QString m_filePath;
    pugi::xml_document m_document;
};
