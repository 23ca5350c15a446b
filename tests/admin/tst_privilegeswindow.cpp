/*
 * Checks the privileges window against a real register on each test backend. Each test first
 * writes three people, three departments and some grants. It then opens the session the window
 * will use and builds the window through the Window helper, which runs reloadAll once. The test
 * drives the window's combo boxes, check box, "+" button and grid, and compares four things: the
 * rows read back on another session, the grid text, the combo items, and what the scripted user
 * interface recorded. The register must be filled before Window is built, because the window reads
 * its lists and grid only when reloadAll runs.
 */
#include "findcontrol.h"
#include "privilegeswindow.h"
#include "registerrows.h"
#include "testappcontext.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"
#include "typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Column indices of the grid as the tests read it. The first three columns hold the user id, the
// department id and the admin flag and are hidden. The last three are the visible territory,
// person and full-access mark.
enum GridColumn {
    UserIdColumn,
    TerDeptColumn,
    AdminColumn,
    TerritoryColumn,
    UserColumn,
    FlagColumn
};

// Territory text the grid shows for a grant with department 0 and admin 1, as the expectations
// below use it.
const QString fullAccess = QStringLiteral("#ПОЛНЫЙ ДОСТУП#");

// Every committed privilege row as "user|department|admin", sorted.
QStringList privileges(const TestRegister &reg)
{
    // A session separate from the window's, so the result reflects what reached the database
    // rather than anything the window still holds.
    const auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    query.setSql(
        QStringLiteral("select USERID, TERDEPT, ADMIN from "
                       "ZEM_DEVELOPER.INVENT_USPRIVS@PROD order by USERID, TERDEPT, ADMIN"));
    query.open();
    QStringList rows;
    for (; !query.eof(); query.next()) {
        // Rows use the same "user|department|admin" form as the grants passed to
        // writeOrganisation. For example, user 13 with department 0 and admin 1 gives "13|0|1", so
        // the expected lists can be written the same way.
        rows << QStringLiteral("%1|%2|%3")
                    .arg(query.fieldAsInteger(QStringLiteral("USERID")))
                    .arg(query.fieldAsInteger(QStringLiteral("TERDEPT")))
                    .arg(query.fieldAsInteger(QStringLiteral("ADMIN")));
    }
    return rows;
}

// People, departments and branches, and privileges given as "user|department|admin".
void writeOrganisation(const TestRegister &reg, const QStringList &grants)
{
    // The name of person 13 begins with the name of person 11, which the list-narrowing test
    // relies on to offer one or both names.
    addUser(reg, 11, QStringLiteral("Иванов"), QStringLiteral("x"));
    addUser(reg, 12, QStringLiteral("Петров"), QStringLiteral("x"));
    addUser(reg, 13, QStringLiteral("Иванова"), QStringLiteral("x"));
    const QString department =
        QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD "
                       "(DEPT_ID, DEPT_NAME, FIL_FLAG) values (%1, '%2', %3)");
    // The last value marks a branch: 1001 and 1003 are branches and 1002 is a department.
    // gridOrder expects departments to be listed before branches.
    reg.exec(department.arg(1001).arg(QStringLiteral("Филиал Север")).arg(1));
    reg.exec(department.arg(1002).arg(QStringLiteral("Бухгалтерия")).arg(0));
    reg.exec(department.arg(1003).arg(QStringLiteral("Архив")).arg(1));
    // Grants are written without checking the department, so an id such as 1777 with no department
    // row is stored as given.
    for (const QString &row : grants) {
        const QStringList f = row.split(QLatin1Char('|'));
        grant(reg, f.at(0).toInt(), f.at(1).toInt(), f.at(2).toInt());
    }
}

