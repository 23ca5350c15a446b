#pragma once

#include "clock.h"
#include "importjournals.h"
#include "registerchangehook.h"
#include "workbookcheck.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <functional>

class AppContext;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "Инициализация БД": the check of a register workbook, the reload of the
// register from it, and the installation dates from accounting. Shown to the
// import user alone. The work itself is done by WorkbookCheck, RegisterLoad
// and InstallationDates; this window holds the result of the last check
// between the clicks and shows the journals: what it loads is always the
// file shown, as its last check left it. While a check or a load runs the
// buttons are disabled; a load can be stopped between two rows with
// "Прервать", or by closing the window (which asks first).
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // The journals go into journalFolder, or ImportJournals::defaultFolder().
    ImportDialog(AppContext &context, QWidget *parent = nullptr, const QString &journalFolder = {});
    ~ImportDialog() override;

    // Called before the load's wipe and before the dates change.
    void setRegisterChangeHook(RegisterChangeHook hook) { m_hook = std::move(hook); }
    // What the load takes for now (RegisterLoad::setClock); the system clock unless set.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void chooseDataFileClick();
    void loadDataClick();
    void showJournal(ImportJournals::Journal journal);
    void countMatchesClick();
    void updateInstallationDatesClick();
    void stopLoadClick();

    // While a load runs: asks whether to stop it, and closes once it has.
    void reject() override;

private:
    void buildControls();
    QGroupBox *buildCheckGroup();
    QGroupBox *buildDatesGroup();
    QLabel *makeValueLabel(QWidget *parent, const char *name, const QRect &place);
    void showProgress(int percent);
    // Disables every button but "Прервать" while busy, and enables again
    // those it disabled.
    void setBusy(bool busy);
    void forgetCheck();
    // Closes the window when it was asked to close while busy.
    void closeIfAsked();
    // Runs one step; a failure is shown in the standard error box.
    bool runStep(const std::function<void()> &step);

    AppContext &m_context;
    ImportJournals m_journals;
    CheckResult m_check;
    RegisterChangeHook m_hook;
    Clock m_clock = systemClock();

    QLabel *m_fileNameIndicator = nullptr;
    QLabel *m_allRecs = nullptr;
    QLabel *m_goodRecs = nullptr;
    QLabel *m_allNums = nullptr;
    QLabel *m_numsInFile = nullptr;
    QProgressBar *m_prbar = nullptr;
    QPushButton *m_loadData = nullptr;
    QPushButton *m_stopLoad = nullptr;
    QPlainTextEdit *m_logShower = nullptr;

    bool m_busy = false;
    bool m_loading = false;
    bool m_stopRequested = false;
    bool m_closeWhenDone = false;
    QList<QPointer<QPushButton>> m_disabledWhileBusy;
    QElapsedTimer m_sinceEvents;
    int m_shownPercent = -1;
};
