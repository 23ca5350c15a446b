#pragma once

#include "registerhistory.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The register's history, read-only and newest first, limited to the
// departments in the user's scope: either one workstation's and its devices'
// changes, with a filter by field, or the whole register's over a period,
// with filters by user, department and kind of record.
class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    // The kinds of record the register's filter offers: caption and table.
    static const QList<std::pair<QString, QString>> &recordKinds();
    static constexpr const char *departmentsSql =
        "select DEPT_ID, UPPER(DEPT_NAME) DNAME from ZEM_DEVELOPER.INVENT_DEPTS@PROD where "
        "DEPT_ID";
    static constexpr const char *departmentsOrder = " order by FIL_FLAG, DNAME";

    HistoryWindow(AppContext &context, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // The workstation's history; reads it at once.
    void showWorkstation(qint64 armId);
    // The whole register's, for the last month until the user asks otherwise.
    void showRegister();

    // Reads the history again with the filters shown.
    void refresh();
    // The changes shown in the grid, top first.
    int shownRows() const;

private:
    void buildControls();
    void fillDepartments();
    void fillGrid();
    bool historyKept();

    AppContext &m_context;
    qint64 m_armId = 0;
    QList<HistoryEntry> m_entries;

    QLabel *m_notice = nullptr;
    QWidget *m_fieldBox = nullptr;
    QWidget *m_registerBox = nullptr;
    QComboBox *m_field = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLineEdit *m_user = nullptr;
    QComboBox *m_department = nullptr;
    QComboBox *m_kind = nullptr;
    QPushButton *m_show = nullptr;
    QTableWidget *m_grid = nullptr;
};
