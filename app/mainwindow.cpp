/*
 * Shows the register of workstations, limited to the departments the logged-in user may see. The
 * first Show or WindowActivate queues startUp, which connects, checks that the linked register
 * answers, runs the login dialog, loads the user's scope and opens the first list; each failure
 * shows a message and emits endApplication. Afterwards refreshArmList builds a statement from
 * ArmListState and the filter row on a second query, and swaps it in only after it has opened. The
 * model reads rows from whichever query is currently m_mainQuery. Sibling windows are opened
 * through opener functions set on the window, and a window without an opener does nothing.
 */
#include "mainwindow.h"

#include "armdeletion.h"
#include "armgrid.h"
#include "armlistmodel.h"
#include "dberror.h"
#include "filterheader.h"
#include "logindialog.h"
#include "toraquery.h"
#include "torasession.h"
#include "userinterface.h"
#include "windowlook.h"

#include "scopeclause.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

const QString MainWindow::caption =
    QStringLiteral("Учет вычислительной техники (версия 09.08.2013)");
// This statement has no condition; openFirstList and ArmListState append the scope, filters and
// ordering to it.
const QString MainWindow::baseListSqlText = QStringLiteral(
    "SELECT ARMID, (SELECT UPPER(DEPT_NAME) FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE "
    "DEPT_ID = TERDEPT) TERNAM, OWNFAM || ' ' || OWNNAM || ' ' || OWNFAT AS FIO, ROOM FROM "
    "ZEM_DEVELOPER.INVENT_ARMS@PROD");
// This query only tests whether the linked register answers; its row is never read.
const QString MainWindow::linkCheckSql =
    QStringLiteral("select count(*) as CNT from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD");
// The sum covers every privilege row of the user, and loadUserScope treats the user as an
// administrator only when it equals 1.
const QString MainWindow::adminSumSql = QStringLiteral(
    "select SUM(ADMIN) AS ISADMIN from ZEM_DEVELOPER.INVENT_USPRIVS@PROD where USERID=:USERID");
const QString MainWindow::userDeptsSql =
    QStringLiteral("select TERDEPT from ZEM_DEVELOPER.INVENT_USPRIVS@PROD where USERID=:USERID");

// These texts are shown by endWithMessage for the first error and the second error of startUp
// respectively.
const QString MainWindow::noConnectionExplanation = QStringLiteral(
    "Не удалось подключиться к базе данных: сервер не отвечает или не принимает подключение. "
    "Проверьте, что сервер базы данных запущен и доступен, и адрес базы данных в настройках "
    "программы (zivede.conf, --db, ZIVEDE_DB).");
const QString MainWindow::noRegisterExplanation =
    QStringLiteral("База данных доступна, но реестра учета техники в ней нет или он поврежден. "
                   "Новый реестр создает администратор командой \"zivede-admin init\".");

namespace {

// This is the client area without the menu bar, which normalSize adds on top.
const QSize clientSize(792, 544);

} // namespace

