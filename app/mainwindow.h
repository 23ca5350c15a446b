#pragma once

#include "appcontext.h"
#include "armliststate.h"
#include "connectionsettings.h"
#include "inistorage.h"
#include "windowresponsewait.h"

#include <QMainWindow>

#include <functional>

class ArmGrid;
class ArmListModel;
class QAction;
class QLabel;
class QMenu;
class LoginDialog;
class TOraQuery;
class TOraSession;

// The main window and the application's context: it owns the session that
// every other window uses, holds the logged-in user and the scope of
// departments, lists the workstations and opens every other window.
class MainWindow : public QMainWindow, public AppContext
{
    Q_OBJECT
public:
    static const QString caption;
    static const QString baseListSqlText;
    static const QString linkCheckSql;
    static const QString adminSumSql;
    static const QString userDeptsSql;
    // What the start-up says, under its error's number, about what to do.
    static const QString noConnectionExplanation;
    static const QString noRegisterExplanation;

    // The windows opened from the menu; each is installed as a handler that
    // creates it, shows it modally and returns when it closes.
    enum class Window { Configurations, Reports, Privileges, Departments, Import };
    // Opens the workstation editor on a number (0 and false: a new one).
    using ArmEditorOpener = std::function<void(MainWindow &form, qint64 armId, bool editMode)>;
    // Shows the login dialog modally and returns its result.
    using LoginRunner = std::function<int(LoginDialog &dialog)>;

    MainWindow(const ConnectionSettings &settings, qint64 importUserId, UserInterface &ui,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // AppContext
    TOraSession &session() override { return *m_session; }
    UserInterface &ui() override { return m_ui; }
    qint64 currentUserId() const override { return m_currentUserId; }
    bool isAdmin() const override { return m_isAdmin; }
    QString scopeClause() const override { return m_scopeClause; }
    void refreshArmList(const QString &command = {}) override;
    IniStorage &iniStorage() override { return m_iniStorage; }
    void showStatusText(const QString &text) override;
    void openHistory(qint64 armId) override;

    // The start-up sequence, run once on the first activation. False when
    // it ended the application instead of listing.
    bool startUp();
    bool applicationEnded() const { return m_ended; }

    void loadUserScope();
    void openWorkstationEditor(QObject *sender);
    void deleteWorkstation();

    void setLoginRunner(LoginRunner runner) { m_loginRunner = std::move(runner); }
    void setArmEditorOpener(ArmEditorOpener opener) { m_armEditorOpener = std::move(opener); }
    // Opens the register's history window (armId 0: the whole register).
    using HistoryOpener = std::function<void(MainWindow &form, qint64 armId)>;
    void setHistoryOpener(HistoryOpener opener) { m_historyOpener = std::move(opener); }
    void setWindowOpener(Window window, std::function<void(MainWindow &)> opener);

    qint64 importUserId() const { return m_importUserId; }
    QString baseListSql() const { return m_baseListSql; }
    TOraQuery &mainQuery() { return *m_mainQuery; }
    TOraQuery &listQuery() { return *m_listQuery; }
    ArmGrid *grid() const { return m_grid; }
    ArmListModel *listModel() const { return m_model; }
    const ArmListState &listState() const { return m_state; }
    QString statusText() const;

Q_SIGNALS:
    // Start-up failed or the login was cancelled: the program ends.
    void endApplication(int exitCode);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    QAction *addItem(QMenu *menu, const QString &name, const QString &text);
    void setStatusText(const QString &text);
    void endWithMessage(const QString &message, const QString &explanation,
                        const QString &technical);
    bool openFirstList();
    void openWindow(Window window);
    void privilegesClicked();
    void sortMarkerClicked(int column);
    void gridKeyPressed(int key);
    void toggleMaximized();
    void openMenuBar();
    QSize normalSize() const;

    ConnectionSettings m_settings;
    qint64 m_importUserId;
    UserInterface &m_ui;
    WindowResponseWait m_responseWait{m_ui};

    TOraSession *m_session = nullptr;
    TOraQuery *m_mainQuery = nullptr;
    TOraQuery *m_listQuery = nullptr;
    // The list is opened here first, so a failure leaves the shown rows alone.
    TOraQuery *m_nextListQuery = nullptr;
    ArmListState m_state;
    ArmListModel *m_model = nullptr;
    ArmGrid *m_grid = nullptr;
    QLabel *m_statusLabel = nullptr;
    QMenu *m_adminTools = nullptr;
    QMenu *m_popupMenu = nullptr;
    QAction *m_addArm = nullptr;
    QAction *m_xlsImport = nullptr;
    IniStorage m_iniStorage;
    QPoint m_normalPlace; // where F11 puts the window back

    qint64 m_currentUserId = 0;
    bool m_isAdmin = false;
    QString m_scopeClause;
    QString m_baseListSql;
    bool m_started = false;
    bool m_startQueued = false;
    bool m_ended = false;

    LoginRunner m_loginRunner;
    ArmEditorOpener m_armEditorOpener;
    HistoryOpener m_historyOpener;
    std::function<void(MainWindow &)> m_openers[5];
};
