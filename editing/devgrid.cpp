/*
 * Shows one device type's rows from a shared query as a read-only table. The model takes its
 * columns from the device type and reads the query only between beginRequery and endRequery. The
 * view marks the current row by shading it and by a triangle in the narrow left header, and
 * stretches the columns to its width. It handles Space, Delete and Insert only by emitting
 * requests, and adds a wrapping text search.
 */
#include "devgrid.h"

#include "searchprompt.h"
#include "toraquery.h"
#include "twolevelheader.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Rows keep their own colours, the current one a shade darker: clearly
// in the grid that has the focus, faintly in the others. The shade goes in
// as the cell's background, which the style paints, so the model's own
// colour cannot cover it.
class DevGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Clearing the selected and focus states stops the style from painting its own highlight, so
    // the only mark of the current row is the darker shade of the row's own colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const auto *grid = qobject_cast<const DevGrid *>(option->widget);
        if (!grid || grid->currentRowIndex() != index.row())
            return;
        const QColor own = index.data(Qt::BackgroundRole).value<QColor>();
        option->backgroundBrush = DevGrid::currentRowColour(own, grid->hasFocus());
    }
};

} // namespace

const QColor DevGridModel::writtenOffColour(122, 128, 94);

QFont DevGridModel::gridFont()
{
    return WindowLook::arial(12);
}

QList<DevGridModel::Column> DevGridModel::columnsFor(int devType)
{
    // The title joins the heading and the column's own title with the header's separator, so the
    // two-level header can split them; only UTLFLAG is marked large.
    const auto c = [](const char *field, const QString &heading, const char *title, int width) {
        return Column{QString::fromLatin1(field),
                      heading + TwoLevelHeader::separator + QString::fromUtf8(title), width,
                      QLatin1String(field) == QLatin1String("UTLFLAG")};
    };
    // Type 1 gets the system-unit heading and its hardware columns. DEVID and SHIPID have width 0,
    // so the grid hides them while their values stay readable.
    if (devType == 1) {
        const QString h = QStringLiteral("Системный блок");
        return {c("DEVID", h, "DEVID", 0),
                c("SHIPID", h, "SHIPID", 0),
                c("INSDATE", h, "Дата установки", 70),
                c("INVNUM", h, "Инвентарный номер", 150),
                c("MODEL", h, "Модель", 200),
                c("CPU", h, "Процессор, МГц", 80),
                c("RAM", h, "ОЗУ, МБ", 60),
                c("HDD", h, "HDD, ГБ", 60),
                c("UTLFLAG", h, "Списан", 64)};
    }
    QString heading;
    const char *dateTitle = "Дата установки";
    int modelWidth = 400;
    switch (devType) {
    case 2:
        heading = QStringLiteral("Монитор");
        dateTitle = "Дата Установки";
        break;
    case 3:
        heading = QStringLiteral("Принтер");
        break;
    // Any type other than 1, 2 or 3, including 0 or a negative one, falls here.
    default:
        heading = QStringLiteral("Блок бесперебойного питания (UPS)");
        modelWidth = 399;
        break;
    }
    return {c("DEVID", heading, "DEVID", 0), c("INSDATE", heading, dateTitle, 70),
            c("INVNUM", heading, "Инвентарный номер", 150),
            c("MODEL", heading, "Модель", modelWidth), c("UTLFLAG", heading, "Списан", 55)};
}

DevGridModel::DevGridModel(int devType, TOraQuery &query, QObject *parent)
    : QAbstractTableModel(parent)
    , m_devType(devType)
    , m_query(query)
    , m_columns(columnsFor(devType))
{
}

// Call this before the query is reopened and endRequery after it, so the view never reads rows
// while the query changes.
void DevGridModel::beginRequery()
{
    beginResetModel();
    m_rows = 0;
    m_markedRow = -1;
    m_fieldNames.clear();
}

void DevGridModel::endRequery()
{
    // A closed query leaves the model empty: zero rows and no field names.
    if (m_query.isOpen()) {
        m_rows = m_query.recordCount();
        for (const QString &name : m_query.fieldNames())
            m_fieldNames << name.toUpper();
    }
    endResetModel();
}

int DevGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DevGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int DevGridModel::fieldIndex(const QString &name) const
{
    return int(m_fieldNames.indexOf(name.toUpper()));
}

QVariant DevGridModel::field(int row, const QString &name) const
{
    const int index = fieldIndex(name);
    // An unknown field (index -1) or a row outside the model gives an empty value rather than
    // reading the query.
    if (row < 0 || row >= m_rows || index < 0)
        return {};
    return m_query.value(row, index);
}