// By default m_loginRunner runs the dialog modally; startUp only sees the result code it returns.
MainWindow::MainWindow(const ConnectionSettings &settings, qint64 importUserId, UserInterface &ui,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_importUserId(importUserId)
    , m_ui(ui)
    , m_loginRunner([](LoginDialog &dialog) { return dialog.exec(); })
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(caption);
    setFont(WindowLook::windowFont());
    WindowLook::setWindowBackground(this);

    m_session = new TOraSession(this);
    m_session->setObjectName(QStringLiteral("OraSession1"));
    m_session->setSettings(settings);
    m_session->setResponseWait(&m_responseWait);
    // Connection events only change the status line; no logic depends on them.
    connect(m_session, &TOraSession::connected, this, [this] {
        setStatusText(QStringLiteral("Выполнено подключение к БД ") + m_settings.linkedName +
                      QStringLiteral(" через ") + m_session->server());
    });
    connect(m_session, &TOraSession::disconnected, this,
            [this] { setStatusText(QStringLiteral("Нет связи с Oracle")); });
    // The session connects again by itself with the next statement.
    connect(m_session, &TOraSession::connectionLost, this, [this] {
        setStatusText(QStringLiteral("Связь с сервером базы данных потеряна: она будет "
                                     "восстановлена при следующем действии"));
    });
    m_mainQuery = new TOraQuery(m_session, this);
    m_mainQuery->setObjectName(QStringLiteral("MainQuery"));
    // The list is read as the grid scrolls, never whole.
    m_mainQuery->setFetchRows(ArmListModel::fetchBatch);
    // The second query is where refreshArmList opens each new list, beside the one being shown.
    m_nextListQuery = new TOraQuery(m_session, this);
    m_nextListQuery->setFetchRows(ArmListModel::fetchBatch);
    // This query serves ArmDeletion and never feeds the grid.
    m_listQuery = new TOraQuery(m_session, this);
    m_listQuery->setObjectName(QStringLiteral("LIstQuery"));

    m_grid = new ArmGrid(ui, this);
    m_grid->setFont(WindowLook::arial(12));
    m_grid->horizontalHeader()->setFont(WindowLook::arial(11));
    QPalette gridPalette = m_grid->palette();
    gridPalette.setColor(QPalette::Base, WindowLook::windowColour());
    gridPalette.setColor(QPalette::Button, WindowLook::inputColour());
    gridPalette.setColor(QPalette::Window, WindowLook::inputColour());
    m_grid->setPalette(gridPalette);
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; "
                       "border: 1px solid rgb(190, 190, 180); padding: 2px 1px; }")
            .arg(WindowLook::inputColour().name()));
    // The model reads rows from m_mainQuery and sort markers from m_state; after a swap, setQuery
    // points it at the new query.
    m_model = new ArmListModel(*m_mainQuery, m_state, this);
    m_grid->setListModel(m_model);
    // The grid stays hidden until startUp has opened the first list.
    m_grid->hide();
    setCentralWidget(m_grid);
    connect(m_model, &ArmListModel::fetchFailed, this,
            [this](const QString &text) { m_ui.showError(this, text); });
    connect(m_grid, &ArmGrid::filterApplied, this, [this] { refreshArmList(); });
    connect(m_grid, &ArmGrid::sortMarkerClicked, this, &MainWindow::sortMarkerClicked);
    // A double-click on the grid opens the editor for the selected row.
    connect(m_grid, &ArmGrid::gridDoubleClicked, this, [this] { openWorkstationEditor(m_grid); });
    connect(m_grid, &ArmGrid::keyDown, this, &MainWindow::gridKeyPressed);

    auto *statusBarWidget = new QStatusBar(this);
    statusBarWidget->setObjectName(QStringLiteral("StatusBar"));
    statusBarWidget->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(statusBarWidget);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    statusBarWidget->addWidget(m_statusLabel, 1);
    setStatusBar(statusBarWidget);

    buildMenu();

    // A single border: the size is fixed unless F11 maximises the window.
    resize(normalSize());
    // Resizing first and then fixing the size makes both the minimum and the maximum equal to
    // normalSize.
    setFixedSize(normalSize());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The centred position is saved so the window can come back to it after being maximised with
    // F11.
    m_normalPlace = pos();
}

MainWindow::~MainWindow() = default;

QAction *MainWindow::addItem(QMenu *menu, const QString &name, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    // A null menu puts the action straight on the menu bar as a top-level item.
    if (menu)
        menu->addAction(action);
    else
        menuBar()->addAction(action);
    return action;
}

