#pragma once

#include "connectionsettings.h"

#include <QDialog>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TOraQuery;
class TOraSession;
class UserInterface;

// The login dialog: identifies the person at the keyboard as one of the
// users in OPER. It runs on a session of its own, so a slow server cannot
// hold the main one; the connect gives up after two seconds.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int connectTimeoutSeconds = 2;
    static const QString namesSql;
    static const QString checkSql;

    LoginDialog(const ConnectionSettings &settings, UserInterface &ui, QWidget *parent = nullptr);
    ~LoginDialog() override;

    // OPER_ID of the user after a successful check, 0 before.
    qint64 operId() const { return m_operId; }
    // The name the user logged in with, in upper case; empty before.
    QString userName() const { return m_userName; }
    TOraSession &authSession() { return *m_authSess; }

    // Fills the list of names; runs when the dialog is shown.
    void fillNames();
    void logInClicked();
    void userDoubleClicked();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void passChange(const QString &text);
    void cancelClicked();
    // A click on a field while the names are offered puts the cursor there.
    bool focusClickedField(const QPoint &globalPos);

    UserInterface &m_ui;
    TOraSession *m_authSess = nullptr;
    TOraQuery *m_authQuery = nullptr;
    QLabel *m_wrongPass = nullptr;
    QComboBox *m_user = nullptr;
    QAbstractItemView *m_namesPopup = nullptr;
    QLineEdit *m_pass = nullptr;
    QPushButton *m_logon = nullptr;
    QPushButton *m_canc = nullptr;
    QPushButton *m_passOk = nullptr;
    qint64 m_operId = 0;
    QString m_userName;
};