bool DevGridModel::writtenOff(int row) const
{
    // A device counts as written off when its UTLFLAG shows any text; a null or empty flag means
    // it is in service.
    return !TOraQuery::displayText(field(row, QStringLiteral("UTLFLAG"))).isEmpty();
}

DeviceRow DevGridModel::deviceRow(int row) const
{
    DeviceRow result;
    result.devId = field(row, QStringLiteral("DEVID")).toLongLong();
    result.insDate = TOraQuery::toDateTime(field(row, QStringLiteral("INSDATE")));
    result.invNum = TOraQuery::displayText(field(row, QStringLiteral("INVNUM")));
    result.utlFlag = TOraQuery::displayText(field(row, QStringLiteral("UTLFLAG")));
    result.model = TOraQuery::displayText(field(row, QStringLiteral("MODEL")));
    result.shipId = TOraQuery::displayText(field(row, QStringLiteral("SHIPID")));
    return result;
}

QVariant DevGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const Column &column = m_columns.at(index.column());
    const bool inService = !writtenOff(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return TOraQuery::displayText(field(index.row(), column.field));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    // setPointSize replaces a pixel size set just before it, so the 16-pixel size shows only on
    // written-off rows, which are exactly those whose UTLFLAG cell has text.
    case Qt::FontRole: {
        QFont font = gridFont();
        if (column.large)
            font.setPixelSize(16);
        if (inService) {
            font.setBold(true);
            font.setPointSize(11);
        }
        return font;
    }
    case Qt::ForegroundRole:
        return inService ? QColor(Qt::black) : writtenOffColour;
    case Qt::BackgroundRole:
        return inService ? WindowLook::requiredColour() : WindowLook::inputColour();
    default:
        return {};
    }
}

void DevGridModel::setMarkedRow(int row, bool focused)
{
    // Repeating the same row and focus emits nothing.
    if (row == m_markedRow && focused == m_markFocused)
        return;
    const int previous = m_markedRow;
    m_markedRow = row;
    m_markFocused = focused;
    // Both the old and the new row repaint their header section; -1 and rows outside the model are
    // skipped.
    for (const int changed : {previous, row}) {
        if (changed >= 0 && changed < m_rows)
            Q_EMIT headerDataChanged(Qt::Vertical, changed, changed);
    }
}

QVariant DevGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The narrow column on the left points at the current row: a filled
        // triangle in the grid that has the focus, an outline in the others.
        if (section != m_markedRow)
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        if (role == Qt::DisplayRole)
            return m_markFocused ? QStringLiteral("\u25B8") : QStringLiteral("\u25B9");
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
        return {};
    }
    // Horizontal sections give the joined two-level title; the header splits it.
    if (section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == Qt::ForegroundRole)
        return QColor(Qt::black);
    return {};
}

DevGrid::DevGrid(DevGridModel &model, UserInterface &ui, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_ui(ui)
{
    // The two-level header is installed before the model, so it is in place when the model's
    // sections are first laid out.
    setHorizontalHeader(new TwoLevelHeader(this));
    setModel(&model);
    setItemDelegate(new DevGridDelegate(this));
    setFont(DevGridModel::gridFont());
    setFrameShape(QFrame::Box);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab enters the grid and leaves it; the arrows move inside.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are the grid font's height plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(DevGridModel::gridFont()).height() + 8);
    verticalHeader()->setMinimumSectionSize(12);
    verticalHeader()->setFixedWidth(12);
    setStyleSheet(QStringLiteral("QTableView { background-color: rgb(254, 253, 237); }"
                                 "QHeaderView::section, QTableCornerButton::section, "
                                 "QHeaderView { background-color: rgb(236, 237, 231); "
                                 "color: black; }"));
    const QList<DevGridModel::Column> &columns = model.columns();
    // Columns of width 0 are hidden; the same test excludes them from fitColumns.
    for (int i = 0; i < columns.size(); ++i)
        setColumnHidden(i, columns.at(i).width == 0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // After each requery the first visible cell of row 0 becomes current; with no rows the loop
    // stops at once and nothing is selected.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        for (int column = 0; column < m_model.columnCount() && m_model.rowCount() > 0; ++column) {
            if (!isColumnHidden(column)) {
                setCurrentIndex(m_model.index(0, column));
                break;
            }
        }
    });
    fitColumns();
}

QColor DevGrid::currentRowColour(const QColor &own, bool focused)
{
    // darker divides the brightness by factor/100: a value of 237 becomes 175 in the focused grid
    // and 211 in the others.
    return own.darker(focused ? 135 : 112);
}

bool DevGrid::selectDevice(qint64 devId)
{
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_model.deviceRow(row).devId != devId)
            continue;
        // The first row with that DEVID becomes current, keeping the current column, or column 0
        // when no cell is current.
        setCurrentIndex(m_model.index(row, std::max(0, currentIndex().column())));
        return true;
    }
    return false;
}

