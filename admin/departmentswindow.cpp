/*
 * Shows the departments and branches in a grid and edits one at a time in the area below it,
 * reading and writing them through DepartmentStore. A double click on the grid or the new-record
 * button fills the edit area, and the row as it was read is kept in m_readRow. Saving an existing
 * row first locks it and compares it with that copy, and asks the user what to do when another
 * user has changed it. Every successful save or delete reloads the grid, and each reload also
 * calls refreshArmList on the context.
 */
#include "departmentswindow.h"

#include "appcontext.h"
#include "changedmeanwhile.h"
#include "dberror.h"
#include "torasession.h"
#include "unsavedwork.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTableWidget>

namespace {

enum Column { KindColumn, NameColumn, IdColumn, FlagColumn, ColumnCount };

const QColor editingColour(162, 228, 156);
const QColor numberColour(252, 250, 199);
const QColor numberTextColour(69, 69, 69);

} // namespace

DepartmentsWindow::DepartmentsWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_store(context.session())
{
    setObjectName(QStringLiteral("TTDeptsEdit"));
    buildControls();
}

DepartmentsWindow::~DepartmentsWindow() = default;

void DepartmentsWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Ведение отделов и филиалов ТАРВИС"));
    setFixedSize(594, 337);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WindowLook::setWindowBackground(this);
    setFont(WindowLook::arial(13, true));

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("DBGridTD"));
    m_grid->setGeometry(1, 1, 591, 287);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Местонахождение"),
                                       QStringLiteral("Наименование отдела/филиала"),
                                       QStringLiteral("Код "), QStringLiteral("FIL_FLAG")});
    // With the number and flag columns hidden, the name column is the stretched one, since the
    // header stretches its last visible section.
    m_grid->setColumnHidden(IdColumn, true);
    m_grid->setColumnHidden(FlagColumn, true);
    m_grid->setColumnWidth(KindColumn, 110);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The titles in plain type, so that "Местонахождение" fits its column.
    m_grid->horizontalHeader()->setFont(WindowLook::arial(12));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WindowLook::setBackground(m_grid, WindowLook::inputColour());
    // Double clicks are caught on the viewport, where the mouse events arrive, not on the table
    // widget itself.
    m_grid->viewport()->installEventFilter(this);

    m_delTDRec = new QAction(QStringLiteral("Удалить запись"), m_grid);
    m_delTDRec->setObjectName(QStringLiteral("DelTDRec"));
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(m_delTDRec);
    connect(m_delTDRec, &QAction::triggered, this, [this] { deleteClicked(); });

    m_tdIdArea = new QLabel(this);
    m_tdIdArea->setObjectName(QStringLiteral("TDIDAREA"));
    m_tdIdArea->setGeometry(4, 292, 47, 22);
    m_tdIdArea->setAlignment(Qt::AlignCenter);
    QFont numberFont(QStringLiteral("Courier New"));
    numberFont.setPixelSize(15);
    numberFont.setBold(true);
    m_tdIdArea->setFont(numberFont);
    WindowLook::setBackground(m_tdIdArea, numberColour);
    QPalette numberPalette = m_tdIdArea->palette();
    numberPalette.setColor(QPalette::WindowText, numberTextColour);
    m_tdIdArea->setPalette(numberPalette);

    m_tdNameEdArea = new QLineEdit(this);
    m_tdNameEdArea->setObjectName(QStringLiteral("TDNameEdArea"));
    m_tdNameEdArea->setGeometry(55, 292, 440, 22);
    m_tdNameEdArea->setMaxLength(DepartmentStore::nameLength);
    m_tdNameEdArea->setValidator(new UpperCaseValidator(m_tdNameEdArea));

    m_filflag = new QCheckBox(QStringLiteral("Филиал"), this);
    m_filflag->setObjectName(QStringLiteral("filflag"));
    m_filflag->setGeometry(503, 292, 88, 22);

    m_btNewTD = WindowLook::makeButton(this, QStringLiteral("btNewTD"),
                                       QStringLiteral("Новая запись"), QRect(4, 316, 150, 20));
    m_btSave =
        WindowLook::makeButton(this, QStringLiteral("btSave"),
                               QStringLiteral("Сохранить изменения"), QRect(160, 316, 190, 20));
    m_btCancel = WindowLook::makeButton(this, QStringLiteral("btCancel"), QStringLiteral("Закрыть"),
                                        QRect(491, 316, 100, 20));
    connect(m_btNewTD, &QPushButton::clicked, this, [this] { openEditArea(Caller::NewButton); });
    connect(m_btSave, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The edit area starts disabled until a row or a new record is opened.
    setNameEnabled(false);
}

void DepartmentsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program resets the window. One from the window system, such as
    // a restore after minimising, keeps what is being edited.
    if (!event->spontaneous())
        resetOnShow();
}

bool DepartmentsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        openEditArea(Caller::Grid);
        // Returning true keeps the double click from reaching the table.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DepartmentsWindow::resetOnShow()
{
    reload();
    m_tdNameEdArea->clear();
    setNameEnabled(false);
}

void DepartmentsWindow::setNameEnabled(bool enabled)
{
    m_tdNameEdArea->setEnabled(enabled);
    WindowLook::setBackground(m_tdNameEdArea, enabled ? editingColour : WindowLook::windowColour());
}

int DepartmentsWindow::currentRow() const
{
    const int row = m_grid->currentRow();
    // Gives -1 both for no selection and for a grid row that m_rows does not cover.
    return row >= 0 && row < m_rows.size() ? row : -1;
}

void DepartmentsWindow::reload(qint64 selectId)
{
    const int previousRow = currentRow();
    // An explicit selectId wins over the selected row, so after a save the saved department is
    // selected even when another row was selected.
    const qint64 previousId = selectId >= 0      ? selectId
                              : previousRow >= 0 ? m_rows.at(previousRow).id
                                                 : -1;
    runAction(m_context, this, [this] {
        // Cleared first, so that when list() throws the grid is rebuilt empty rather than from the
        // old rows.
        m_rows.clear();
        m_rows = m_store.list();
    });
    // Setting the count to zero first drops every old item before the new ones are made.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    // When the wanted id is not found, for example after a delete, the first row is selected.
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int row = 0; row < m_rows.size(); ++row) {
        const DepartmentRow &department = m_rows.at(row);
        auto *kind = new QTableWidgetItem(department.kindText);
        kind->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(row, KindColumn, kind);
        m_grid->setItem(row, NameColumn, new QTableWidgetItem(department.name));
        m_grid->setItem(row, IdColumn, new QTableWidgetItem(QString::number(department.id)));
        m_grid->setItem(row, FlagColumn, new QTableWidgetItem(department.filFlag.toString()));
        if (department.id == previousId)
            select = row;
    }
    if (select >= 0)
        m_grid->selectRow(select);
    // Runs after the grid is filled, so a failure here still leaves the new list shown.
    runAction(m_context, this, [this] { m_context.refreshArmList(QString()); });
}

void DepartmentsWindow::openEditArea(Caller caller)
{
    switch (caller) {
    case Caller::Grid: {
        setNameEnabled(true);
        const int row = currentRow();
        if (row < 0)
            return;
        const DepartmentRow &department = m_rows.at(row);
        // A null flag counts as a department, so the box is left clear.
        m_filflag->setChecked(department.filFlag.isValid() && department.filFlag.toInt() == 1);
        m_tdIdArea->setText(QString::number(department.id));
        m_tdNameEdArea->setText(department.name);
        m_editingNew = false;
        // This copy is what resolveChangesMeanwhile compares with the database before the save.
        m_readRow = department;
        break;
    }
    case Caller::NewButton:
        setNameEnabled(true);
        // The fields change only when nextId succeeds, so a failed read leaves the area's previous
        // contents.
        runAction(m_context, this, [this] {
            const qint64 id = m_store.nextId();
            m_tdNameEdArea->clear();
            m_tdIdArea->setText(QString::number(id));
            m_filflag->setChecked(false);
            m_editingNew = true;
        });
        break;
    case Caller::Other:
        break;
    }
}

void DepartmentsWindow::saveClicked()
{
    // An empty number means no department is open in the edit area, so there is nothing to save.
    if (m_tdIdArea->text().isEmpty())
        return;
    qint64 savedId = -1;
    // A lost connection leaves what was typed for the next "Сохранить".
    const bool saved = runSave(m_context, this, QStringLiteral("Подразделение не сохранено"), [&] {
        // Returning from the lambda without saving leaves savedId at -1. The edit area then stays
        // open with its text, or with the other user's values after TakeTheirs.
        if (!m_editingNew && !resolveChangesMeanwhile())
            return;
        // The number is read back from the label, and for a new department save may return a
        // different one.
        savedId = m_store.save(m_tdIdArea->text().toLongLong(), m_tdNameEdArea->text(),
                               m_filflag->isChecked(), m_editingNew);
    });
    if (!saved || savedId < 0)
        return;
    closeEditArea();
    // Selects the row just written, even when save moved it to another number.
    reload(savedId);
}

