#pragma once

#include "sheetbackend.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <vector>

class XlsxPackage;

// What a sheet's cells refer to elsewhere in the package.
struct SheetContext
{
    std::shared_ptr<pugi::xml_document> sharedStringsDocument;
    std::vector<pugi::xml_node> sharedStrings;
    std::vector<bool> dateStyles; // per cell format index: shows a date
    bool date1904 = false;
};

// The first sheet of an opened workbook, held as its XML. Values are read
// straight from the XML; writing a value patches the XML (an inline string
// for text, an empty text clears the value and keeps the cell's style) and
// widens the sheet's dimension.
class OpenedSheet : public SheetBackend
{
public:
    // Parses data (the sheet part); package names the file in errors.
    OpenedSheet(XlsxPackage &package, const QString &name, const QByteArray &data,
                SheetContext context);

    QString name() const override { return m_name; }
    void setName(const QString &name) override;
    QVariant value(int row, int column) const override;
    void setValue(int row, int column, const QVariant &value) override;
    void format(const CellArea &area, const FormatChange &change) override;
    void setColumnWidth(int firstColumn, int lastColumn, double width) override;
    void merge(const CellArea &area, bool merge) override;
    PageSetup *pageSetup() override { return nullptr; }

    bool isDirty() const { return m_dirty; }
    void markSaved() { m_dirty = false; }
    // The part as it is now.
    QByteArray serialized() const;

private:
    [[noreturn]] void fail(const QString &why) const;
    [[noreturn]] void refuseFormatting() const;
    void indexRows();
    // The row's cells by column, cached for the last row asked for.
    const std::vector<pugi::xml_node> &cellsOf(int row) const;
    pugi::xml_node rowNode(int row, bool create);
    pugi::xml_node cellNode(pugi::xml_node rowNode, int row, int column);
    QVariant cellValue(const pugi::xml_node &cell) const;
    void widenDimension(int row, int column);

    QString m_filePath;
    QString m_name;
    SheetContext m_context;
    pugi::xml_document m_document;
    pugi::xml_node m_sheetData;
    std::map<int, pugi::xml_node> m_rows;
    mutable int m_cachedRow = 0;
    mutable std::vector<pugi::xml_node> m_cachedCells;
    bool m_dirty = false;
};