void DevGrid::showCurrentRow()
{
    // The whole row changes its shade, and the marker on the left moves.
    m_model.setMarkedRow(currentRowIndex(), hasFocus());
    // The whole viewport is repainted because every cell's shade depends on the current row and on
    // focus, not just the changed cells.
    viewport()->update();
}

void DevGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    showCurrentRow();
}

void DevGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Gaining or losing focus switches between the strong and faint shade and between the filled
    // and outlined marker.
    showCurrentRow();
}

void DevGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    showCurrentRow();
}

int DevGrid::currentRowIndex() const
{
    if (m_model.rowCount() == 0)
        return -1;
    const int row = currentIndex().row();
    // With rows but no current cell, row 0 counts as current, matching what the delegate shades.
    return row < 0 ? 0 : row;
}

void DevGrid::fitColumns()
{
    const QList<DevGridModel::Column> &columns = m_model.columns();
    int total = 0;
    for (const DevGridModel::Column &column : columns)
        total += column.width;
    // Example for a monitor grid: widths 70, 150, 400 and 55 total 675, so in 540 pixels they
    // become 56, 120, 320 and 44. If the date needs 80, then used is 564 and the model column
    // becomes 320 + 540 - 564 = 296.
    const int available = viewport()->width();
    if (total <= 0 || available <= 0)
        return;
    // Stretched in proportion, but never narrower than a column's own title
    // or a date in the bold font of a device in service; the model column
    // gives up what the others need.
    QFont bold = DevGridModel::gridFont();
    bold.setBold(true);
    bold.setPointSize(11);
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    const QFontMetrics dateMetrics(bold);
    int used = 0;
    int model = -1;
    int last = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const DevGridModel::Column &column = columns.at(i);
        if (column.width == 0)
            continue;
        // The integer division truncates; whatever is left over goes to the model column at the
        // end.
        int width = column.width * available / total;
        int least = titleMetrics.horizontalAdvance(TwoLevelHeader::ownTitleOf(column.title)) + 10;
        if (column.field == QLatin1String("INSDATE"))
            least =
                std::max(least, dateMetrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 10);
        width = std::max(width, least);
        setColumnWidth(i, width);
        used += width;
        last = i;
        if (column.field == QLatin1String("MODEL"))
            model = i;
    }
    const int target = model >= 0 ? model : last;
    // Without a MODEL column the last visible one absorbs the difference, and no column gets less
    // than 40 pixels.
    if (target >= 0)
        setColumnWidth(target, std::max(40, columnWidth(target) + available - used));
}

void DevGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void DevGrid::keyPressEvent(QKeyEvent *event)
{
    // Space, Delete and Insert are not passed to the table; they only emit a request naming this
    // grid, for whoever is connected.
    if (event->key() == Qt::Key_Space) {
        Q_EMIT openRequested(this);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT deleteRequested(this);
        return;
    }
    if (event->key() == Qt::Key_Insert) {
        Q_EMIT addRequested(this);
        return;
    }
    // Ctrl+Tab leaves the grid as Tab does (Qt leaves it to the widget).
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        // Tab moves forward; Backtab, or Shift with Tab, moves back.
        focusNextPrevChild(event->key() == Qt::Key_Tab &&
                           !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        findText();
        return;
    }
    // F3 is checked on its own as well, in addition to the platform's FindNext sequence.
    if (event->matches(QKeySequence::FindNext) || event->key() == Qt::Key_F3) {
        findNext();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DevGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    setFocus();
    // Focus is taken before the request, so its handler sees this grid as the focused one.
    Q_EMIT openRequested(this);
}

void DevGrid::findText()
{
    // The search runs only when the prompt reports that text was accepted into m_searchText.
    if (askSearchText(m_ui, this, m_searchText))
        findNext();
}

bool DevGrid::findNext()
{
    const int rows = m_model.rowCount();
    if (m_searchText.isEmpty() || rows == 0)
        return false;
    const int start = currentRowIndex();
    // The search starts at the row after the current one, wraps, and checks the current row last:
    // with 5 rows and row 3 current, it visits rows 4, 0, 1, 2 and 3.
    for (int step = 1; step <= rows; ++step) {
        const int row = (start + step) % rows;
        for (int column = 0; column < m_model.columnCount(); ++column) {
            if (isColumnHidden(column))
                continue;
            const QString shown = m_model.data(m_model.index(row, column)).toString();
            // Only the visible columns' shown text is compared, ignoring case, and the first
            // matching cell becomes current.
            if (shown.contains(m_searchText, Qt::CaseInsensitive)) {
                setCurrentIndex(m_model.index(row, column));
                return true;
            }
        }
    }
    return false;
}
