/*
 * A read-only table of text rows whose highlighted rows are read back as indexes or as one
 * column's texts. setRows() replaces all content; the Insert key adds the current row to the
 * selection and moves the current cell down without touching the selection, so pressing it again
 * and again marks consecutive rows.
 */
#include "criteriagrid.h"

#include "windowlook.h"

#include <QHeaderView>
#include <QKeyEvent>

CriteriaGrid::CriteriaGrid(const QString &name, const QStringList &titles, QWidget *parent)
    : QTableWidget(0, int(titles.size()), parent)
{
    setObjectName(name);
    setHorizontalHeaderLabels(titles);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    WindowLook::setBackground(this, WindowLook::inputColour());
}

void CriteriaGrid::setRows(const QList<QStringList> &rows)
{
    clearSelection();
    // Dropping to zero rows first discards every old item before the new count is set.
    setRowCount(0);
    setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        // Texts beyond columnCount() are ignored; a short row leaves cells without items, which
        // highlightedTexts() reports as empty strings.
        for (int column = 0; column < rows.at(row).size() && column < columnCount(); ++column)
            setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
    }
}

QList<int> CriteriaGrid::highlightedRows() const
{
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (selectionModel()->isRowSelected(row, QModelIndex()))
            rows << row;
    }
    return rows;
}

QStringList CriteriaGrid::highlightedTexts(int column) const
{
    QStringList texts;
    for (const int row : highlightedRows()) {
        const QTableWidgetItem *cell = item(row, column);
        texts << (cell ? cell->text() : QString());
    }
    return texts;
}

void CriteriaGrid::highlightAll()
{
    if (rowCount() > 0)
        selectAll();
}

void CriteriaGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Insert) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    const int row = currentRow();
    if (row < 0)
        return;
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // On the last row the row is selected but the current cell stays where it is.
    if (row + 1 >= rowCount())
        return;
    int column = currentColumn();
    // A missing or hidden current column is replaced by the first visible one, or by the last
    // column when every column is hidden.
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        while (column + 1 < columnCount() && isColumnHidden(column))
            ++column;
    }
    // NoUpdate moves the current cell without changing which rows are selected.
    selectionModel()->setCurrentIndex(model()->index(row + 1, column),
                                      QItemSelectionModel::NoUpdate);
}
