#pragma once

#include "armrecord.h"
#include "devicedialog.h"

#include <QDialog>

#include <array>
#include <memory>

class AppContext;
class DevGrid;
class DevGridModel;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TOraQuery;

// The workstation editor: the place and user of one workstation and its
// devices in four grids. Everything written while it is open, by itself
// and by the device dialogs, is one transaction on the shared session:
// committed by "Сохранить", rolled back by every other way of closing.
class WorkstationEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int designWidth = 800;
    static constexpr int startHeight = 700;
    // A window's caption and borders, which the outer height includes.
    static constexpr int frameAllowance = 34;
    static constexpr int frameWidthAllowance = 8;
    static const QString saveMessage;
    static const QString vanishedMessage;
    static const QString departmentGoneMessage;
    static const QString deleteDeviceTitle;
    static const QString deleteDeviceQuestion; // %1 the device, %2 its inventory number
    static const QString deviceGridSqlHead;
    static const QString deviceGridSqlTail;

    WorkstationEditor(AppContext &context, QWidget *parent);
    ~WorkstationEditor() override;

    // Fills the editor for the workstation (or a new one) and shows it
    // modally; returns when it closes.
    int edit(qint64 armId, bool editMode);
    // The filling alone, for the caller that shows the window itself; throws DbError.
    void prepare(qint64 armId, bool editMode);

    qint64 armId() const { return m_curArmId; }
    // The band height of the four grids for the window's outer height.
    static int bandHeight(int outerHeight);
    int outerHeight() const { return height() + frameAllowance; }

    // Re-reads the grid of a type; its current row is the device's when
    // listed, else the first.
    void loadDeviceGrid(int devType, qint64 currentDevId = 0);
    // Checks the input and saves; false when the window stays open.
    bool save(qint64 armId);
    void saveClicked();
    void cancelClicked();
    // Opens the device dialog for the current device of the type's grid,
    // or for a new device of that type.
    void openDeviceDialog(int devType, bool newDevice);
    // Deletes the current device of the grid that has the focus.
    void deleteFocusedDevice();
    void deleteCurrentDevice(DevGrid *grid);
    // The device work of the editor's open transaction, in the user's words
    // (added, changed, removed devices): what a lost connection takes along.
    QStringList deviceWork() const { return m_deviceWork; }

    DevGrid *grid(int devType) const;
    // How device dialogs are shown; tests drive them instead of exec().
    void setDeviceDialogRunner(DeviceDialog::Runner runner) { m_devRunner = std::move(runner); }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void buildGrids();
    void layoutBands();
    void rollbackOpenWork();
    void rollbackSession();
    // The server dropped the editor's transaction with the connection: its
    // device work is gone, and so is a new workstation's row.
    void forgetLostWork();
    // The grids read again after a loss; a server still away leaves them empty.
    void reloadGridsQuietly();
    void clearDeviceGrid(int devType);
    // A new workstation's row, lost with a transaction, goes in again.
    void restoreLostRow();
    // Before the save: when another user changed or deleted the workstation
    // since the editor read it, asks what to do; true when the save goes on.
    bool resolveChangesMeanwhile(const ArmRecord::Input &input);

    AppContext &m_context;
    std::unique_ptr<ArmRecord> m_record;
    qint64 m_curArmId = 0;
    bool m_active = false; // filled and not yet closed
    bool m_committed = false;
    bool m_departmentGone = false; // the workstation's department is no longer in the register
    bool m_editMode = false;
    bool m_rowLost = false;
    ArmRecord::Row m_readRow; // the workstation's row as the editor read it
    QStringList m_deviceWork;
    DeviceDialog::Runner m_devRunner;

    QGroupBox *m_groupBox5 = nullptr;
    QComboBox *m_terrlist = nullptr;
    QLineEdit *m_kabnum = nullptr;
    QGroupBox *m_groupBox4 = nullptr;
    QLineEdit *m_userfam = nullptr;
    QLineEdit *m_usernam = nullptr;
    QLineEdit *m_userfat = nullptr;
    std::array<TOraQuery *, 4> m_queries{};
    std::array<DevGridModel *, 4> m_models{};
    std::array<DevGrid *, 4> m_grids{};
    std::array<QPushButton *, 4> m_addButtons{};
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_history = nullptr;
    QMenu *m_popupMenu = nullptr;
};
