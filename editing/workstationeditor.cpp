/*
 * Runs the modal editor of one workstation: place and user fields above four device grids, one per
 * device type 1 to 4, each with a "+" button. edit() prepares the window inside runAction and then
 * shows it. Preparing loads the departments and, in edit mode, the stored row, names and grids;
 * for a new workstation it inserts a row at once. Device dialogs and deletions run on the same
 * session. save() commits after updating the row, while done() and the destructor roll back any
 * uncommitted work. m_deviceWork lists the device changes made so far, so a lost connection can
 * tell the user what was not saved.
 */
#include "workstationeditor.h"

#include "appcontext.h"
#include "changedmeanwhile.h"
#include "dberror.h"
#include "devgrid.h"
#include "popupclickthrough.h"
#include "toraquery.h"
#include "torasession.h"
#include "unsavedwork.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

// Shown by save() when ArmRecord::acceptable rejects the typed values, unless the case is the one
// covered by departmentGoneMessage.
const QString WorkstationEditor::saveMessage =
    QStringLiteral("Не сохранено: введите наименование территории/отдела, ") +
    QStringLiteral("\r\n") + QStringLiteral("номер кабинета, фамилию и имя пользователя.");
// %1 takes the workstation number. Shown when updating the row changes no row.
const QString WorkstationEditor::vanishedMessage =
    QStringLiteral("Не сохранено: АРМ № %1 отсутствует в БД (его ввод был отменен после "
                   "ошибки или он удален). Закройте окно кнопкой \"Отмена\".");

// Shown instead of saveMessage when the editor opened on a department the register no longer holds
// and the user has still chosen none.
const QString WorkstationEditor::departmentGoneMessage = QStringLiteral(
    "Не сохранено: отдела (филиала), к которому относился этот АРМ, больше нет в БД "
    "(он удален, например, при загрузке данных из файла). Выберите отдел или филиал из списка.");
const QString WorkstationEditor::deleteDeviceTitle = QStringLiteral("Подтверждение");
const QString WorkstationEditor::deleteDeviceQuestion =
    QStringLiteral("Удалить из БД устройство № %1 (инвентарный номер \"%2\")?");

// The grid query is split in two so that loadDeviceGrid can put DeviceSaver::noName, upper-cased,
// between head and tail. For type 1, a configuration name starting with the automatic prefix shows
// that text as the model and a named configuration shows its name; other types show D.MODEL. Rows
// are ordered by the "+" column, then INSDATE, then DEVID.
const QString WorkstationEditor::deviceGridSqlHead = QStringLiteral(
    "SELECT AD.ARMID, AD.INSDATE,D.INVNUM, D.MODEL, D.DEVID, D.CPU, D.RAM, D.HDD, D.SHIPID, "
    "CASE WHEN AD.UTLFLAG=1 THEN '+' ELSE '' END AS UTLFLAG FROM "
    "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD AD JOIN (SELECT D.DEVID, D.INVNUM, D.SHIPID, CASE WHEN "
    "D.DEVTYPE = 1 THEN CASE WHEN S.NAME LIKE 'AUTOSB$DEVID%' THEN '");
const QString WorkstationEditor::deviceGridSqlTail = QStringLiteral(
    "' ELSE S.NAME END ELSE D.MODEL END MODEL, S.CPU, S.RAM, S.HDD FROM "
    "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD D LEFT JOIN ZEM_DEVELOPER.INVENT_SHIPS@PROD S ON "
    "D.SHIPID = S.SHIPID WHERE D.DEVTYPE = :DEVTYPE) D ON AD.DEVID=D.DEVID WHERE ARMID=:ARMID "
    "ORDER BY UTLFLAG DESC, AD.INSDATE, D.DEVID");

