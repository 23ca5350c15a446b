#pragma once

#include "devgrid.h"
#include "devicesaver.h"

#include <QDialog>

#include <functional>
#include <memory>

class AppContext;
class QCheckBox;
class QComboBox;
class DateField;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The device dialog: one device of the workstation being edited, added or
// changed; also used, without being shown, to delete a device. Its writes
// join the workstation editor's transaction and are never committed here.
class DeviceDialog : public QDialog
{
    Q_OBJECT
public:
    static const QDate startDate; // a new device's installation date
    static constexpr int clientWidth = 349;
    static constexpr int clientHeight = 277;
    // A window's caption and borders: the dialog's outer height for the
    // types without a configuration is 150 with them.
    static constexpr int frameAllowance = 34;
    static constexpr int otherTypesOuterHeight = 150;
    static const QString saveErrorMessage;

    // Shows the prepared dialog and returns its result; exec() unless set.
    using Runner = std::function<int(DeviceDialog &)>;

    // armId: the workstation the device is installed on.
    DeviceDialog(AppContext &context, qint64 armId, QWidget *parent);
    ~DeviceDialog() override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // The editor's unsaved device work, named when a save finds the
    // connection lost (the server dropped it with the transaction).
    void setLostWork(const QStringList &work) { m_lostWork = work; }

    // Prepares the dialog for the device and shows it modally.
    int edit(qint64 devId, bool existing, const DeviceRow &row, int devType);
    // The preparation alone; throws DbError.
    void prepare(qint64 devId, bool existing, const DeviceRow &row, int devType);
    // Deletes the device and its automatic configuration; throws DbError.
    void deleteDevice(qint64 devId);

    void fillConfigurationList();
    void configurationChosen();
    void clearClicked();
    // Checks and saves; false when the dialog stays open (a check refused
    // the input, or the connection was lost).
    bool save();

    qint64 deviceId() const { return m_saver ? m_saver->devId() : 0; }
    qint64 shipId() const { return m_saver ? m_saver->shipId() : 0; }
    int deviceType() const { return m_saver ? m_saver->devType() : 0; }
    bool editMode() const { return m_saver && m_saver->editMode(); }
    DeviceInput input() const;
    // True after a failed save undid the editor's whole transaction.
    bool rolledBack() const { return m_rolledBack; }
    // True after a save found the connection lost; the dialog stayed open.
    bool connectionWasLost() const { return m_connectionLost; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void placeAtBottom(int height);
    bool handleKey(QKeyEvent *event);
    // Before saving a device that exists: when another user changed or
    // deleted it since the dialog opened, asks what to do; true when the
    // save goes on.
    bool resolveChangesMeanwhile(const DeviceInput &input);
    DeviceSaver::Stored mine(const DeviceInput &input) const;

    AppContext &m_context;
    qint64 m_armId;
    std::unique_ptr<DeviceSaver> m_saver;
    Runner m_runner;
    bool m_rolledBack = false;
    bool m_connectionLost = false;
    DeviceSaver::Stored m_readDevice; // the device as the dialog read it
    QStringList m_lostWork;

    QLabel *m_label6 = nullptr;
    QLineEdit *m_model = nullptr;
    QLabel *m_label7 = nullptr;
    QLineEdit *m_invNum = nullptr;
    QLabel *m_label1 = nullptr;
    DateField *m_instDate = nullptr;
    QCheckBox *m_utlFlag = nullptr;
    QGroupBox *m_caseParams = nullptr;
    QComboBox *m_conflist = nullptr;
    QLineEdit *m_cpu = nullptr;
    QLineEdit *m_ram = nullptr;
    QLineEdit *m_hdd = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_canc = nullptr;
};
