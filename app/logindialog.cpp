/*
 * Checks the person at the keyboard against the OPER user list over a session of its own. When the
 * dialog is shown, fillNames loads the upper-case names into an editable combo box. Enter in the
 * password field or the login button runs logInClicked, which runs checkSql; on a match it stores
 * the id and name and clicks a hidden button that accepts the dialog. Every way of closing the
 * dialog goes through done, which closes the query and disconnects the session. An event filter
 * clears the name on a double-click and lets a click on another field pass through the open name
 * popup.
 */
#include "logindialog.h"

#include "toraquery.h"
#include "torasession.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

const QString LoginDialog::namesSql =
    QStringLiteral("select UPPER(NAME) AS UNAME from OPER@PROD ORDER BY NAME");
// The password is compared with UPPER on both sides, so its case never matters; the name parameter
// arrives trimmed and typed in upper case.
const QString LoginDialog::checkSql =
    QStringLiteral("select OPER_ID from OPER@PROD      WHERE UPPER(NAME)=:NAME AND "
                   "UPPER(PWD)=UPPER(:PWD)");

namespace {

// Names and passwords are typed in upper case whatever the keyboard gives.
void forceUpperCase(QLineEdit *edit)
{
    // textEdited fires only for the user's own edits, not for setText, so the setText below does
    // not run the lambda again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        // Text that is already upper case is left alone, so the cursor is not moved for nothing.
        if (upper == text)
            return;
        // setText puts the cursor at the end, so the position is saved and restored: typing a at
        // position 2 of AB|C gives ABaC with the cursor at 3, which becomes ABAC with the cursor
        // still at 3.
        const int position = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(position);
    });
}

QLabel *boldLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Enter belongs to the password field alone.
QPushButton *boldButton(const QString &text, const QString &name, QWidget *parent,
                        const QRect &place)
{
    QPushButton *button = WindowLook::makeButton(parent, name, text, place);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

} // namespace