// Owns the window and the context it was built with, and finds its controls by object name.
struct Window
{
    explicit Window(TOraSession &session)
        : context(session)
        , form(std::make_unique<PrivilegesWindow>(context, nullptr))
    {
        // Fills the combo boxes and the grid. gridOrder calls it a second time to check that
        // refilling does not duplicate items.
        form->reloadAll();
    }
    template<typename T>
    T *child(const char *name)
    {
        return findControl<T>(form.get(), name);
    }
    QComboBox *user() { return child<QComboBox>("user"); }
    QComboBox *terr() { return child<QComboBox>("terr"); }
    QCheckBox *admin() { return child<QCheckBox>("AdminFlag"); }
    QTableWidget *grid() { return child<QTableWidget>("DBGridUspr"); }
    static QStringList items(QComboBox *box)
    {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }
    // The grid as shown: territory, person and the full-access mark.
    QStringList shown()
    {
        QStringList rows;
        for (int row = 0; row < grid()->rowCount(); ++row) {
            // Joins territory, person and mark with "|". A full-access row reads "#ПОЛНЫЙ
            // ДОСТУП#|ИВАНОВА|+", and an ordinary row ends with an empty mark, as in
            // "БУХГАЛТЕРИЯ|ПЕТРОВ|".
            rows << QStringList{grid()->item(row, TerritoryColumn)->text(),
                                grid()->item(row, UserColumn)->text(),
                                grid()->item(row, FlagColumn)->text()}
                        .join(QLatin1Char('|'));
        }
        return rows;
    }
    void add(const QString &userName, const QString &department, bool asAdmin)
    {
        user()->setEditText(userName);
        terr()->setEditText(department);
        admin()->setChecked(asAdmin);
        child<QPushButton>("SavePrivString")->click();
    }

    // Declared before form, so it is built first and destroyed after form. This lets the window's
    // destructor still reach the context, whose refreshes deleteRemovesIdenticalRows checks after
    // form.reset().
    TestAppContext context;
    std::unique_ptr<PrivilegesWindow> form;
};

} // namespace

class tst_PrivilegesWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void add_data();
    void add();
    void gridOrder_data();
    void gridOrder();
    void deleteRemovesIdenticalRows_data();
    void deleteRemovesIdenticalRows();
    void userListNarrowsToTyped_data();
    void userListNarrowsToTyped();
    void clickWhileNamesOffered_data();
    void clickWhileNamesOffered();
    void lostConnectionKeepsChoice();
};

void tst_PrivilegesWindow::add_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("department");
    QTest::addColumn<bool>("admin");
    // Rows with an empty "stored" also give the exact text of the one message expected.
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shownFirst");
    for (const QString &backend : testBackends()) {
        // Returns a pointer so each row can be dereferenced and streamed. Prefixing the backend
        // keeps row names unique across backends.
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(backend + ": " + name));
        };
        *row("full access") << backend << "ИВАНОВА" << QString() << true << "13|0|1" << QString()
                            << fullAccess + "|ИВАНОВА|+";
        *row("a branch") << backend << "ИВАНОВ"
                         << "ФИЛИАЛ СЕВЕР" << false << "11|1001|0" << QString()
                         << "БУХГАЛТЕРИЯ|ПЕТРОВ|";
        *row("a department, person typed in lower case")
            << backend << "иванов"
            << "БУХГАЛТЕРИЯ" << false << "11|1002|0" << QString() << "БУХГАЛТЕРИЯ|ИВАНОВ|";
        *row("neither department nor full access")
            << backend << "ИВАНОВ" << QString() << false << QString()
            << QStringLiteral("Добавление полномочий пользователю на пустой отдел/территорию "
                              "программой не предусмотрено")
            << "БУХГАЛТЕРИЯ|ПЕТРОВ|";
        *row("unknown department") << backend << "ИВАНОВ"
                                   << "БУХГАЛТЕР" << false << QString()
                                   << QStringLiteral("Отдел/филиал \"БУХГАЛТЕР\" не найден в "
                                                     "списке отделов и филиалов. Полномочия не "
                                                     "добавлены.")
                                   << "БУХГАЛТЕРИЯ|ПЕТРОВ|";
        *row("unknown person") << backend << "СИДОРОВ"
                               << "БУХГАЛТЕРИЯ" << false << QString()
                               << QStringLiteral("Пользователь \"СИДОРОВ\" не найден в списке "
                                                 "пользователей. Полномочия не добавлены.")
                               << "БУХГАЛТЕРИЯ|ПЕТРОВ|";
        *row("unknown person with full access")
            << backend << "СИДОРОВ" << QString() << true << QString()
            << QStringLiteral("Пользователь \"СИДОРОВ\" не найден в списке пользователей. "
                              "Полномочия не добавлены.")
            << "БУХГАЛТЕРИЯ|ПЕТРОВ|";
    }
}

