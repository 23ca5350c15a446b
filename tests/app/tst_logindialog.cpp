/*
 * Drives the login dialog with simulated keys and mouse clicks. Some tests run against users added
 * to a test register of each backend; the others use default connection settings where no register
 * is needed. Each test finds the dialog's widgets by object name, types into them, and reads back
 * the shown text, the dialog's result and the operator id it reports. Errors and messages go to a
 * ScriptedUserInterface, which records them instead of showing boxes, so the tests can count them.
 * Tests that click across the names popup first wait for the dialog to become the active window.
 */
#include "logindialog.h"
#include "registerrows.h"
#include "scripteduserinterface.h"
#include "testregister.h"
#include "torasession.h"
#include "typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The login dialog on real users: names and passwords are matched without
// regard to case, a failure keeps the dialog open for another attempt.
class tst_LoginDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesList_data() { addBackendRows(); }
    void namesList();
    void logon_data();
    void logon();
    void wrongPassMark_data();
    void wrongPassMark();
    void nameClearedByDoubleClick();
    void clickWhileNamesOffered_data();
    void clickWhileNamesOffered();
    void cancel_data();
    void cancel();
    void serverError();

private:
    static void loadUsers(const TestRegister &reg);
};

// Three users: ids 1 and 2 have passwords, id 3 has none. The stored names mix cases, so the rows
// below can show that case is ignored.
void tst_LoginDialog::loadUsers(const TestRegister &reg)
{
    addUser(reg, 1, QStringLiteral("Admin"), QStringLiteral("Admin1"));
    addUser(reg, 2, QStringLiteral("petrov"), QStringLiteral("secret"));
    addUser(reg, 3, QStringLiteral("NOPASS"));
}

void tst_LoginDialog::namesList()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ScriptedUserInterface ui;
    LoginDialog dialog(reg.settings(), ui);
    dialog.show();
    auto *user = dialog.findChild<QComboBox *>(QStringLiteral("user"));
    QVERIFY(user);
    QStringList names;
    for (int i = 0; i < user->count(); ++i)
        names << user->itemText(i);
    // The box lists the stored names upper-cased and in alphabetical order, not in id order (1, 3,
    // 2 here).
    QCOMPARE(names, (QStringList{"ADMIN", "NOPASS", "PETROV"}));
    QCOMPARE(user->currentText(), QStringLiteral("ВВЕДИТЕ ИМЯ ПОЛЬЗОВАТЕЛЯ"));
    QVERIFY(ui.errors().isEmpty());
    // The box shows the beginning of the prompt, which is wider than the box.
    QCOMPARE(user->lineEdit()->cursorPosition(), 0);
    // The prompt is selected: the first keys typed replace it.
    QTest::keyClicks(user->lineEdit(), QStringLiteral("zz"));
    // The keys typed are upper-cased as they go into the box.
    QCOMPARE(user->currentText(), QStringLiteral("ZZ"));
}

void tst_LoginDialog::logon_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("name"); // null: the initial text stays
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("operId"); // 0: refused
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text)));
        };
        row("as stored, any case") << b << QStringLiteral("ADMIN") << QStringLiteral("ADMIN1") << 1;
        row("typed in lower case") << b << QStringLiteral("admin") << QStringLiteral("admin1") << 1;
        // Blanks around the name and after the password still let user 2 log on.
        row("blanks around") << b << QStringLiteral(" petrov ") << QStringLiteral("secret ") << 2;
        row("wrong password") << b << QStringLiteral("ADMIN") << QStringLiteral("ADMIN2") << 0;
        // A user with no stored password is refused with an empty one too.
        row("empty password, none stored") << b << QStringLiteral("NOPASS") << QString() << 0;
        row("unknown name") << b << QStringLiteral("NOBODY") << QStringLiteral("X1") << 0;
        // If the prompt is left in the name box, logon is refused, even with the right password
        // for ADMIN.
        row("initial text left") << b << QString() << QStringLiteral("ADMIN1") << 0;
    }
}