namespace {

// Top edges of the first grid and the first add button. Each later band moves down by the band
// height plus bandGap.
constexpr int gridTop = 124;
constexpr int addTop = 126;
constexpr int bandGap = 3;

// All four arrays are indexed by devType - 1.
const char *const queryNames[] = {"SBQuery", "MonQuery", "PrtQuery", "UPSQuery"};
const char *const gridNames[] = {"DBGridSB", "DBGridMon", "DBGridPrt", "DBGridUPS"};
const char *const addNames[] = {"AddCase", "AddMon", "AddPrt", "AddUPS"};
const char *const addTips[] = {"Добавить системный блок", "Добавить монитор", "Добавить принтер",
                               "Добавить блок бесперебойного питания"};

// A device of the editor's work, as the user knows it: "добавлен монитор
// LG, инв. № 77".
QString deviceWorkText(const QString &done, int devType, const QString &model,
                       const QString &invNum)
{
    // Indexed by devType - 1; any type outside 1 to 4 falls back to the generic word.
    static const char *const typeNames[] = {"системный блок", "монитор", "принтер", "блок UPS"};
    QString text = done + QLatin1Char(' ');
    text += devType >= 1 && devType <= 4 ? QString::fromUtf8(typeNames[devType - 1])
                                         : QStringLiteral("устройство");
    // Empty or blank parts are left out. Example: devType 4 with model " APC " and an empty invNum
    // gives the done word, then "блок UPS APC", with no number part.
    if (!model.trimmed().isEmpty())
        text += QLatin1Char(' ') + model.trimmed();
    if (!invNum.trimmed().isEmpty())
        text += QStringLiteral(", инв. № ") + invNum.trimmed();
    return text;
}

// Makes a frameless, upper-casing line edit in the required colour and bold 15-pixel Arial, at the
// given place. maxLength caps how many characters can be typed.
QLineEdit *requiredEdit(const char *name, QWidget *parent, int maxLength, QRect place)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    edit->setValidator(new UpperCaseValidator(edit));
    edit->setFrame(false);
    WindowLook::setFieldLook(edit, WindowLook::requiredColour(), WindowLook::arial(15, true));
    edit->setGeometry(place);
    return edit;
}

} // namespace

