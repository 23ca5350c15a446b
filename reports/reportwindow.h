#pragma once

#include "criterialists.h"
#include "reportdefinition.h"

#include <QDialog>

#include <functional>
#include <memory>

class AppContext;
class CriteriaGrid;
class DateField;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SpreadsheetApplication;

// The report window: one of the four reports, the period of installation,
// the departments and branches, the device types and models. "Показать
// отчет" builds the report into a workbook and opens it in the desktop's
// spreadsheet program; while it is written a moving bar and the rows written
// show in place of the buttons, and "Прервать" (or Esc) stops it and removes
// the partial file. The choices (not the highlighted rows) are kept in the
// settings file between runs.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    using SpreadsheetFactory = std::function<std::unique_ptr<SpreadsheetApplication>()>;

    static const QString settingsSection; // "REPORTS"
    // Outer heights, caption included: the full window, and report 1's.
    static constexpr int fullHeight = 638;
    static constexpr int compactHeight = 350;
    static constexpr int captionHeight = 32;
    // Wide enough for the device types' row: four ticks and "Все устройства"
    // side by side, none touching another or the frame.
    static constexpr int clientWidth = 531;
    static constexpr int groupWidth = clientWidth - 8;
    static constexpr int innerWidth = groupWidth - 16; // a grid or list across a group

    explicit ReportWindow(AppContext &context, QWidget *parent = nullptr);
    ~ReportWindow() override;

    // Where the workbooks are made; tests give one with a stand-in desktop.
    void setSpreadsheetFactory(SpreadsheetFactory factory) { m_spreadsheetFactory = factory; }

    // 0 when the list shows no report.
    int reportNumber() const;
    // The criteria as "Показать отчет" collects them from the window.
    ReportCriteria collectCriteria() const;

    void updateDepartments();
    void updateModels();
    void arrangeReportBoxes(int report);
    void chooseSelectedDepartments();
    void tickAllDeviceTypes();
    void buildReport();

    void done(int result) override;
    void reject() override;

    // The report being written: rows written so far, told as it shows them.
    bool isBuilding() const { return m_building; }
    void stopBuilding() { m_stopRequested = true; }

Q_SIGNALS:
    void progressShown(int rowsWritten);

private:
    void buildControls();
    void buildDepartmentGroup();
    void buildTypeGroup();
    void buildModelGroup();
    void placeButtons(int clientHeight);
    DeviceTypes tickedTypes() const;
    // False when the report was stopped: the window stays open.
    bool makeReport(int number, const ReportCriteria &criteria);
    bool showProgress(int rowsWritten);
    void setBuilding(bool building);
    void saveSettings();
    void restoreSettings();

    AppContext &m_context;
    CriteriaLists m_lists;
    SpreadsheetFactory m_spreadsheetFactory;
    // The departments highlighted when "Выбрать выделенные" was last pressed;
    // the model list follows them.
    QList<qint64> m_chosenDepartmentIds;

    QComboBox *m_reportList = nullptr;
    QGroupBox *m_dateBox = nullptr;
    DateField *m_dateBegin = nullptr;
    DateField *m_dateEnd = nullptr;
    QGroupBox *m_departmentBox = nullptr;
    QCheckBox *m_branches = nullptr;
    QCheckBox *m_departments = nullptr;
    CriteriaGrid *m_departmentGrid = nullptr;
    QGroupBox *m_typeBox = nullptr;
    QCheckBox *m_systemUnits = nullptr;
    QCheckBox *m_monitors = nullptr;
    QCheckBox *m_printers = nullptr;
    QCheckBox *m_upsUnits = nullptr;
    QGroupBox *m_modelBox = nullptr;
    QCheckBox *m_withWrittenOff = nullptr;
    QCheckBox *m_withAutomatic = nullptr;
    CriteriaGrid *m_modelGrid = nullptr;
    QPushButton *m_buildButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_stopButton = nullptr;
    bool m_building = false;
    bool m_stopRequested = false;
};