void tst_PrivilegesWindow::add()
{
    QFETCH(QString, backend);
    QFETCH(QString, user);
    QFETCH(QString, department);
    QFETCH(bool, admin);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    QFETCH(QString, shownFirst);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // The one grant present before the click. On refusal the grid still shows only this row, which
    // is why shownFirst is "БУХГАЛТЕРИЯ|ПЕТРОВ|" there.
    const QStringList before{"12|1002|0"};
    writeOrganisation(reg, before);
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);

    window.user()->setEditText(user);
    window.terr()->setEditText(department);
    window.admin()->setChecked(admin);
    // Checking admin disables the department box and empties it.
    QCOMPARE(window.terr()->isEnabled(), !admin);
    if (admin)
        QVERIFY(window.terr()->currentText().isEmpty());
    window.child<QPushButton>("SavePrivString")->click();

    QStringList expected = before;
    if (!stored.isEmpty())
        expected << stored;
    // A string sort agrees with the query's numeric ordering here only because every user id has
    // two digits. For example, "12|1002|0" sorts before "13|0|1".
    expected.sort();
    QCOMPARE(privileges(reg), expected);
    QCOMPARE(window.context.scripted.messages(),
             message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(window.shown().value(0), shownFirst);
    // The grid is reread after a save, so its row count follows the stored rows.
    QCOMPARE(window.grid()->rowCount(), expected.size());
    // Neither the save nor the refusal leaves a transaction open on the window's session.
    QVERIFY(!session->inTransaction());
    if (stored.isEmpty())
        return;
    // Ready for the next grant to the same person.
    QVERIFY(!window.admin()->isChecked());
    QVERIFY(window.terr()->isEnabled());
    QVERIFY(window.terr()->currentText().isEmpty());
    QCOMPARE(window.user()->currentText(), user.toUpper());
}

void tst_PrivilegesWindow::gridOrder_data()
{
    addBackendRows();
}

// Full access first, then departments, then branches, and grants of a
// department that is gone last; each group by territory and person.
void tst_PrivilegesWindow::gridOrder()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Grants are given out of order, and 1777 has no department row, to exercise the grid's
    // grouping.
    writeOrganisation(
        reg, {"12|1001|0", "11|1003|0", "13|1777|0", "13|1002|0", "12|0|1", "11|1001|0", "11|0|1"});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);

    // Full access comes first, ordered by person. Next is the department, then the branches by
    // territory and person. The grant for 1777 comes last with an empty territory.
    QCOMPARE(window.shown(),
             (QStringList{fullAccess + "|ИВАНОВ|+", fullAccess + "|ПЕТРОВ|+",
                          "БУХГАЛТЕРИЯ|ИВАНОВА|", "АРХИВ|ИВАНОВ|", "ФИЛИАЛ СЕВЕР|ИВАНОВ|",
                          "ФИЛИАЛ СЕВЕР|ПЕТРОВ|", "|ИВАНОВА|"}));
    // The hidden columns still carry the ids: row 0 belongs to person 11, and the last row carries
    // the missing department 1777.
    QCOMPARE(window.grid()->item(0, UserIdColumn)->text(), QStringLiteral("11"));
    QCOMPARE(window.grid()->item(6, TerDeptColumn)->text(), QStringLiteral("1777"));
    for (int column : {UserIdColumn, TerDeptColumn, AdminColumn})
        QVERIFY(window.grid()->isColumnHidden(column));
    QCOMPARE(window.grid()->horizontalHeaderItem(TerritoryColumn)->text(),
             QStringLiteral("Территория"));
    QCOMPARE(window.grid()->horizontalHeaderItem(UserColumn)->text(),
             QStringLiteral("Пользователь"));
    QCOMPARE(window.grid()->horizontalHeaderItem(FlagColumn)->text(), QStringLiteral("Админ"));
    // Departments before branches in the drop-down too.
    QCOMPARE(Window::items(window.terr()), (QStringList{"БУХГАЛТЕРИЯ", "АРХИВ", "ФИЛИАЛ СЕВЕР"}));

    // Reactivation refills without repeats.
    window.form->reloadAll();
    QCOMPARE(Window::items(window.terr()).size(), 3);
    QCOMPARE(Window::items(window.user()), (QStringList{"ИВАНОВ", "ИВАНОВА", "ПЕТРОВ"}));
    QCOMPARE(window.grid()->rowCount(), 7);
}

