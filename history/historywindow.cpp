/*
 * Shows the register's change history in a read-only table, for one workstation or for the whole
 * register. showWorkstation and showRegister set the mode through m_armId (nonzero or zero), show
 * the matching filter strip and call refresh. refresh reads entries into m_entries through
 * RegisterHistory with a HistoryFilter built from that mode's filters, then calls fillGrid, which
 * lays the entries out. Changing the field combo refills the grid from the entries already read
 * without a new query, while the register filters take effect only when refresh runs again,
 * through Показать.
 */
#include "historywindow.h"

#include "appcontext.h"
#include "toraquery.h"
#include "torasession.h"
#include "windowlook.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList columnTitles = {QStringLiteral("Время"),   QStringLiteral("Пользователь"),
                                  QStringLiteral("Таблица"), QStringLiteral("Ключ"),
                                  QStringLiteral("Поле"),    QStringLiteral("Было"),
                                  QStringLiteral("Стало")};

const QString allFields = QStringLiteral("(все поля)");

} // namespace

// Captions for the kind filter, each paired with the table name it stands for; the first has an
// empty table name, and that value goes into filter.table unchanged.
const QList<std::pair<QString, QString>> &HistoryWindow::recordKinds()
{
    static const QList<std::pair<QString, QString>> kinds{
        {QStringLiteral("(все записи)"), QString()},
        {QStringLiteral("АРМ"), QStringLiteral("INVENT_ARMS")},
        {QStringLiteral("Устройства"), QStringLiteral("INVENT_DEVREESTR")},
        {QStringLiteral("Установки устройств"), QStringLiteral("INVENT_ARMDEVS")},
        {QStringLiteral("Конфигурации"), QStringLiteral("INVENT_SHIPS")},
        {QStringLiteral("Отделы и филиалы"), QStringLiteral("INVENT_DEPTS")},
        {QStringLiteral("Полномочия"), QStringLiteral("INVENT_USPRIVS")},
    };
    return kinds;
}

HistoryWindow::HistoryWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("HistoryForm"));
    setModal(true);
    WindowLook::setWindowBackground(this);
    buildControls();
    resize(900, 520);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    layout->addLayout(filters);

    // One workstation's filter.
    m_fieldBox = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(m_fieldBox);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addWidget(new QLabel(QStringLiteral("Поле:"), m_fieldBox));
    m_field = new QComboBox(m_fieldBox);
    m_field->setObjectName(QStringLiteral("fieldFilter"));
    fieldRow->addWidget(m_field);
    // Only the grid is refilled: m_entries already holds every field of the workstation, so
    // choosing a field needs no new read.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] { fillGrid(); });
    filters->addWidget(m_fieldBox);

    // The whole register's filters.
    m_registerBox = new QWidget(this);
    auto *registerRow = new QHBoxLayout(m_registerBox);
    registerRow->setContentsMargins(0, 0, 0, 0);
    m_from = new QDateEdit(m_registerBox);
    m_from->setObjectName(QStringLiteral("dateFrom"));
    m_to = new QDateEdit(m_registerBox);
    m_to->setObjectName(QStringLiteral("dateTo"));
    for (QDateEdit *date : {m_from, m_to}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    m_user = new QLineEdit(m_registerBox);
    m_user->setObjectName(QStringLiteral("userFilter"));
    m_department = new QComboBox(m_registerBox);
    m_department->setObjectName(QStringLiteral("deptFilter"));
    // Room for a surname and for the longer department names.
    m_user->setMinimumWidth(120);
    m_department->setMinimumWidth(180);
    m_department->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kind = new QComboBox(m_registerBox);
    m_kind->setObjectName(QStringLiteral("kindFilter"));
    // Each kind's table name is kept as the item's data, which refresh reads back with
    // currentData.
    for (const auto &[caption, table] : recordKinds())
        m_kind->addItem(caption, table);
    const QList<std::pair<QString, QWidget *>> registerFilters{
        {QStringLiteral("С:"), m_from},
        {QStringLiteral("по:"), m_to},
        {QStringLiteral("Пользователь:"), m_user},
        {QStringLiteral("Подразделение:"), m_department},
        {QStringLiteral("Записи:"), m_kind},
    };
    for (const auto &[text, widget] : registerFilters) {
        registerRow->addWidget(new QLabel(text, m_registerBox));
        registerRow->addWidget(widget);
    }
    m_show = new QPushButton(QStringLiteral("Показать"), m_registerBox);
    m_show->setObjectName(QStringLiteral("ShowHistory"));
    m_show->setAutoDefault(false);
    connect(m_show, &QPushButton::clicked, this, &HistoryWindow::refresh);
    registerRow->addWidget(m_show);
    filters->addWidget(m_registerBox);
    filters->addStretch(1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("HistoryNotice"));
    m_notice->hide();
    layout->addWidget(m_notice);

    m_grid = new QTableWidget(0, int(columnTitles.size()), this);
    m_grid->setObjectName(QStringLiteral("HistoryGrid"));
    m_grid->setHorizontalHeaderLabels(columnTitles);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    WindowLook::setFieldLook(m_grid, WindowLook::inputColour(), WindowLook::arial(13));
    layout->addWidget(m_grid, 1);
}

