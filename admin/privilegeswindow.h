#pragma once

#include "privilegestore.h"

#include <QDialog>

class AppContext;
class NameBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The privileges of users: who sees which departments and branches, and who
// has full access. Each change is committed at once. The main window destroys
// the window when it closes and then re-reads the user's own privileges.
class PrivilegesWindow : public QDialog
{
    Q_OBJECT
public:
    PrivilegesWindow(AppContext &context, QWidget *parent = nullptr);
    // Refreshes the main window's list.
    ~PrivilegesWindow() override;

    void reloadAll();
    void reloadPrivileges();
    void userListAboutToShow();
    void adminFlagClicked();
    void saveClicked();
    void deleteCurrentRow();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();

    AppContext &m_context;
    PrivilegeStore m_store;
    QList<PrivilegeRow> m_rows;

    QGroupBox *m_caseParams = nullptr;
    NameBox *m_user = nullptr;
    NameBox *m_terr = nullptr;
    QCheckBox *m_adminFlag = nullptr;
    QPushButton *m_savePrivString = nullptr;
    QTableWidget *m_grid = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_closeUsPrivs = nullptr;
};
