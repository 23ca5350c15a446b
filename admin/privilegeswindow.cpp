/*
 * Grants people a department or full access, and removes grants, through PrivilegeStore. The top
 * group box picks a person, a department and the admin flag; the plus button adds the grant, and
 * Delete on the grid removes the selected one. The grid and both name lists are refilled whenever
 * the window becomes active again, and the user list is also refilled by prefix each time it drops
 * down. Destroying the window refreshes the main window's list.
 */
#include "privilegeswindow.h"

#include "appcontext.h"
#include "namebox.h"
#include "unsavedwork.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The first three columns hold the values remove matches on and stay hidden.
enum Column {
    UserIdColumn,
    TerDeptColumn,
    AdminColumn,
    TerritoryColumn,
    UserNameColumn,
    AdminFlagColumn,
    ColumnCount
};

const QColor darkRed(128, 0, 0);

} // namespace

PrivilegesWindow::PrivilegesWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_store(context.session())
{
    setObjectName(QStringLiteral("Tusrols"));
    buildControls();
}

// runAction gets no parent window here, as this one is being destroyed.
PrivilegesWindow::~PrivilegesWindow()
{
    // FormDestroy: the list shows only what the user may see.
    runAction(m_context, nullptr, [this] { m_context.refreshArmList(QString()); });
}

void PrivilegesWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Полномочия пользователей"));
    setFixedSize(682, 458);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WindowLook::setWindowBackground(this);
    setFont(WindowLook::arial(12));

    m_caseParams = new QGroupBox(this);
    m_caseParams->setObjectName(QStringLiteral("case_params"));
    m_caseParams->setGeometry(4, 2, 674, 68);

    WindowLook::makeLabel(m_caseParams, QString(), QStringLiteral("Пользователь"), 8, 10);
    m_user = new NameBox(m_caseParams);
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setGeometry(8, 28, 262, 24);
    WindowLook::setBackground(m_user, WindowLook::inputColour());
    connect(m_user, &NameBox::popupAboutToShow, this, [this] { userListAboutToShow(); });

    WindowLook::makeLabel(m_caseParams, QString(), QStringLiteral("Отдел/филиал ТАРВИС"), 278, 10);
    m_terr = new NameBox(m_caseParams);
    m_terr->setObjectName(QStringLiteral("terr"));
    m_terr->setGeometry(278, 28, 300, 24);
    WindowLook::setBackground(m_terr, WindowLook::inputColour());

    WindowLook::makeLabel(m_caseParams, QString(), QStringLiteral("Админ"), 586, 10);
    m_adminFlag = new QCheckBox(m_caseParams);
    m_adminFlag->setObjectName(QStringLiteral("AdminFlag"));
    m_adminFlag->setGeometry(596, 32, 18, 18);
    // toggled fires on every change of state, including the uncheck after a save.
    connect(m_adminFlag, &QCheckBox::toggled, this, [this] { adminFlagClicked(); });

    m_savePrivString = WindowLook::makeButton(m_caseParams, QStringLiteral("SavePrivString"),
                                              QStringLiteral("+"), QRect(628, 8, 40, 52));
    m_savePrivString->setFont(WindowLook::arial(24, true));
    connect(m_savePrivString, &QPushButton::clicked, this, [this] { saveClicked(); });

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("DBGridUspr"));
    m_grid->setGeometry(4, 76, 674, 346);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("USERID"), QStringLiteral("TERDEPT"),
                                       QStringLiteral("ADMIN"), QStringLiteral("Территория"),
                                       QStringLiteral("Пользователь"), QStringLiteral("Админ")});
    for (int column : {UserIdColumn, TerDeptColumn, AdminColumn})
        m_grid->setColumnHidden(column, true);
    m_grid->setColumnWidth(TerritoryColumn, 300);
    m_grid->setColumnWidth(UserNameColumn, 300);
    m_grid->setColumnWidth(AdminFlagColumn, 50);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WindowLook::setBackground(m_grid, WindowLook::inputColour());
    // Installed on the grid itself, which receives the key presses.
    m_grid->installEventFilter(this);

    m_note = new QLabel(QStringLiteral("* Удалить запись - клавиша Delete"), this);
    m_note->move(6, 432);
    m_note->adjustSize();
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, darkRed);
    m_note->setPalette(notePalette);

    m_closeUsPrivs = WindowLook::makeButton(this, QStringLiteral("CloseUsPrivs"),
                                            QStringLiteral("Закрыть"), QRect(578, 428, 100, 24));
    connect(m_closeUsPrivs, &QPushButton::clicked, this, &QDialog::reject);

    // Brings the department box in line with the check box, which starts clear.
    adminFlagClicked();
}

void PrivilegesWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A list that pops up does not take the activation away, so only a real
    // return to the window (after a message box, from another window) refills.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        !QApplication::activePopupWidget())
        reloadAll();
}

bool PrivilegesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The Delete key is consumed, so the grid never handles it itself.
        deleteCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PrivilegesWindow::reloadAll()
{
    runAction(m_context, this, [this] {
        // setNames keeps whatever the user has typed into each box.
        m_user->setNames(m_store.userNames());
        m_terr->setNames(m_store.departmentNames());
    });
    reloadPrivileges();
}

void PrivilegesWindow::reloadPrivileges()
{
    // The row number is kept, not the privilege, so the selection stays at the same position after
    // a reload.
    const int previousRow = m_grid->currentRow();
    runAction(m_context, this, [this] {
        // Cleared first, so that a failed read shows an empty grid rather than old rows.
        m_rows.clear();
        m_rows = m_store.rows();
    });
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    const QFont flagFont = WindowLook::arial(16, true);
    for (int row = 0; row < m_rows.size(); ++row) {
        const PrivilegeRow &privilege = m_rows.at(row);
        m_grid->setItem(row, UserIdColumn, new QTableWidgetItem(QString::number(privilege.userId)));
        m_grid->setItem(row, TerDeptColumn,
                        new QTableWidgetItem(QString::number(privilege.terDept)));
        m_grid->setItem(row, AdminColumn, new QTableWidgetItem(QString::number(privilege.admin)));
        m_grid->setItem(row, TerritoryColumn, new QTableWidgetItem(privilege.territory));
        m_grid->setItem(row, UserNameColumn, new QTableWidgetItem(privilege.userName));
        auto *flag = new QTableWidgetItem(privilege.adminFlag);
        flag->setTextAlignment(Qt::AlignCenter);
        flag->setFont(flagFont);
        flag->setForeground(darkRed);
        m_grid->setItem(row, AdminFlagColumn, flag);
    }
    if (!m_rows.isEmpty())
        m_grid->selectRow(qBound(0, previousRow, int(m_rows.size()) - 1));
}

void PrivilegesWindow::userListAboutToShow()
{
    // Runs before the list opens, so the list shows only the names that begin with the text typed
    // so far.
    runAction(m_context, this,
              [this] { m_user->setNames(m_store.userNamesStartingWith(m_user->currentText())); });
}

void PrivilegesWindow::adminFlagClicked()
{
    const bool admin = m_adminFlag->isChecked();
    // Full access needs no department, so the box is cleared and disabled, and add then skips the
    // lookup.
    if (admin)
        m_terr->setEditText(QString());
    WindowLook::setBackground(m_terr,
                              admin ? WindowLook::windowColour() : WindowLook::inputColour());
    m_terr->setEnabled(!admin);
}

void PrivilegesWindow::saveClicked()
{
    using Result = PrivilegeStore::AddResult;
    // The texts are read before the save, so the message names exactly what was tried.
    const QString userName = m_user->currentText();
    const QString departmentName = m_terr->currentText();
    Result result = Result::Added;
    // A lost connection leaves what was chosen for the next "Сохранить".
    if (!runSave(m_context, this, QStringLiteral("Права не сохранены"),
                 [&] { result = m_store.add(userName, departmentName, m_adminFlag->isChecked()); }))
        return;
    if (result != Result::Added) {
        m_context.ui().showMessage(this, PrivilegeStore::message(result, userName, departmentName),
                                   UserInterface::Icon::Warning);
        // Focus goes to the box the message is about: the person's box for a user problem, the
        // department's box otherwise.
        if (result == Result::EmptyUser || result == Result::UnknownUser)
            m_user->setFocus();
        else
            m_terr->setFocus();
        return;
    }
    // Only the grid is refilled; a grant does not change the name lists.
    reloadPrivileges();
    // When the box was checked, unchecking it fires toggled, which enables the department box
    // again. The person's name is kept for the next grant.
    m_adminFlag->setChecked(false);
    m_terr->setEditText(QString());
}

void PrivilegesWindow::deleteCurrentRow()
{
    const int row = m_grid->currentRow();
    // With no row selected, or a row that m_rows does not cover, nothing happens.
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size())
        return;
    const PrivilegeRow privilege = m_rows.at(row);
    // The grid is reloaded only when the delete went through.
    if (runAction(m_context, this, [&] { m_store.remove(privilege); }))
        reloadPrivileges();
}
