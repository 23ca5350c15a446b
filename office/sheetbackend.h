#pragma once

#include "cellrange.h"

#include <QString>
#include <QVariant>

class PageSetup;
struct FormatChange;

// What lies behind a Worksheet: the in-memory sheet of a new workbook, or a
// sheet read from a package that is patched when saved.
class SheetBackend
{
public:
    virtual ~SheetBackend() = default;

    virtual QString name() const = 0;
    virtual void setName(const QString &name) = 0;
    // Indexes are checked by the caller.
    virtual QVariant value(int row, int column) const = 0;
    // A formula whose result the file does not hold (written by a program
    // that does not calculate); its value() is empty.
    virtual bool isFormulaWithoutValue(int row, int column) const = 0;
    // The last row holding anything; 0 for an empty sheet.
    virtual int lastRow() const = 0;
    virtual void setValue(int row, int column, const QVariant &value) = 0;
    virtual void format(const CellArea &area, const FormatChange &change) = 0;
    virtual void setColumnWidth(int firstColumn, int lastColumn, double width) = 0;
    virtual void merge(const CellArea &area, bool merge) = 0;
    // nullptr when the sheet's layout cannot be changed.
    virtual PageSetup *pageSetup() = 0;
    // Rows up to lastRow are final (see Worksheet::completeRows). A sheet
    // kept whole until it is saved has nothing to do.
    virtual void completeRows(int lastRow) { Q_UNUSED(lastRow) }
};