// buildControls must run before buildGrids, because the tab order built there chains the fields
// made here to the grids.
WorkstationEditor::WorkstationEditor(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_record(std::make_unique<ArmRecord>(context.session()))
{
    setObjectName(QStringLiteral("ArmEditForm"));
    setFont(WindowLook::arial(12));
    WindowLook::setWindowBackground(this);
    buildControls();
    buildGrids();
    setMinimumSize(400, 300 - frameAllowance);
    resize(designWidth - frameWidthAllowance, startHeight - frameAllowance);
    // Key preview: the window sees every key before its controls do.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

WorkstationEditor::~WorkstationEditor()
{
    // Rolls back work that was prepared but never committed, even when the window is destroyed
    // without passing through done().
    rollbackOpenWork();
}

void WorkstationEditor::buildControls()
{
    const QString hint = QStringLiteral("Обязательное поле для заполнения");
    m_groupBox5 = new QGroupBox(QStringLiteral("Местонахождение АРМ"), this);
    m_groupBox5->setObjectName(QStringLiteral("GroupBox5"));
    m_groupBox5->setGeometry(5, 6, 782, 51);
    QLabel *deptLabel = WindowLook::makeLabel(m_groupBox5, QStringLiteral("Label2"),
                                              QStringLiteral("Филиал/отдел ТАРВИС:"), 10, 21);
    m_terrlist = new QComboBox(m_groupBox5);
    m_terrlist->setObjectName(QStringLiteral("terrlist"));
    m_terrlist->setGeometry(152, 18, 425, 25);
    m_terrlist->setToolTip(hint);
    WindowLook::setFieldLook(m_terrlist, WindowLook::requiredColour(), WindowLook::arial(15, true));
    m_terrlist->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; color: black; }")
                                  .arg(WindowLook::requiredColour().name()));
    passClicksThrough(m_terrlist);
    QLabel *roomLabel = WindowLook::makeLabel(m_groupBox5, QStringLiteral("room_"),
                                              QStringLiteral("№ кабинета:"), 592, 21);
    // The room number takes up to 6 characters; the three name fields below take 15 each.
    m_kabnum = requiredEdit("kabnum", m_groupBox5, 6, QRect(672, 18, 78, 25));

    m_groupBox4 = new QGroupBox(QStringLiteral("Пользователь"), this);
    m_groupBox4->setObjectName(QStringLiteral("GroupBox4"));
    m_groupBox4->setGeometry(5, 65, 782, 50);
    QLabel *famLabel = WindowLook::makeLabel(m_groupBox4, QStringLiteral("Label7"),
                                             QStringLiteral("Фамилия:"), 8, 22);
    m_userfam = requiredEdit("userfam", m_groupBox4, 15, QRect(72, 20, 201, 25));
    QLabel *namLabel = WindowLook::makeLabel(m_groupBox4, QStringLiteral("Label12"),
                                             QStringLiteral("Имя:"), 280, 22);
    m_usernam = requiredEdit("usernam", m_groupBox4, 15, QRect(312, 20, 193, 25));
    QLabel *fatLabel = WindowLook::makeLabel(m_groupBox4, QStringLiteral("Label14"),
                                             QStringLiteral("Отчество:"), 512, 24);
    m_userfat = requiredEdit("userfat", m_groupBox4, 15, QRect(572, 20, 178, 25));
    for (QLineEdit *edit : {m_kabnum, m_userfam, m_usernam, m_userfat})
        edit->setToolTip(hint);
    // Each label stands level with the middle of its field.
    const std::pair<QLabel *, QWidget *> labelled[] = {{deptLabel, m_terrlist},
                                                       {roomLabel, m_kabnum},
                                                       {famLabel, m_userfam},
                                                       {namLabel, m_usernam},
                                                       {fatLabel, m_userfat}};
    for (const auto &[label, field] : labelled)
        label->move(label->x(), field->y() + (field->height() - label->height()) / 2);

    m_save = new QPushButton(QStringLiteral("Сохранить"), this);
    m_save->setObjectName(QStringLiteral("SaveNewARM2DB"));
    // No button becomes the default, so Enter goes to eventFilter, which moves the focus instead
    // of pressing a button.
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { saveClicked(); });
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("CancelSavingNewARM"));
    m_cancel->setAutoDefault(false);
    // Cancel and History take no focus, so Tab skips them; Escape still reaches Cancel through
    // eventFilter.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelClicked(); });
    m_history = new QPushButton(QStringLiteral("История"), this);
    m_history->setObjectName(QStringLiteral("ArmHistory"));
    m_history->setAutoDefault(false);
    m_history->setFocusPolicy(Qt::NoFocus);
    // For a new workstation, m_curArmId is already the number of its inserted row.
    connect(m_history, &QPushButton::clicked, this, [this] { m_context.openHistory(m_curArmId); });

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *delDevAction = m_popupMenu->addAction(QStringLiteral("Удалить из БД"));
    delDevAction->setObjectName(QStringLiteral("Del_Dev"));
    // The action deletes in whichever grid has the focus; the context-menu handler gives its grid
    // the focus first.
    connect(delDevAction, &QAction::triggered, this, [this] { deleteFocusedDevice(); });
}