bool HistoryWindow::historyKept()
{
    const bool kept = RegisterHistory::isKept(m_context.session());
    // The notice is set on every call, so once the register keeps history it is cleared and hidden
    // again.
    m_notice->setText(kept ? QString()
                           : QStringLiteral("Реестр не ведет историю изменений: он создан до нее. "
                                            "Администратор добавит ее командой "
                                            "zivede-admin upgrade."));
    m_notice->setVisible(!kept);
    return kept;
}

void HistoryWindow::showWorkstation(qint64 armId)
{
    // A nonzero m_armId is what makes refresh use the workstation filter and rebuild the field
    // combo.
    m_armId = armId;
    setWindowTitle(QStringLiteral("История АРМ № %1").arg(armId));
    m_fieldBox->show();
    m_registerBox->hide();
    refresh();
}

void HistoryWindow::showRegister()
{
    m_armId = 0;
    setWindowTitle(QStringLiteral("История изменений реестра"));
    m_fieldBox->hide();
    m_registerBox->show();
    // The register view starts on the last month up to today, for example 15.02 to 15.03 when
    // opened on 15.03.
    m_to->setDate(QDate::currentDate());
    m_from->setDate(QDate::currentDate().addMonths(-1));
    // The list is read each time the register view opens, with the context's scope clause between
    // the query's head and its ordering.
    runAction(m_context, this, [this] { fillDepartments(); });
    refresh();
}

void HistoryWindow::fillDepartments()
{
    m_department->clear();
    // Id 0 is what refresh passes as deptId when this entry is chosen.
    m_department->addItem(QStringLiteral("(все подразделения)"), qint64(0));
    TOraQuery query(&m_context.session());
    query.setSql(QLatin1String(departmentsSql) + m_context.scopeClause() +
                 QLatin1String(departmentsOrder));
    query.open();
    for (query.first(); !query.eof(); query.next())
        m_department->addItem(query.fieldAsString(QStringLiteral("DNAME")),
                              query.fieldAsInteger(QStringLiteral("DEPT_ID")));
}

void HistoryWindow::refresh()
{
    // Cleared first, so when history is not kept and the read is skipped, the grid shows nothing
    // rather than an earlier filter's rows.
    m_entries.clear();
    runAction(m_context, this, [this] {
        if (!historyKept())
            return;
        HistoryFilter filter;
        filter.newestFirst = true;
        filter.fullAccess = m_context.isAdmin();
        filter.scopeClause = m_context.scopeClause();
        // The workstation filter uses the id alone; dates, user, department and kind are set only
        // in register mode.
        if (m_armId != 0) {
            filter.armId = m_armId;
        } else {
            filter.from = m_from->date();
            filter.to = m_to->date();
            // The user text is trimmed, so spaces typed around a name do not change the filter.
            filter.user = m_user->text().trimmed();
            filter.deptId = m_department->currentData().toLongLong();
            filter.table = m_kind->currentData().toString();
        }
        m_entries = RegisterHistory::read(m_context.session(), filter);
    });
    if (m_armId != 0) {
        // The fields this workstation's history holds, the chosen one kept.
        const QString chosen = m_field->currentText();
        QStringList fields;
        for (const HistoryEntry &entry : std::as_const(m_entries)) {
            if (!fields.contains(entry.field))
                fields << entry.field;
        }
        fields.sort();
        // Signals are blocked while the combo is rebuilt, so clear and setCurrentIndex do not each
        // call fillGrid; the one fillGrid below draws the grid.
        const QSignalBlocker blocker(m_field);
        m_field->clear();
        m_field->addItem(allFields);
        m_field->addItems(fields);
        // findText gives -1 when the earlier choice is no longer among the fields, and max turns
        // that into 0, the all-fields entry.
        m_field->setCurrentIndex(std::max(0, int(m_field->findText(chosen))));
    }
    fillGrid();
}

void HistoryWindow::fillGrid()
{
    // Index 0 is the all-fields entry; an empty field name lets every entry through.
    const QString field = m_field->currentIndex() > 0 ? m_field->currentText() : QString();
    // Old rows go first, so each call rebuilds the table from m_entries alone.
    m_grid->setRowCount(0);
    for (const HistoryEntry &entry : std::as_const(m_entries)) {
        if (!field.isEmpty() && entry.field != field)
            continue;
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        const QStringList texts{entry.changed.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                entry.user,
                                entry.table,
                                entry.key,
                                entry.field,
                                entry.oldValue,
                                entry.newValue};
        for (int column = 0; column < texts.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    // Widths are fitted after every row is in, so a long old or new value widens its column.
    m_grid->resizeColumnsToContents();
}

// Counts the rows left after the field filter, which may be fewer than the entries read.
int HistoryWindow::shownRows() const
{
    return m_grid->rowCount();
}