LoginDialog::LoginDialog(const ConnectionSettings &settings, UserInterface &ui, QWidget *parent)
    : QDialog(parent)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("authform"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(327, 118);
    WindowLook::setWindowBackground(this);
    setFont(WindowLook::arial(12));

    // This session is owned by the dialog and is independent of the main window's session.
    m_authSess = new TOraSession(this);
    m_authSess->setObjectName(QStringLiteral("AuthSess"));
    m_authSess->setSettings(settings);
    m_authSess->setConnectionTimeout(connectTimeoutSeconds);
    m_authQuery = new TOraQuery(m_authSess, this);
    m_authQuery->setObjectName(QStringLiteral("AuthQuery"));

    m_wrongPass = new QLabel(QStringLiteral("Неверный пароль..."), this);
    m_wrongPass->setObjectName(QStringLiteral("WrongPass"));
    m_wrongPass->setAlignment(Qt::AlignCenter);
    m_wrongPass->setStyleSheet(QStringLiteral("color: red;"));
    m_wrongPass->setGeometry(0, 4, width(), 16);
    // The wrong-password notice spans the whole dialog width and stays hidden until a check fails.
    m_wrongPass->hide();

    QLabel *label7 =
        boldLabel(QStringLiteral("Имя пользователя GSXZ:"), QStringLiteral("Label7"), this);
    label7->setGeometry(6, 26, 154, 21);
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setEditable(true);
    // NoInsert keeps typed names out of the list, so the list only ever holds names read from the
    // database.
    m_user->setInsertPolicy(QComboBox::NoInsert);
    // While a name is typed, matching names are offered in a popup list whatever their case.
    m_user->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_user->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // The prompt is real edit text, not a placeholder, so it takes part in the selection made by
    // fillNames.
    m_user->setEditText(QStringLiteral("ВВЕДИТЕ ИМЯ ПОЛЬЗОВАТЕЛЯ"));
    m_user->setGeometry(164, 26, 156, 21);
    forceUpperCase(m_user->lineEdit());
    // The filter is installed on the line edit because a double-click there is handled by
    // userDoubleClicked.
    m_user->lineEdit()->installEventFilter(this);
    // Installed after the completer's own filter, so this one sees a click first.
    m_namesPopup = m_user->completer()->popup();
    m_namesPopup->installEventFilter(this);

    QLabel *label1 = boldLabel(QStringLiteral("Пароль:"), QStringLiteral("Label1"), this);
    label1->setGeometry(6, 54, 154, 21);
    m_pass = new QLineEdit(this);
    m_pass->setObjectName(QStringLiteral("pass"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_pass->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    m_pass->setGeometry(164, 54, 156, 21);
    forceUpperCase(m_pass);
    // Every change to the password updates the visibility of the red notice.
    connect(m_pass, &QLineEdit::textChanged, this, &LoginDialog::passChange);
    // Enter in the password field runs the same check as the login button.
    connect(m_pass, &QLineEdit::returnPressed, this, &LoginDialog::logInClicked);

    m_logon =
        boldButton(QStringLiteral("Войти"), QStringLiteral("logon"), this, QRect(70, 86, 90, 25));
    connect(m_logon, &QPushButton::clicked, this, &LoginDialog::logInClicked);
    m_canc =
        boldButton(QStringLiteral("Отмена"), QStringLiteral("Canc"), this, QRect(168, 86, 90, 25));
    connect(m_canc, &QPushButton::clicked, this, &LoginDialog::cancelClicked);
    m_passOk = new QPushButton(QStringLiteral("#pass_ok#"), this);
    m_passOk->setObjectName(QStringLiteral("pass_ok"));
    // With autoDefault off the hidden button never becomes the default, so Enter cannot reach it;
    // only logInClicked clicks it, and that accepts the dialog.
    m_passOk->setAutoDefault(false);
    m_passOk->hide();
    connect(m_passOk, &QPushButton::clicked, this, &QDialog::accept);

    // The tab order runs from name to password to the login button to the cancel button.
    setTabOrder(m_user, m_pass);
    setTabOrder(m_pass, m_logon);
    setTabOrder(m_logon, m_canc);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::showEvent(QShowEvent *event)
{
    // The dialog is centred on the frame of its parent window when it has one.
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
    // The names are reloaded every time the dialog is shown, after the base show handling.
    fillNames();
}

void LoginDialog::fillNames()
{
    runAction(m_ui, this, [this] {
        m_authQuery->close();
        m_authQuery->setSql(namesSql);
        m_authQuery->open();
        // clear() also empties the edit text, so the name or prompt on screen is saved first and
        // put back after the list is refilled.
        const QString typed = m_user->currentText();
        m_user->clear();
        for (m_authQuery->first(); !m_authQuery->eof(); m_authQuery->next())
            m_user->addItem(m_authQuery->fieldAsString(QStringLiteral("UNAME")));
        m_user->setEditText(typed);
        // The name box has the focus first: typing replaces the prompt (or
        // the name left there) instead of adding to it.
        // Selected from its end back to its start, so the box shows the
        // beginning of a text longer than itself.
        if (QLineEdit *edit = m_user->lineEdit())
            edit->setSelection(int(edit->text().size()), -int(edit->text().size()));
    });
}

void LoginDialog::logInClicked()
{
    bool found = false;
    const bool checked = runAction(m_ui, this, [&] {
        m_authQuery->close();
        m_authQuery->setSql(checkSql);
        // Both values are trimmed, so surrounding spaces never affect the match.
        m_authQuery->setParamAsString(QStringLiteral("NAME"), m_user->currentText().trimmed());
        m_authQuery->setParamAsString(QStringLiteral("PWD"), m_pass->text().trimmed());
        m_authQuery->open();
        found = !m_authQuery->eof();
        if (found) {
            m_operId = m_authQuery->fieldAsInteger(QStringLiteral("OPER_ID"));
            m_userName = m_user->currentText().trimmed().toUpper();
            // The click accepts the dialog, and done() then closes this query and disconnects the
            // session before the lambda returns, so nothing after this line reads the query.
            m_passOk->click();
        }
    });
    // Nothing more happens when runAction reports false or when the user was found; only a
    // completed check with no match shows the notice.
    if (!checked || found)
        return;
    m_wrongPass->show();
    // The password is cleared and the cursor put back into it for a second try; clearing it also
    // shows the notice through passChange.
    m_pass->clear();
    m_pass->setFocus();
}

void LoginDialog::passChange(const QString &text)
{
    // The notice stays visible until the new password has at least two characters.
    m_wrongPass->setVisible(text.size() < 2);
}

void LoginDialog::userDoubleClicked()
{
    // Clearing the name lets the user type a new one without first deleting the prompt or the old
    // name.
    m_user->clearEditText();
}

void LoginDialog::cancelClicked()
{
    m_authSess->disconnectFromDatabase();
    // reject() also passes through done(), which closes the query and disconnects the session
    // again.
    reject();
}

void LoginDialog::done(int result)
{
    // The program never uses this session again, whatever the outcome.
    m_authQuery->close();
    // The session is disconnected on accept, reject and close alike.
    m_authSess->disconnectFromDatabase();
    QDialog::done(result);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_user->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        userDoubleClicked();
        // The double-click is swallowed, so the line edit does not also select a word.
        return true;
    }
    // Only a press inside the name popup is looked at; returning true stops the completer from
    // also handling it.
    if (watched == m_namesPopup && event->type() == QEvent::MouseButtonPress &&
        focusClickedField(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool LoginDialog::focusClickedField(const QPoint &globalPos)
{
    // The open list of names takes every click; one outside it would only
    // close the list and leave the typing in the name box.
    if (m_namesPopup->geometry().contains(globalPos))
        return false;
    // The popup is a top-level window, so its geometry is in screen coordinates; the click point
    // is then mapped into the dialog to find the widget under it.
    QWidget *field = childAt(mapFromGlobal(globalPos));
    // Clicks on empty space, on the name box itself and on widgets that take no focus from a
    // click, such as the labels, are left for the popup's normal handling.
    if (!field || field == m_user->lineEdit() || !(field->focusPolicy() & Qt::ClickFocus))
        return false;
    // The popup is hidden first so that the newly focused field keeps the typing.
    m_namesPopup->hide();
    field->setFocus(Qt::MouseFocusReason);
    return true;
}