void WorkstationEditor::buildGrids()
{
    for (int i = 0; i < 4; ++i) {
        const int devType = i + 1;
        m_queries[i] = new TOraQuery(&m_context.session(), this);
        m_queries[i]->setObjectName(QLatin1String(queryNames[i]));
        // Every row of the device query is fetched.
        m_queries[i]->setFetchAll(true);
        m_models[i] = new DevGridModel(devType, *m_queries[i], this);
        m_grids[i] = new DevGrid(*m_models[i], m_context.ui(), this);
        m_grids[i]->setObjectName(QLatin1String(gridNames[i]));
        m_grids[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_grids[i], &QWidget::customContextMenuRequested, this, [this, i](QPoint at) {
            // Focusing the grid before the menu opens lets deleteFocusedDevice find that grid when
            // the action fires.
            m_grids[i]->setFocus();
            m_popupMenu->exec(m_grids[i]->viewport()->mapToGlobal(at));
        });
        connect(m_grids[i], &DevGrid::openRequested, this,
                [this, devType] { openDeviceDialog(devType, false); });
        connect(m_grids[i], &DevGrid::deleteRequested, this,
                [this](DevGrid *grid) { deleteCurrentDevice(grid); });
        // Insert in a grid adds a device of its type, as its "+" does.
        connect(m_grids[i], &DevGrid::addRequested, this,
                [this, devType] { openDeviceDialog(devType, true); });

        m_addButtons[i] = new QPushButton(QStringLiteral("+"), this);
        m_addButtons[i]->setObjectName(QLatin1String(addNames[i]));
        m_addButtons[i]->setFont(WindowLook::arial(32));
        // A place in the Tab order after its grid and a shortcut of its own,
        // so a workstation can be edited from the keyboard alone.
        m_addButtons[i]->setFocusPolicy(Qt::TabFocus);
        // The shortcut clicks at once (a button's own one animates the click first).
        auto *addKey = new QAction(this);
        // Alt+1 to Alt+4 belong to types 1 to 4, through Key_1 + i.
        addKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)));
        addAction(addKey);
        connect(addKey, &QAction::triggered, m_addButtons[i], &QPushButton::click);
        m_addButtons[i]->setToolTip(
            QStringLiteral("%1 (Alt+%2, Insert в таблице)").arg(addTips[i]).arg(i + 1));
        m_addButtons[i]->setAutoDefault(false);
        connect(m_addButtons[i], &QPushButton::clicked, this,
                [this, devType] { openDeviceDialog(devType, true); });
    }
    // Tab runs through the five fields, then each grid followed by its add button, and ends at
    // Save.
    setTabOrder(m_terrlist, m_kabnum);
    setTabOrder(m_kabnum, m_userfam);
    setTabOrder(m_userfam, m_usernam);
    setTabOrder(m_usernam, m_userfat);
    setTabOrder(m_userfat, m_grids[0]);
    for (int i = 0; i < 3; ++i) {
        setTabOrder(m_grids[i], m_addButtons[i]);
        setTabOrder(m_addButtons[i], m_grids[i + 1]);
    }
    setTabOrder(m_grids[3], m_addButtons[3]);
    setTabOrder(m_addButtons[3], m_save);
}

// Example: an outer height of 610 gives (610 - 210) / 4 = 100. A height of 612 gives 100.5, which
// nearbyint rounds to 100 under the default rounding mode, and 616 gives 101.5, which becomes 102.
// Heights below 210 give 0.
int WorkstationEditor::bandHeight(int outerHeight)
{
    // Halves go to the even neighbour.
    return std::max(0, int(std::nearbyint((outerHeight - 210) / 4.0)));
}

void WorkstationEditor::layoutBands()
{
    // Group boxes stretch to the width minus 10. Each grid takes the width minus 42, and its add
    // button the 26 pixels at the right. The three buttons sit 30 pixels above the bottom edge.
    const int w = width();
    const int h = height();
    const int band = bandHeight(outerHeight());
    m_groupBox5->resize(w - 10, m_groupBox5->height());
    m_groupBox4->resize(w - 10, m_groupBox4->height());
    for (int i = 0; i < 4; ++i) {
        // Example: with a band of 100, the second grid (i = 1) starts at 124 + 103 = 227.
        m_grids[i]->setGeometry(5, gridTop + i * (band + bandGap), w - 42, band);
        m_addButtons[i]->setGeometry(w - 30, addTop + i * (band + bandGap), 26, band);
    }
    m_save->setGeometry(w - 262, h - 30, 130, 25);
    m_cancel->setGeometry(w - 126, h - 30, 122, 25);
    m_history->setGeometry(5, h - 30, 100, 25);
}

void WorkstationEditor::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Relayout runs after the base class has taken the new size, so width() and height() are
    // current.
    layoutBands();
}