void MainWindow::buildMenu()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    m_addArm = addItem(nullptr, QStringLiteral("AddARM"), QStringLiteral("Новый АРМ..."));
    connect(m_addArm, &QAction::triggered, this, [this] { openWorkstationEditor(m_addArm); });
    QAction *resetFilters =
        addItem(nullptr, QStringLiteral("ResetFilters"), QStringLiteral("Сбросить фильтры"));
    connect(resetFilters, &QAction::triggered, this,
            [this] { refreshArmList(QStringLiteral("resetfilters")); });
    QAction *resetSorts =
        addItem(nullptr, QStringLiteral("ResetSorts"), QStringLiteral("Сбросить сортировки"));
    connect(resetSorts, &QAction::triggered, this,
            [this] { refreshArmList(QStringLiteral("resetsorts")); });
    QAction *reps = addItem(nullptr, QStringLiteral("Reps"), QStringLiteral("Отчеты"));
    connect(reps, &QAction::triggered, this, [this] { openWindow(Window::Reports); });
    QAction *history =
        addItem(nullptr, QStringLiteral("RegisterHistory"), QStringLiteral("История изменений"));
    // Armid 0 opens the history of the whole register rather than of one workstation.
    connect(history, &QAction::triggered, this, [this] { openHistory(0); });

    m_adminTools = new QMenu(QStringLiteral("Администрирование"), this);
    m_adminTools->setObjectName(QStringLiteral("AdminTools"));
    m_adminTools->menuAction()->setObjectName(QStringLiteral("AdminToolsItem"));
    menuBar()->addMenu(m_adminTools);
    QAction *n3 = addItem(m_adminTools, QStringLiteral("N3"),
                          QStringLiteral("Ведение конфигураций с/блоков"));
    connect(n3, &QAction::triggered, this, [this] { openWindow(Window::Configurations); });
    QAction *userPrivs = addItem(m_adminTools, QStringLiteral("UserPrivs"),
                                 QStringLiteral("Ведение полномочий пользователей"));
    connect(userPrivs, &QAction::triggered, this, &MainWindow::privilegesClicked);
    QAction *n1 = addItem(m_adminTools, QStringLiteral("N1"),
                          QStringLiteral("Ведение отделов и филиалов ТАРВИС"));
    connect(n1, &QAction::triggered, this, [this] { openWindow(Window::Departments); });
    m_xlsImport =
        addItem(m_adminTools, QStringLiteral("XlsImport"), QStringLiteral("Импорт данных из xls"));
    connect(m_xlsImport, &QAction::triggered, this, [this] { openWindow(Window::Import); });
    // Nobody is logged in yet.
    m_adminTools->menuAction()->setVisible(false);
    m_xlsImport->setVisible(false);

    QAction *n6 = addItem(nullptr, QStringLiteral("N6"), QStringLiteral("Выйти"));
    // Quitting from the menu goes through closeEvent, like any other close.
    connect(n6, &QAction::triggered, this, &QWidget::close);

    // F10 opens the menu from the keyboard, as on the desktops the program
    // came from.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, &MainWindow::openMenuBar);

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *delArm = addItem(m_popupMenu, QStringLiteral("DelARM"), QStringLiteral("Удалить АРМ"));
    connect(delArm, &QAction::triggered, this, &MainWindow::deleteWorkstation);
    // The request position is in viewport coordinates, so it is mapped to the screen before the
    // popup opens.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_popupMenu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
}

void MainWindow::openMenuBar()
{
    // The menu bar's own keyboard mode, which a tap of Alt gives: the first
    // item highlighted, arrows and Enter work, Esc gives the focus back.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QCoreApplication::sendEvent(this, &release);
    // An active action means the style entered the menu bar's keyboard mode, so nothing more is
    // needed.
    if (menuBar()->activeAction())
        return;
    // A style without that mode: highlight the first item and give the bar the keys.
    for (QAction *item : menuBar()->actions()) {
        if (item->isVisible()) {
            menuBar()->setFocus(Qt::MenuBarFocusReason);
            menuBar()->setActiveAction(item);
            return;
        }
    }
}

void MainWindow::setWindowOpener(Window window, std::function<void(MainWindow &)> opener)
{
    // Each window kind has one opener slot, and a new opener replaces the old one.
    m_openers[int(window)] = std::move(opener);
}

void MainWindow::openWindow(Window window)
{
    // A window that is not part of the program yet: the item does nothing.
    const auto &opener = m_openers[int(window)];
    if (!opener)
        return;
    // The opener runs inside runAction, the same way as the other actions of the window.
    runAction(m_ui, this, [&] { opener(*this); });
}

void MainWindow::openHistory(qint64 armId)
{
    if (m_historyOpener)
        runAction(m_ui, this, [&] { m_historyOpener(*this, armId); });
}

