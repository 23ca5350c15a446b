#pragma once

#include "departmentstore.h"

#include <QDialog>

class AppContext;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The departments of the head office and the branches: the list, and an edit
// area below it holding one department at a time. Each change is committed at
// once and the main window's list is refreshed, since it shows their names.
class DepartmentsWindow : public QDialog
{
    Q_OBJECT
public:
    // Who asked for the edit area to open.
    enum class Caller { Grid, NewButton, Other };

    DepartmentsWindow(AppContext &context, QWidget *parent = nullptr);
    ~DepartmentsWindow() override;

    // Reopens the list (on the department selectId, or the one selected
    // before) and refreshes the main window's list.
    void reload(qint64 selectId = -1);
    void openEditArea(Caller caller);
    void saveClicked();
    void deleteClicked();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resetOnShow();
    void buildControls();
    void closeEditArea();
    void setNameEnabled(bool enabled);
    int currentRow() const;
    // Before saving a department that exists: when another user changed it
    // since it was opened, asks what to do; true when the save goes on.
    bool resolveChangesMeanwhile();

    AppContext &m_context;
    DepartmentStore m_store;
    QList<DepartmentRow> m_rows;
    // The edit area holds a department that is not in the table yet.
    bool m_editingNew = false;
    // The department in the edit area as it was read.
    DepartmentRow m_readRow;

    QTableWidget *m_grid = nullptr;
    QAction *m_delTDRec = nullptr;
    QLabel *m_tdIdArea = nullptr;
    QLineEdit *m_tdNameEdArea = nullptr;
    QCheckBox *m_filflag = nullptr;
    QPushButton *m_btNewTD = nullptr;
    QPushButton *m_btSave = nullptr;
    QPushButton *m_btCancel = nullptr;
};