void tst_PrivilegesWindow::deleteRemovesIdenticalRows_data()
{
    addBackendRows();
}

void tst_PrivilegesWindow::deleteRemovesIdenticalRows()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    // Person 12 is given branch 1001 twice, so two identical rows exist.
    writeOrganisation(reg, {"12|1001|0", "12|1001|0", "12|1002|0", "11|1001|0"});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    QCOMPARE(window.shown(), (QStringList{"БУХГАЛТЕРИЯ|ПЕТРОВ|", "ФИЛИАЛ СЕВЕР|ИВАНОВ|",
                                          "ФИЛИАЛ СЕВЕР|ПЕТРОВ|", "ФИЛИАЛ СЕВЕР|ПЕТРОВ|"}));

    // Row 3 is one of the two identical rows. Deleting it removes both from the register and the
    // grid, and leaves the other grants alone.
    window.grid()->selectRow(3);
    QTest::keyClick(window.grid(), Qt::Key_Delete);
    QCOMPARE(privileges(reg), (QStringList{"11|1001|0", "12|1002|0"}));
    QCOMPARE(window.shown(), (QStringList{"БУХГАЛТЕРИЯ|ПЕТРОВ|", "ФИЛИАЛ СЕВЕР|ИВАНОВ|"}));
    // No dialog is shown for the deletion.
    QVERIFY(window.context.scripted.shown.isEmpty());

    // Closing the window refreshes the main window's list once.
    QVERIFY(window.context.refreshes.isEmpty());
    window.form.reset();
    // Exactly one refresh is recorded, with an empty argument.
    QCOMPARE(window.context.refreshes, QStringList{QString()});
}

void tst_PrivilegesWindow::userListNarrowsToTyped_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    // "ИВАНОВ" begins "ИВАНОВА", so typing "ИВАН" offers both names, while typing the whole name
    // "ИВАНОВА" offers only that one.
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": beginning of two names"))
            << backend << "ИВАН" << QStringList{"ИВАНОВ", "ИВАНОВА"};
        QTest::newRow(qPrintable(backend + ": a whole name that begins another"))
            << backend << "ИВАНОВА" << QStringList{"ИВАНОВА"};
        QTest::newRow(qPrintable(backend + ": nothing typed"))
            << backend << QString() << QStringList{"ИВАНОВ", "ИВАНОВА", "ПЕТРОВ"};
        QTest::newRow(qPrintable(backend + ": no match")) << backend << "СИД" << QStringList();
    }
}

void tst_PrivilegesWindow::userListNarrowsToTyped()
{
    QFETCH(QString, backend);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeOrganisation(reg, {});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);

    window.user()->setEditText(typed);
    // Opening the list reads it anew; twice must not repeat names.
    window.user()->showPopup();
    window.user()->hidePopup();
    window.form->userListAboutToShow();
    QCOMPARE(Window::items(window.user()), offered);
    // The refill must keep the text the user typed.
    QCOMPARE(window.user()->currentText(), typed);
}