void MainWindow::privilegesClicked()
{
    // Without an opener for privileges, neither the scope nor the list is reloaded.
    if (!m_openers[int(Window::Privileges)])
        return;
    openWindow(Window::Privileges);
    // Changes to the user's own privileges take effect at once.
    runAction(m_ui, this, [this] { loadUserScope(); });
    // The list is refreshed with the scope that was just reloaded.
    refreshArmList();
}

QString MainWindow::statusText() const
{
    return m_statusLabel->text();
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusLabel->setText(text);
}

void MainWindow::showStatusText(const QString &text)
{
    setStatusText(text);
}

bool MainWindow::event(QEvent *event)
{
    // The start-up runs once the window is on the screen, after the event
    // that showed or activated it has been handled (some desktops never
    // activate a window by themselves).
    const QEvent::Type type = event->type();
    // m_startQueued lets only the first Show or activation queue a start-up; startUp itself also
    // returns early when run again.
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && !m_startQueued) {
        m_startQueued = true;
        // The queued call runs after the current event has been handled.
        QMetaObject::invokeMethod(
            this, [this] { startUp(); }, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void MainWindow::endWithMessage(const QString &message, const QString &explanation,
                                const QString &technical)
{
    // The program's own words first, what to do next, the driver's text last.
    m_ui.showMessage(this,
                     message + QLatin1Char('\n') + explanation +
                         QStringLiteral("\n\nТехнические подробности:\n") + technical,
                     UserInterface::Icon::Critical, QStringLiteral("Ошибка"));
    // m_ended makes any later call to startUp return false.
    m_ended = true;
    Q_EMIT endApplication(1);
}

bool MainWindow::startUp()
{
    // A repeated call reports whether the first start-up ended the program.
    if (m_started)
        return !m_ended;
    m_started = true;

    setStatusText(QStringLiteral("Попытка подключения к базе данных..."));
    // The status line is painted at once, because the connection attempt blocks the event loop.
    m_statusLabel->repaint();

    try {
        m_session->connectToDatabase();
    } catch (const DbError &error) {
        endWithMessage(QStringLiteral("ОШИБКА №1. В настоящий момент связь с ") +
                           m_settings.serviceName + QStringLiteral(" отсутствует"),
                       noConnectionExplanation, error.serverText());
        return false;
    }

    try {
        m_mainQuery->close();
        m_mainQuery->setSql(linkCheckSql);
        // Opening this query is the whole test: an error means the linked register cannot be
        // reached.
        m_mainQuery->open();
    } catch (const DbError &error) {
        m_mainQuery->close();
        m_session->disconnectFromDatabase();
        endWithMessage(QStringLiteral("ОШИБКА №2. ") + m_settings.serviceName +
                           QStringLiteral(" доступен, связи c ") + m_settings.linkedName +
                           QStringLiteral(" нет"),
                       noRegisterExplanation, error.serverText());
        return false;
    }

    // The dialog is parented to the window and is not deleted here.
    auto *loginDialog = new LoginDialog(m_settings, m_ui, this);
    // A dialog that is not accepted ends the program with code 0, as a normal exit.
    if (m_loginRunner(*loginDialog) != QDialog::Accepted) {
        m_mainQuery->close();
        m_session->disconnectFromDatabase();
        m_ended = true;
        Q_EMIT endApplication(0);
        return false;
    }
    // This id selects the privileges in loadUserScope and is compared with m_importUserId to show
    // the import item.
    m_currentUserId = loginDialog->operId();
    // The register's history names this user for every change of the session.
    m_session->setHistoryUser(loginDialog->userName());

    if (!openFirstList())
        return false;

    m_grid->show();
    m_grid->setFocus();
    activateWindow();
    // Settings storage points at its file only after a successful start.
    m_iniStorage.setIniFileName(IniStorage::settingsFilePath());
    return true;
}

bool MainWindow::openFirstList()
{
    try {
        // The scope is loaded while m_baseListSql is still empty, so loadUserScope does not
        // bracket the model.
        loadUserScope();
        m_mainQuery->close();
        m_session->disconnectFromDatabase();
        m_session->connectToDatabase();
        // A non-empty base statement tells refreshArmList and loadUserScope that a list now
        // exists.
        m_baseListSql = baseListSqlText;
        m_model->beginRequery();
        // With the administrator scope " >=0" the statement becomes the base text followed by
        // WHERE TERDEPT >=0 ORDER BY TERNAM, FIO.
        m_mainQuery->setSql(m_baseListSql + QStringLiteral(" WHERE TERDEPT") + m_scopeClause +
                            QStringLiteral(" ORDER BY TERNAM, FIO"));
        try {
            m_mainQuery->open();
        } catch (const DbError &) {
            // The model's requery bracket is closed before the error is rethrown, so the model is
            // never left inside it.
            m_model->endRequery();
            throw;
        }
        m_model->endRequery();
    } catch (const DbError &error) {
        // Without its scope or its list the window is of no use to anybody.
        m_ui.showError(this, error.serverText());
        m_mainQuery->close();
        m_session->disconnectFromDatabase();
        m_ended = true;
        // A failure here ends the program with code 1, after the server's text has been shown.
        Q_EMIT endApplication(1);
        return false;
    }
    return true;
}

void MainWindow::loadUserScope()
{
    // Until the queries succeed, the user counts as a non-administrator, and " >=0" is kept as the
    // scope unless a department clause replaces it.
    m_isAdmin = false;
    m_scopeClause = QStringLiteral(" >=0");
    // The list's rows leave the grid while the query serves the privileges.
    const bool listed = !m_baseListSql.isEmpty();
    // The model reads the same query, so its rows are withdrawn while the query runs the privilege
    // statements.
    if (listed)
        m_model->beginRequery();
    try {
        m_mainQuery->close();
        m_mainQuery->setSql(adminSumSql);
        m_mainQuery->setParamAsInteger(QStringLiteral("USERID"), m_currentUserId);
        m_mainQuery->open();
        m_isAdmin =
            !m_mainQuery->eof() && m_mainQuery->fieldAsInteger(QStringLiteral("ISADMIN")) == 1;
        if (!m_isAdmin) {
            m_mainQuery->close();
            m_mainQuery->setSql(userDeptsSql);
            m_mainQuery->setParamAsInteger(QStringLiteral("USERID"), m_currentUserId);
            m_mainQuery->open();
            QVariantList ids;
            for (m_mainQuery->first(); !m_mainQuery->eof(); m_mainQuery->next()) {
                const QString column = QStringLiteral("TERDEPT");
                // A NULL department is passed to ScopeClause as an invalid QVariant rather than as
                // a number.
                ids << (m_mainQuery->fieldIsNull(column)
                            ? QVariant()
                            : QVariant(m_mainQuery->fieldAsInteger(column)));
            }
            m_scopeClause = ScopeClause::forDepartments(ids);
        }
        m_mainQuery->close();
    } catch (const DbError &) {
        m_mainQuery->close();
        // The bracket is closed before rethrowing, matching beginRequery above.
        if (listed)
            m_model->endRequery();
        throw;
    }
    if (listed)
        m_model->endRequery();
    // Menu visibility follows the scope just loaded: the administration menu for administrators,
    // the import item only for the configured import user.
    m_adminTools->menuAction()->setVisible(m_isAdmin);
    m_xlsImport->setVisible(m_currentUserId == m_importUserId);
}

void MainWindow::refreshArmList(const QString &command)
{
    // Both commands reset their part of the state before the list is rebuilt; any other command,
    // including the default, only refreshes.
    if (command == QLatin1String("resetfilters")) {
        m_state.clearFilters();
        m_grid->filterHeader()->clearFilterCells();
    }
    if (command == QLatin1String("resetsorts")) {
        m_state.clearMarkers();
        m_model->markersChanged();
    }
    if (m_baseListSql.isEmpty())
        return; // nobody is logged in: there is no list yet
    // The new statement opens beside the shown one and takes its place only
    // when it has opened: on a failure the list keeps the rows it shows.
    // The shown one reads no further, so the new one starts from a fresh
    // snapshot of the register.
    // Every refresh filters by what the filter row shows, whoever asks for
    // it; the applied texts change only with a list that opened.
    FilterHeader *header = m_grid->filterHeader();
    // Filters are set on a copy, so m_state changes only once the new list has opened.
    ArmListState next = m_state;
    QStringList applied;
    for (int column = 0; column < ArmListState::ColumnCount; ++column) {
        next.setFilterText(column, header->filterText(column));
        applied << header->filterText(column);
    }
    // The shown query stops reading, so its rows no longer grow while the new statement opens.
    m_mainQuery->stopReading();
    try {
        next.applyTo(*m_nextListQuery, m_baseListSql, m_scopeClause);
        m_nextListQuery->open();
    } catch (const DbError &error) {
        // On failure the shown list, m_state and the applied texts are all kept, and only the
        // error is reported.
        m_nextListQuery->close();
        m_ui.showError(this, error.serverText());
        return;
    }
    m_state = next;
    header->setAppliedTexts(applied);
    m_model->beginRequery();
    m_mainQuery->close();
    // The two query objects swap roles, and their object names follow the roles.
    std::swap(m_mainQuery, m_nextListQuery);
    m_mainQuery->setObjectName(QStringLiteral("MainQuery"));
    m_nextListQuery->setObjectName(QString());
    // The model is rebound inside the requery bracket, so it never reads the closed query.
    m_model->setQuery(*m_mainQuery);
    m_model->endRequery();
}

void MainWindow::sortMarkerClicked(int column)
{
    // The marker changes in m_state before the refresh, so it stays changed even when the new list
    // fails to open.
    m_state.cycleMarker(column);
    m_model->markersChanged();
    refreshArmList();
}

void MainWindow::openWorkstationEditor(QObject *sender)
{
    qint64 armId = 0;
    bool editMode = false;
    // From the grid, a selected row opens the editor in edit mode for that row; with no row
    // selected it opens in add mode with armId 0.
    if (sender == m_grid) {
        const int row = m_grid->selectedRow();
        if (row >= 0) {
            armId = m_model->armId(row).toLongLong();
            editMode = true;
        }
    } else if (sender != m_addArm) {
        return;
    }
    if (!m_armEditorOpener)
        return;
    runAction(m_ui, this, [&] { m_armEditorOpener(*this, armId, editMode); });
}

void MainWindow::deleteWorkstation()
{
    const int row = m_grid->selectedRow();
    if (row < 0)
        return;
    const qint64 armId = m_model->armId(row).toLongLong();
    if (!m_ui.confirm(this, QStringLiteral("Confirm"),
                      QStringLiteral("Вы действительно хотите удалить АРМ №%1?").arg(armId)))
        return;
    // The list is refreshed only when runAction reports that the deletion ran.
    if (runAction(m_ui, this, [&] { ArmDeletion::run(*m_session, *m_listQuery, armId); }))
        refreshArmList();
}

void MainWindow::gridKeyPressed(int key)
{
    switch (key) {
    case Qt::Key_Delete:
        deleteWorkstation();
        break;
    case Qt::Key_F11:
        toggleMaximized();
        break;
    case Qt::Key_Space:
        openWorkstationEditor(m_grid);
        break;
    case Qt::Key_Escape:
        // Esc in the grid closes the main window; the filter header stops Esc from reaching here
        // from its cells.
        close();
        break;
    default:
        break;
    }
}

void MainWindow::toggleMaximized()
{
    // The fixed size would stop the window from maximising, so the limits are lifted first and the
    // position is saved.
    if (windowState() == Qt::WindowNoState) {
        m_normalPlace = pos();
        setMinimumSize(normalSize());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showMaximized();
    } else {
        showNormal();
        // On return the size is fixed again at normalSize.
        setFixedSize(normalSize());
        // Back where it was before, not where the window manager puts it.
        move(m_normalPlace);
    }
}

// With a menu bar 22 pixels high, the window size is 792 by 566.
QSize MainWindow::normalSize() const
{
    // The menu bar lies outside the client area, the status bar inside it.
    return clientSize + QSize(0, menuBar()->sizeHint().height());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_mainQuery->close();
    m_listQuery->close();
    // A DbError during disconnect is ignored, so the window still closes.
    try {
        m_session->disconnectFromDatabase();
    } catch (const DbError &) {
        // the connection is gone either way
    }
    QMainWindow::closeEvent(event);
}