bool DepartmentsWindow::resolveChangesMeanwhile()
{
    // Locks the row before reading it; the lock lasts until the save commits or the rollback below
    // runs.
    const std::optional<DepartmentRow> current = m_store.lockedRow(m_readRow.id);
    // One deleted meanwhile goes back in under its number, as it always has.
    if (!current || (current->name == m_readRow.name && current->filFlag == m_readRow.filFlag))
        return true;
    // Every change here commits at once: the look alone is in the transaction.
    auto letGo = qScopeGuard([this] {
        // Ending the transaction lets the lock go on every way out except SaveMine, including an
        // exception from the dialog.
        try {
            m_context.session().rollback();
        } catch (const DbError &) {
            // nothing is held when the server has gone
        }
    });
    // Maps a flag to the text shown in the dialog: null to empty, 1 to да, and anything else to
    // нет.
    auto kind = [](const QVariant &flag) {
        return flag.isNull()       ? QString()
               : flag.toInt() == 1 ? QStringLiteral("да")
                                   : QStringLiteral("нет");
    };
    // Each field is given its title, then the value as read, the value in the database now, and
    // the value in the edit area.
    const QList<ChangedMeanwhile::Field> fields{
        {QStringLiteral("Наименование"), m_readRow.name, current->name, m_tdNameEdArea->text()},
        {QStringLiteral("Филиал"), kind(m_readRow.filFlag), kind(current->filFlag),
         m_filflag->isChecked() ? QStringLiteral("да") : QStringLiteral("нет")},
    };
    switch (ChangedMeanwhile::ask(m_context.ui(), this,
                                  QStringLiteral("Подразделение № %1").arg(m_readRow.id), fields,
                                  false)) {
    case ChangedMeanwhile::Choice::SaveMine:
        // Dismissing the guard keeps the lock, so nobody else can change the row before save
        // writes and commits.
        letGo.dismiss();
        return true;
    case ChangedMeanwhile::Choice::TakeTheirs:
        // Only the fields the other user changed are taken, so the user's edit of the other field
        // stays.
        if (current->name != m_readRow.name)
            m_tdNameEdArea->setText(current->name);
        if (current->filFlag != m_readRow.filFlag)
            m_filflag->setChecked(current->filFlag.isValid() && current->filFlag.toInt() == 1);
        // The database values become the new base, so the next save asks again only if the row
        // changes once more.
        m_readRow = *current;
        // False stops this save, so the user can look at the merged values and save again.
        return false;
    case ChangedMeanwhile::Choice::BackToEditing:
        // Leaves the edit area as typed, while the guard rolls back.
        break;
    }
    return false;
}

void DepartmentsWindow::closeEditArea()
{
    m_tdNameEdArea->clear();
    setNameEnabled(false);
    // With the number cleared, saveClicked does nothing until a row or a new record is opened
    // again.
    m_tdIdArea->clear();
    m_filflag->setChecked(false);
    m_editingNew = false;
}

void DepartmentsWindow::deleteClicked()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const qint64 id = m_rows.at(row).id;
    qint64 workstations = 0;
    // When the count cannot be read, nothing is deleted.
    if (!runAction(m_context, this, [&] { workstations = m_store.workstationCount(id); }))
        return;
    // Their department name would go with it, and with it the workstations
    // from every list: nothing compares equal to a department that is gone.
    if (workstations > 0 &&
        !m_context.ui().confirmDefaultNo(
            this, QStringLiteral("Удаление подразделения"),
            QStringLiteral("Подразделение \"%1\" указано у АРМ: %2. После удаления эти АРМ "
                           "не будут видны ни в одном списке. Удалить подразделение?")
                .arg(m_rows.at(row).name)
                .arg(workstations)))
        return;
    // reload() without an id falls back to the first row, since the deleted one is gone.
    if (runAction(m_context, this, [&] { m_store.remove(id); }))
        reload();
}