DevGrid *WorkstationEditor::grid(int devType) const
{
    // Gives nullptr for any type outside 1 to 4; openDeviceDialog checks for it.
    return devType >= 1 && devType <= 4 ? m_grids[devType - 1] : nullptr;
}

int WorkstationEditor::edit(qint64 armId, bool editMode)
{
    // When runAction reports a failure while preparing, the window is never shown and Rejected is
    // returned.
    if (!runAction(m_context, this, [&] { prepare(armId, editMode); }))
        return Rejected;
    return exec();
}

void WorkstationEditor::prepare(qint64 armId, bool editMode)
{
    // Every per-edit flag is reset here, so a second edit() does not inherit the state of the
    // first.
    m_curArmId = armId;
    m_departmentGone = false;
    m_committed = false;
    m_active = true;
    m_editMode = editMode;
    m_rowLost = false;
    m_deviceWork.clear();
    m_terrlist->clear();
    m_terrlist->addItems(m_record->departments(m_context.scopeClause()));
    if (editMode) {
        setWindowTitle(QStringLiteral("Правка рабочего места (АРМ № %1)").arg(armId));
        // m_readRow is the baseline that resolveChangesMeanwhile compares against; a row not found
        // gives an empty Row.
        m_readRow = m_record->row(armId).value_or(ArmRecord::Row());
        const ArmRecord::Place place = m_record->place(armId);
        // A department removed from the register (an import does) leaves
        // the workstation without a name to show.
        m_departmentGone = place.terNam.isEmpty();
        // An exact, case-sensitive match. A name missing from the list gives index -1, so no
        // department is chosen.
        m_terrlist->setCurrentIndex(
            m_terrlist->findText(place.terNam, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        const ArmRecord::Names names = m_record->names(armId);
        m_userfam->setText(names.fam);
        m_usernam->setText(names.nam);
        m_userfat->setText(names.fat);
        m_kabnum->setText(place.room);
        for (int devType = 1; devType <= 4; ++devType)
            loadDeviceGrid(devType);
    } else {
        // A new workstation gets its row and number at once, so device dialogs have an ARMID to
        // link to. Closing without a save rolls that row back.
        m_curArmId = m_record->insertNew();
        m_terrlist->setCurrentIndex(-1);
        setWindowTitle(QStringLiteral("Ввод нового рабочего места (АРМ № %1)").arg(m_curArmId));
    }
}

void WorkstationEditor::loadDeviceGrid(int devType, qint64 currentDevId)
{
    if (devType < 1 || devType > 4)
        return;
    TOraQuery &query = *m_queries[devType - 1];
    DevGridModel &model = *m_models[devType - 1];
    // beginRequery and endRequery always come in pairs: on a DbError, endRequery runs before the
    // error is passed on.
    model.beginRequery();
    try {
        query.close();
        query.setSql(deviceGridSqlHead + DeviceSaver::noName.toUpper() + deviceGridSqlTail);
        query.setParamAsInteger(QStringLiteral("DEVTYPE"), devType);
        query.setParamAsInteger(QStringLiteral("ARMID"), m_curArmId);
        query.open();
    } catch (const DbError &) {
        model.endRequery();
        throw;
    }
    model.endRequery();
    // The grid stays on the device the user worked on; otherwise on its first row.
    if (currentDevId != 0)
        m_grids[devType - 1]->selectDevice(currentDevId);
}

// The steps run in order: check the typed values, re-insert a row lost to a rollback, settle
// changes made meanwhile in edit mode, update the row, then commit. Every false return leaves the
// window open and nothing committed.
bool WorkstationEditor::save(qint64 armId)
{
    const ArmRecord::Input input{m_terrlist->currentText(), m_kabnum->text(), m_userfam->text(),
                                 m_usernam->text(), m_userfat->text()};
    const qint64 deptId = m_record->departmentId(input.deptName);
    if (!ArmRecord::acceptable(deptId, input)) {
        // gone holds only when the editor opened on a removed department and nothing has been
        // chosen since.
        const bool gone = m_departmentGone && m_terrlist->currentIndex() < 0;
        m_context.ui().showMessage(this, gone ? departmentGoneMessage : saveMessage,
                                   UserInterface::Icon::Warning);
        m_terrlist->setFocus();
        // showPopup runs only while the window is shown.
        if (gone && isVisible())
            m_terrlist->showPopup(); // the departments there are to choose from
        return false;
    }
    // This must come before update: a new workstation whose row was rolled back would otherwise
    // have no row, and update would change nothing.
    restoreLostRow();
    if (m_editMode && !resolveChangesMeanwhile(input))
        return false;
    if (m_record->update(armId, deptId, input) == 0) {
        // The row went with a rollback after a device error, or another
        // user deleted it: committing now would store nothing of it.
        m_context.ui().showMessage(this, vanishedMessage.arg(armId), UserInterface::Icon::Warning);
        return false;
    }
    // m_committed stops done() from rolling back the work that was just committed.
    m_context.session().commit();
    m_committed = true;
    m_context.refreshArmList(QString());
    accept();
    return true;
}

// When runSave reports that nothing was saved, the grids are reloaded to show what the register
// holds now.
void WorkstationEditor::saveClicked()
{
    // What was typed is the user's work: a lost connection leaves it in the
    // window for the next "Сохранить", which connects again.
    if (!runSave(
            m_context, this, QStringLiteral("Рабочее место не сохранено"),
            [this] { save(m_curArmId); }, m_deviceWork, [this] { forgetLostWork(); }))
        reloadGridsQuietly();
}

void WorkstationEditor::cancelClicked()
{
    reject();
}

// Opens the device dialog on the grid's current row, or empty for a new device. Afterwards the
// type's grid is reloaded on the device worked on, and every grid is reloaded when the session was
// rolled back.
void WorkstationEditor::openDeviceDialog(int devType, bool newDevice)
{
    DevGrid *devGrid = grid(devType);
    if (!devGrid)
        return;
    DeviceRow row;
    if (!newDevice) {
        const int current = devGrid->currentRowIndex();
        // With no current row there is nothing to edit.
        if (current < 0)
            return;
        row = devGrid->deviceModel().deviceRow(current);
    }
    bool rolledBack = false;
    // Starts as the edited row's number; for a new device, the dialog's deviceId() supplies it.
    qint64 devId = row.devId;
    {
        // The dialog lives in an inner scope, so it is destroyed before the grids are reloaded.
        auto dialog = std::make_unique<DeviceDialog>(m_context, m_curArmId, this);
        dialog->setRunner(m_devRunner);
        dialog->setLostWork(m_deviceWork);
        try {
            const int result = dialog->edit(newDevice ? 0 : row.devId, !newDevice, row, devType);
            rolledBack = dialog->rolledBack();
            devId = dialog->deviceId();
            // When the dialog lost the connection, the listed work is dropped and a new
            // workstation's row is marked lost.
            if (dialog->connectionWasLost())
                forgetLostWork();
            if (result == Accepted) {
                const DeviceInput input = dialog->input();
                // Only an accepted dialog adds an entry. For a system unit, the configuration name
                // stands in the place of the model.
                m_deviceWork << deviceWorkText(
                    newDevice ? QStringLiteral("добавлен") : QStringLiteral("изменён"), devType,
                    devType == 1 ? input.confName : input.model, input.invNum);
            }
        } catch (const DbError &error) {
            // Any DbError from the dialog rolls the session back, so every grid is reloaded below.
            rollbackSession();
            rolledBack = true;
            if (error.connectionLost()) {
                // The list is copied before forgetLostWork clears it, so the message can still
                // name the lost work.
                const QStringList lost = m_deviceWork;
                forgetLostWork();
                m_context.ui().showMessage(
                    this,
                    unsavedWorkMessage(QStringLiteral("Окно устройства не открыто"), error, lost),
                    UserInterface::Icon::Warning);
            } else {
                m_context.ui().showMessage(
                    this, DeviceDialog::saveErrorMessage + QLatin1Char('\n') + error.serverText(),
                    UserInterface::Icon::Critical);
            }
        }
    }
    // With the connection gone, reloadGridsQuietly tries the server once and empties the remaining
    // grids, instead of reporting an error per grid.
    if (m_context.session().isConnectionLost()) {
        reloadGridsQuietly();
        return;
    }
    // A rollback undoes the devices of every grid, not only this type's.
    runAction(m_context, this, [this, devType, rolledBack, devId] {
        for (int type = 1; type <= 4; ++type) {
            // Example: for devType 2 without a rollback, only grid 2 is reloaded, on devId. After
            // a rollback, all four are reloaded, and only grid 2 keeps a selection.
            if (type == devType || rolledBack)
                loadDeviceGrid(type, type == devType ? devId : 0);
        }
    });
}

void WorkstationEditor::deleteFocusedDevice()
{
    // Only the grid that has the focus is used; when none has it, nothing happens.
    for (DevGrid *devGrid : m_grids) {
        if (devGrid->hasFocus()) {
            deleteCurrentDevice(devGrid);
            return;
        }
    }
}

void WorkstationEditor::deleteCurrentDevice(DevGrid *devGrid)
{
    const int current = devGrid->currentRowIndex();
    if (current < 0)
        return;
    const DeviceRow device = devGrid->deviceModel().deviceRow(current);
    const int devType = devGrid->devType();
    // Nothing is deleted unless the user confirms.
    if (!m_context.ui().confirm(this, deleteDeviceTitle,
                                deleteDeviceQuestion.arg(device.devId).arg(device.invNum)))
        return;
    const bool deleted = runSave(
        m_context, this, QStringLiteral("Устройство не удалено"),
        [&] { DeviceDialog(m_context, m_curArmId, this).deleteDevice(device.devId); }, m_deviceWork,
        [this] { forgetLostWork(); });
    if (!deleted) {
        // After a failure, the grids are reloaded only when the connection was lost.
        if (m_context.session().isConnectionLost())
            reloadGridsQuietly();
        return;
    }
    // The entry is added only after the deletion succeeded.
    m_deviceWork << deviceWorkText(QStringLiteral("удалён"), devType, device.model, device.invNum);
    runAction(m_context, this, [&] { loadDeviceGrid(devType); });
}

// The listed device changes count as gone. For a new workstation, the row is also marked lost, so
// the next save inserts it again through restoreLostRow.
void WorkstationEditor::forgetLostWork()
{
    m_deviceWork.clear();
    if (!m_editMode)
        m_rowLost = true;
}

void WorkstationEditor::restoreLostRow()
{
    if (!m_rowLost)
        return;
    m_record->insertRow(m_curArmId);
    m_rowLost = false;
}

// Locks the row and compares it with m_readRow. When they match, it returns true and keeps the
// lock. Otherwise the user decides, and only SaveMine returns true.
bool WorkstationEditor::resolveChangesMeanwhile(const ArmRecord::Input &input)
{
    // Records whether a transaction was already open before lockedRow, so the guard below rolls
    // back only one that lockedRow opened.
    const bool hadWork = m_context.session().inTransaction();
    const std::optional<ArmRecord::Row> current = m_record->lockedRow(m_curArmId);
    // The match returns before the guard exists, so the lock is kept until the commit.
    if (current && current->sameAs(m_readRow))
        return true;
    // Unless the save goes on, a transaction opened just for the look lets
    // go of the row (on SQLite: of the whole register) while the user thinks.
    auto letGo = qScopeGuard([&] {
        if (!hadWork)
            rollbackSession();
    });
    // A deleted row is compared as an empty Row.
    const ArmRecord::Row theirs = current.value_or(ArmRecord::Row());
    const QList<ChangedMeanwhile::Field> fields{
        {QStringLiteral("Филиал/отдел"), m_readRow.deptName, theirs.deptName, input.deptName},
        {QStringLiteral("№ кабинета"), m_readRow.room, theirs.room, input.room},
        {QStringLiteral("Фамилия"), m_readRow.fam, theirs.fam, input.fam},
        {QStringLiteral("Имя"), m_readRow.nam, theirs.nam, input.nam},
        {QStringLiteral("Отчество"), m_readRow.fat, theirs.fat, input.fat},
    };
    // The last argument tells the dialog that the workstation is gone.
    switch (ChangedMeanwhile::ask(m_context.ui(), this, QStringLiteral("АРМ № %1").arg(m_curArmId),
                                  fields, !current)) {
    case ChangedMeanwhile::Choice::SaveMine:
        letGo.dismiss();
        // Keeping the user's values for a deleted workstation puts its row back before update
        // runs.
        if (!current)
            m_record->insertRow(m_curArmId);
        return true;
    case ChangedMeanwhile::Choice::TakeTheirs:
        if (!current) {
            // The workstation is gone for good: nothing of this editor is kept.
            reject();
            m_context.refreshArmList(QString());
            return false;
        }
        // Their values where they changed something; the user's edits elsewhere stay.
        if (current->deptId != m_readRow.deptId) {
            m_terrlist->setCurrentIndex(m_terrlist->findText(
                current->deptName, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        }
        for (const auto &[field, read, now] :
             {std::tuple{m_kabnum, m_readRow.room, current->room},
              std::tuple{m_userfam, m_readRow.fam, current->fam},
              std::tuple{m_usernam, m_readRow.nam, current->nam},
              std::tuple{m_userfat, m_readRow.fat, current->fat}}) {
            if (read != now)
                field->setText(now);
        }
        // Their row becomes the new baseline, so the next save compares against it. The window
        // stays open for the user to review the taken values.
        m_readRow = *current;
        return false;
    case ChangedMeanwhile::Choice::BackToEditing:
        break;
    }
    return false;
}

void WorkstationEditor::clearDeviceGrid(int devType)
{
    // Empties the grid by closing its query, without asking the server.
    m_models[devType - 1]->beginRequery();
    m_queries[devType - 1]->close();
    m_models[devType - 1]->endRequery();
}

void WorkstationEditor::reloadGridsQuietly()
{
    // Connecting again is tried once: a server still away would make the
    // user wait for the connect timeout once per grid.
    for (int devType = 1; devType <= 4; ++devType) {
        try {
            loadDeviceGrid(devType);
        } catch (const DbError &) {
            // Every grid from the failing one on is emptied, so none keeps showing old rows.
            for (int rest = devType; rest <= 4; ++rest)
                clearDeviceGrid(rest);
            return;
        }
    }
}

void WorkstationEditor::rollbackOpenWork()
{
    // m_active is cleared, so the destructor does not roll back a second time after done().
    if (m_active && !m_committed)
        rollbackSession();
    m_active = false;
}

void WorkstationEditor::rollbackSession()
{
    try {
        // No rollback is tried on a session that is not connected.
        if (m_context.session().isConnected())
            m_context.session().rollback();
    } catch (const DbError &) {
        // nothing is left to undo when the server has gone
    }
}

void WorkstationEditor::done(int result)
{
    // Every way of closing but a successful save undoes the editor's work.
    rollbackOpenWork();
    // The rollback runs before the window closes.
    QDialog::done(result);
}

bool WorkstationEditor::eventFilter(QObject *watched, QEvent *event)
{
    const auto *widget = qobject_cast<QWidget *>(watched);
    // Only key presses in this window's own widgets are handled. Keys in the popup menu, which is
    // a window of its own, go on unchanged.
    if (event->type() != QEvent::KeyPress || !widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        focusNextPrevChild(true); // Enter moves on as Tab does
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // Escape clicks Cancel, which rejects through done() and so rolls back.
        m_cancel->click();
        return true;
    }
    // The key still goes on to the list after the popup opens.
    if (watched == m_terrlist && !key->text().isEmpty() && key->text().at(0).isPrint())
        m_terrlist->showPopup(); // the list opens on typing
    return QDialog::eventFilter(watched, event);
}