void tst_LoginDialog::logon()
{
    QFETCH(QString, backend);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, operId);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ScriptedUserInterface ui;
    LoginDialog dialog(reg.settings(), ui);
    dialog.show();
    auto *user = dialog.findChild<QComboBox *>(QStringLiteral("user"));
    auto *pass = dialog.findChild<QLineEdit *>(QStringLiteral("pass"));
    auto *wrongPass = dialog.findChild<QLabel *>(QStringLiteral("WrongPass"));
    QVERIFY(user && pass && wrongPass);
    // A null name leaves the prompt in the box untouched; every other row types its name.
    if (!name.isNull())
        typeInto(user->lineEdit(), name);
    typeInto(pass, password);
    QCOMPARE(user->currentText(),
             name.isNull() ? QStringLiteral("ВВЕДИТЕ ИМЯ ПОЛЬЗОВАТЕЛЯ") : name.toUpper());
    // The password is upper-cased as it is typed and masked with one asterisk per character. For
    // example, "secret " shows seven asterisks.
    QCOMPARE(pass->text(), password.toUpper());
    QCOMPARE(pass->displayText(), QString(password.size(), QLatin1Char('*')));

    // Return in the password field tries to log on. No row may reach the error channel: a refusal
    // only shows the WrongPass label.
    QTest::keyClick(pass, Qt::Key_Return);
    QVERIFY(ui.errors().isEmpty());
    if (operId != 0) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.operId(), operId);
        return;
    }
    // A refusal keeps the dialog open, shows the label and empties the password, so the next
    // attempt starts clean.
    QVERIFY(dialog.isVisible());
    QVERIFY(!wrongPass->isHidden());
    QVERIFY(pass->text().isEmpty());
    // Attempts are not limited: the right password still gets in.
    typeInto(user->lineEdit(), QStringLiteral("admin"));
    typeInto(pass, QStringLiteral("admin1"));
    // Typing a new name and the six-character password hides the label again before the logon
    // button is clicked.
    QVERIFY(wrongPass->isHidden());
    dialog.findChild<QPushButton *>(QStringLiteral("logon"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.operId(), 1);
}

void tst_LoginDialog::wrongPassMark_data()
{
    // The last row ends with one character after five key presses and shows the label, just like
    // the one-character row. So the mark follows the text in the field, not the number of keys
    // pressed.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing typed yet") << QList<int>{} << false;
    QTest::newRow("one character") << QList<int>{Qt::Key_A} << true;
    QTest::newRow("two characters") << QList<int>{Qt::Key_A, Qt::Key_B} << false;
    QTest::newRow("three, then two erased")
        << QList<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_Backspace, Qt::Key_Backspace}
        << true;
}

void tst_LoginDialog::wrongPassMark()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, shown);
    ScriptedUserInterface ui;
    // No register is set up and the dialog is not even shown. Only the password field's own
    // reaction to keys is checked.
    LoginDialog dialog(ConnectionSettings{}, ui);
    auto *pass = dialog.findChild<QLineEdit *>(QStringLiteral("pass"));
    for (int key : keys)
        QTest::keyClick(pass, Qt::Key(key));
    QCOMPARE(!dialog.findChild<QLabel *>(QStringLiteral("WrongPass"))->isHidden(), shown);
}

void tst_LoginDialog::nameClearedByDoubleClick()
{
    ScriptedUserInterface ui;
    LoginDialog dialog(ConnectionSettings{}, ui);
    auto *user = dialog.findChild<QComboBox *>(QStringLiteral("user"));
    // The box starts out holding the prompt, so the double-click has something to clear.
    QVERIFY(!user->currentText().isEmpty());
    QTest::mouseDClick(user->lineEdit(), Qt::LeftButton);
    QVERIFY(user->currentText().isEmpty());
}

void tst_LoginDialog::clickWhileNamesOffered_data()
{
    QTest::addColumn<QString>("clicked"); // the object name of the box clicked
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("passAfter");
    // Clicking the password field moves the focus there: the name keeps its single letter and the
    // password gets the rest. Clicking the name box leaves the focus where it was, so the rest is
    // appended to the name and the password stays empty.
    QTest::newRow("password field")
        << QStringLiteral("pass") << QStringLiteral("A") << QStringLiteral("SECRET");
    QTest::newRow("name box itself")
        << QStringLiteral("user") << QStringLiteral("ASECRET") << QString();
}

