/*
 * A read-only table view over the workstation list model that reads further rows on demand as the
 * cursor moves, keeps its columns fitted to the viewport and searches rows as text. The filter
 * header reports edits and title clicks through signals, and the owner turns them into a new
 * query; keys and double clicks are passed on as signals too. setListModel must be called first:
 * until then column fitting, row selection and search do nothing.
 */
#include "armgrid.h"

#include "armlistmodel.h"
#include "armliststate.h"
#include "filterheader.h"
#include "searchprompt.h"
#include "userinterface.h"

#include <QKeyEvent>
#include <QScrollBar>

ArmGrid::ArmGrid(UserInterface &ui, QWidget *parent)
    : QTableView(parent)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("DBGridEhMain"));
    m_header = new FilterHeader(this);
    setHorizontalHeader(m_header);
    // One filter cell per list column.
    m_header->setFilterCellCount(ArmListState::ColumnCount);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    connect(m_header, &FilterHeader::filterApplied, this, &ArmGrid::filterApplied);
    connect(m_header, &QHeaderView::sectionClicked, this, &ArmGrid::sortMarkerClicked);
    // The header repositions its filter cells whenever the grid scrolls sideways, so they stay
    // under their columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &FilterHeader::placeCells);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting stays off, so a title click only raises sortMarkerClicked and the view never
    // reorders rows itself.
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void ArmGrid::setListModel(ArmListModel *model)
{
    m_model = model;
    setModel(model);
    for (int i = 0; i < ArmListState::ColumnCount; ++i)
        setColumnWidth(i, columnWidths[i]);
    // Row height follows the text, and is the same for every row, so the
    // view places rows by arithmetic however long the list grows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // After every requery the first row becomes current, so selectedRow and the search start from
    // a real row.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0)
            selectRow(0);
    });
    fitColumns();
}

int ArmGrid::selectedRow() const
{
    if (!m_model || m_model->rowCount() == 0)
        return -1;
    const QModelIndex current = currentIndex();
    // With rows but no current index, the first row counts as selected.
    return current.isValid() ? current.row() : 0;
}

void ArmGrid::selectRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    // The current column is kept so a row change doesn't move the cursor sideways; column 0 when
    // nothing was current.
    setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
}

// Rows are read before Qt computes the target, since the view moves only within rowCount. Example:
// current row 10, a 400-pixel viewport and 20-pixel rows read up to row 30 before PgDn moves.
QModelIndex ArmGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (m_model) {
        const int row = qMax(0, currentIndex().row());
        if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier))
            m_model->fetchAll();
        else if (cursorAction == MovePageDown)
            m_model->fetchUpTo(row + qMax(1, viewport()->height() / qMax(1, rowHeight(0))));
        else if (cursorAction == MoveDown || cursorAction == MoveNext)
            m_model->fetchUpTo(row + 1);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ArmGrid::keyPressEvent(QKeyEvent *event)
{
    // Find and FindNext are handled here and not passed on, so they raise no keyDown.
    if (event->matches(QKeySequence::Find)) {
        findText();
        return;
    }
    if (event->matches(QKeySequence::FindNext)) {
        findNext();
        return;
    }
    // Every other key is reported before the view handles it, so a listener still sees the row
    // that was current before the key.
    Q_EMIT keyDown(event->key());
    QTableView::keyPressEvent(event);
}

void ArmGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base runs first so the clicked row is current when listeners react.
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT gridDoubleClicked();
}

void ArmGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void ArmGrid::fitColumns()
{
    // The number column keeps its width; the others share the rest of the
    // grid in proportion to their own widths, the department up to its limit.
    const int available = viewport()->width() - columnWidths[0];
    // Nothing happens before the model is set or when the viewport is no wider than the number
    // column.
    if (!m_model || available <= 0)
        return;
    const int base = columnWidths[1] + columnWidths[2] + columnWidths[3];
    // Example: viewport 960 gives available 900 and base 650, so dept = 900*350/650 = 484; rest
    // 416, name = 416*250/300 = 346, room 70. The last column takes the remainder, so integer
    // rounding never leaves a gap.
    int dept = qMin(deptColumnMaxWidth, available * columnWidths[1] / base);
    const int rest = available - dept;
    const int name = rest * columnWidths[2] / (columnWidths[2] + columnWidths[3]);
    setColumnWidth(0, columnWidths[0]);
    setColumnWidth(1, dept);
    setColumnWidth(2, name);
    setColumnWidth(3, rest - name);
}

bool ArmGrid::rowContains(int row, const QString &text) const
{
    for (int column = 0; column < ArmListState::ColumnCount; ++column) {
        // A row matches when any of the four displayed cells contains the text, ignoring case.
        const QString cell = m_model->index(row, column).data().toString();
        if (cell.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ArmGrid::findText()
{
    // The search runs only when askSearchText returns true.
    if (askSearchText(m_ui, this, m_searchText))
        findNext();
}

bool ArmGrid::findNext()
{
    if (!m_model || m_searchText.isEmpty())
        return false;
    const int start = selectedRow();
    // Forward to the end of the result, reading rows as needed, then from the top.
    for (int row = start + 1; m_model->fetchUpTo(row); ++row) {
        if (rowContains(row, m_searchText)) {
            selectRow(row);
            return true;
        }
    }
    // Wraps to the top and checks up to and including the start row, so a single match in the
    // selected row is found again.
    for (int row = 0; row <= start && row < m_model->rowCount(); ++row) {
        if (rowContains(row, m_searchText)) {
            selectRow(row);
            return true;
        }
    }
    // Shown only when no row matches; the selection stays where it was.
    m_ui.showMessage(this, QStringLiteral("Текст \"%1\" не найден").arg(m_searchText),
                     UserInterface::Icon::Information, QStringLiteral("Поиск"));
    return false;
}