void tst_PrivilegesWindow::clickWhileNamesOffered_data()
{
    // Has no backend column and runs on SQLite only.
    QTest::addColumn<QString>("clicked");
    QTest::newRow("the + button") << "SavePrivString";
    QTest::newRow("the department box") << "terr";
}

void tst_PrivilegesWindow::clickWhileNamesOffered()
{
    QFETCH(QString, clicked);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    writeOrganisation(reg, {});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    // The completer popup and focus tracking need the window to be shown and active.
    window.form->show();
    QApplication::setActiveWindow(window.form.get());
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    window.terr()->setEditText(QStringLiteral("БУХГАЛТЕРИЯ"));

    // Typing a name offers the names that begin with it.
    window.form->userListAboutToShow();
    QLineEdit *name = window.user()->lineEdit();
    name->setFocus();
    typeKeys(name, QStringLiteral("ИВАНОВ"));
    QAbstractItemView *offered = window.user()->completer()->popup();
    QTRY_VERIFY(offered->isVisible());

    // The click goes to the window, as a real one does, so the open list sees it first.
    QWidget *target = clicked == QLatin1String("terr") ? window.terr()->lineEdit()
                                                       : window.child<QWidget>("SavePrivString");
    const QPoint at = target->rect().center();
    // Makes sure the click point is outside the popup, so the click cannot land on an offered
    // name.
    QVERIFY(!offered->geometry().contains(target->mapToGlobal(at)));
    QTest::mouseClick(window.form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(window.form.get(), at));
    QVERIFY(!offered->isVisible());
    if (clicked == QLatin1String("terr")) {
        // What is typed next goes into the box clicked.
        QCOMPARE(QApplication::focusWidget(), window.terr());
        typeKeys(QApplication::focusWidget(), QStringLiteral("Ф"));
        // Clicking away from the list leaves the typed name in place.
        QCOMPARE(window.user()->currentText(), QStringLiteral("ИВАНОВ"));
        QVERIFY2(window.terr()->currentText().contains(QStringLiteral("Ф")),
                 qPrintable(window.terr()->currentText()));
        // Clicking the department box stores nothing.
        QVERIFY(privileges(reg).isEmpty());
    } else {
        // One click on "+" stores the grant.
        QCOMPARE(privileges(reg), QStringList{QStringLiteral("11|1002|0")});
    }
    QVERIFY(window.context.scripted.shown.isEmpty());
}

// A server restart ends the window's session before "+": the person and the
// department stay, the message says the grant was not saved, and the next
// "+" connects again and saves it.
void tst_PrivilegesWindow::lostConnectionKeepsChoice()
{
    // Runs on PostgreSQL only, because it ends sessions with pg_terminate_backend.
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    writeOrganisation(reg, {});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    window.user()->setEditText(QStringLiteral("ПЕТРОВ"));
    window.terr()->setEditText(QStringLiteral("БУХГАЛТЕРИЯ"));
    // A separate session ends every other session on the current database, the window's included,
    // and excludes only itself by pid.
    reg.openSession()->executeNative(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));

    window.child<QPushButton>("SavePrivString")->click();
    // The lost connection is reported as a message, not as an error.
    QVERIFY(window.context.scripted.errors().isEmpty());
    const QStringList messages = window.context.scripted.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Права не сохранены: потеряна связь")),
             qPrintable(messages.first()));
    QCOMPARE(window.user()->currentText(), QStringLiteral("ПЕТРОВ"));
    QCOMPARE(window.terr()->currentText(), QStringLiteral("БУХГАЛТЕРИЯ"));
    QVERIFY(privileges(reg).isEmpty());

    // Clearing the record lets the next check catch any dialog the retry shows.
    window.context.scripted.shown.clear();
    window.child<QPushButton>("SavePrivString")->click();
    QVERIFY(window.context.scripted.shown.isEmpty());
    // The retry reconnects and stores person 12's grant to department 1002.
    QCOMPARE(privileges(reg), QStringList{QStringLiteral("12|1002|0")});
}

QTEST_MAIN(tst_PrivilegesWindow)
#include "tst_privilegeswindow.moc"