void tst_LoginDialog::clickWhileNamesOffered()
{
    QFETCH(QString, clicked);
    QFETCH(QString, nameAfter);
    QFETCH(QString, passAfter);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ScriptedUserInterface ui;
    LoginDialog dialog(reg.settings(), ui);
    dialog.show();
    // The completer's popup and the focus changes checked below need the dialog to be the active
    // window.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *user = dialog.findChild<QComboBox *>(QStringLiteral("user"));
    auto *pass = dialog.findChild<QLineEdit *>(QStringLiteral("pass"));
    user->lineEdit()->setFocus();
    // "a" matches the start of ADMIN, so the completer offers names. QTRY gives the popup time to
    // appear.
    typeInto(user->lineEdit(), QStringLiteral("a"));
    QAbstractItemView *popup = user->completer()->popup();
    QTRY_VERIFY(popup->isVisible());

    // The click goes to the window, as a real one does, so the open list sees it first.
    QWidget *target =
        clicked == QLatin1String("user") ? user->lineEdit() : dialog.findChild<QWidget *>(clicked);
    QVERIFY(target);
    // The list opens over the top of the password field: click below it.
    const QPoint at(target->width() / 2, target->height() - 3);
    // If the point fell inside the popup, the click would pick a name instead of landing outside
    // the list.
    QVERIFY(!popup->geometry().contains(target->mapToGlobal(at)));
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(&dialog, at));
    // One click both closes the popup and reaches the widget beneath it, as the typing below
    // shows.
    QVERIFY(!popup->isVisible());
    // What is typed next goes where the user clicked.
    QVERIFY(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
    QCOMPARE(user->currentText(), nameAfter);
    QCOMPARE(pass->text(), passAfter);
}

void tst_LoginDialog::cancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("Отмена") << QStringLiteral("button");
    QTest::newRow("window closed") << QStringLiteral("close");
}

void tst_LoginDialog::cancel()
{
    QFETCH(QString, how);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ScriptedUserInterface ui;
    LoginDialog dialog(reg.settings(), ui);
    dialog.show();
    // Showing the dialog connects its auth session. Every way of cancelling must disconnect it
    // again.
    QVERIFY(dialog.authSession().isConnected());
    auto *pass = dialog.findChild<QLineEdit *>(QStringLiteral("pass"));
    typeInto(pass, QStringLiteral("ADMIN1"));
    if (how == QLatin1String("esc"))
        QTest::keyClick(pass, Qt::Key_Escape);
    else if (how == QLatin1String("button"))
        dialog.findChild<QPushButton *>(QStringLiteral("Canc"))->click();
    else
        dialog.close();
    // Closing the window counts as a rejection, just like Esc and the Canc button.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.operId(), 0);
    QVERIFY(!dialog.authSession().isConnected());
}

void tst_LoginDialog::serverError()
{
    // A register whose register file is gone: the session connects, every
    // statement fails.
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    const ConnectionSettings settings = reg.settings();
    QVERIFY(QFile::remove(QDir(settings.sqliteFolder()).filePath(QStringLiteral("register.db"))));
    ScriptedUserInterface ui;
    LoginDialog dialog(settings, ui);
    dialog.show();
    // The first error appears at show, before anything is typed, because the folder no longer
    // holds register.db.
    QCOMPARE(ui.errors().size(), 1);
    typeInto(dialog.findChild<QLineEdit *>(QStringLiteral("pass")), QStringLiteral("ADMIN1"));
    dialog.findChild<QPushButton *>(QStringLiteral("logon"))->click();
    // The logon attempt adds exactly one more error, whose text mentions OPER. The dialog stays
    // open and reports no operator.
    QCOMPARE(ui.errors().size(), 2);
    QVERIFY2(ui.errors().last().contains(QLatin1String("OPER"), Qt::CaseInsensitive),
             qPrintable(ui.errors().last()));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.operId(), 0);
}

QTEST_MAIN(tst_LoginDialog)
#include "tst_logindialog.moc"
