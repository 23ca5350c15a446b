/*
 * Adds a row of text cells under a horizontal header, one cell per section, and keeps each cell
 * lined up with its column. The header's viewport is shrunk by one cell height at the bottom, and
 * the cells are placed in that strip whenever the geometry changes or a section is resized or
 * moved. Enter in any cell only emits filterApplied, and the listener then reads every cell
 * through filterText. The listener hands back what it applied through setAppliedTexts. Esc in a
 * cell restores that applied text and passes the focus to the header's parent.
 */
#include "filterheader.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

FilterHeader::FilterHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // Resizing or dragging a column moves the cells with it, because placeCells positions each
    // cell by its section's current place and size.
    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::placeCells);
    connect(this, &QHeaderView::sectionMoved, this, &FilterHeader::placeCells);
}

void FilterHeader::setFilterCellCount(int count)
{
    // Old cells are deleted before new ones are made, so a count of 0 leaves the row empty and its
    // height becomes 0.
    for (QLineEdit *cell : m_cells)
        delete cell;
    m_cells.clear();
    for (int i = 0; i < count; ++i) {
        auto *cell = new QLineEdit(this);
        cell->setObjectName(QStringLiteral("FilterCell%1").arg(i + 1));
        cell->setFrame(true);
        // The signal carries no column, so the listener has to read all the cells.
        connect(cell, &QLineEdit::returnPressed, this, &FilterHeader::filterApplied);
        cell->installEventFilter(this);
        m_cells.push_back(cell);
    }
    // This resets the bottom margin to the new cell height and places the new cells at once.
    updateGeometries();
}

QLineEdit *FilterHeader::filterCell(int column) const
{
    if (column < 0 || column >= int(m_cells.size()))
        return nullptr;
    return m_cells[size_t(column)];
}

QString FilterHeader::filterText(int column) const
{
    const QLineEdit *cell = filterCell(column);
    return cell ? cell->text() : QString();
}

void FilterHeader::clearFilterCells()
{
    for (QLineEdit *cell : m_cells)
        cell->clear();
}

void FilterHeader::setAppliedTexts(const QStringList &texts)
{
    m_applied = texts;
}

QString FilterHeader::appliedText(int column) const
{
    // QStringList::value gives an empty string for a column that was never applied, so Esc then
    // empties the cell.
    return m_applied.value(column);
}

int FilterHeader::cellHeight() const
{
    if (m_cells.empty())
        return 0;
    // All cells are the same kind of widget, so the first cell's hinted height stands for the row;
    // with no cells the row takes no space.
    return m_cells.front()->sizeHint().height();
}

QSize FilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // The header asks the layout for room for both the titles and the cell row.
    size.setHeight(size.height() + cellHeight());
    return size;
}

void FilterHeader::updateGeometries()
{
    // The titles keep the top of the header; the cells fill the margin below.
    setViewportMargins(0, 0, 0, cellHeight());
    // The margin has to be set before the base layout and placeCells run, because placeCells reads
    // the shrunken viewport's geometry.
    QHeaderView::updateGeometries();
    placeCells();
}

void FilterHeader::placeCells()
{
    // The cells start on the first pixel row under the viewport: if the viewport ends at row 23,
    // top is 24.
    const int top = viewport()->geometry().bottom() + 1;
    const int left = viewport()->geometry().left();
    for (int i = 0; i < int(m_cells.size()); ++i) {
        QLineEdit *cell = m_cells[size_t(i)];
        // Cells for columns the model lacks or for hidden sections are hidden rather than squeezed
        // to zero width.
        if (i >= count() || isSectionHidden(i)) {
            cell->hide();
            continue;
        }
        cell->setGeometry(left + sectionViewportPosition(i), top, sectionSize(i), cellHeight());
        cell->show();
    }
}

bool FilterHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Esc gives up what was typed since the list was last filtered and
    // leaves the cell for the grid; it must not reach the grid's own Esc,
    // which closes the main window.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        const auto found = std::find(m_cells.begin(), m_cells.end(), watched);
        if (found != m_cells.end())
            (*found)->setText(appliedText(int(found - m_cells.begin())));
        if (QWidget *view = parentWidget())
            view->setFocus();
        // Any Esc that passes through this filter is swallowed, even one from a widget that is not
        // a cell.
        return true;
    }
    return QHeaderView::eventFilter(watched, event);
}
