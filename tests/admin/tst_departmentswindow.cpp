/*
 * Tests the departments window against each backend that testBackends lists. Each case seeds the
 * departments table through TestRegister, opens its own session and wraps the form in Window,
 * which finds controls by object name and drives them with clicks. The results are checked both in
 * the grid text and in the committed rows that departments() reads back. The test context's
 * scripted user interface answers questions from queued answers and records every message shown,
 * and its refreshes list counts the list reloads. The cases cover numbering new rows, changing a
 * row's kind, deleting, two users saving the same number, a lost connection and a row changed by
 * another user.
 */
#include "departmentswindow.h"
#include "findcontrol.h"
#include "testappcontext.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Every committed department as "id|name|kind", in number order.
QStringList departments(const TestRegister &reg)
{
    // A separate session is used, so anything the window has not committed stays out of the
    // result.
    const auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    query.setSql(QStringLiteral("select DEPT_ID, DEPT_NAME, FIL_FLAG from "
                                "ZEM_DEVELOPER.INVENT_DEPTS@PROD order by DEPT_ID"));
    query.open();
    QStringList rows;
    for (; !query.eof(); query.next()) {
        rows << QStringList{TOraQuery::displayText(query.fieldValue(0)),
                            TOraQuery::displayText(query.fieldValue(1)),
                            TOraQuery::displayText(query.fieldValue(2))}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

// Rows given as "id|name|kind", an empty kind meaning none.
void writeDepartments(const TestRegister &reg, const QStringList &rows)
{
    // Values are spliced into the SQL text as given; for example "1003|ЗАПАД|" splits into three
    // fields with an empty last one and is stored as (1003, 'ЗАПАД', NULL).
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, "
                                "DEPT_NAME, FIL_FLAG) values (%1, '%2', %3)")
                     .arg(f.at(0), f.at(1), f.at(2).isEmpty() ? QStringLiteral("NULL") : f.at(2)));
    }
}

// context is declared before form, so it exists when the form is built with it. show() is needed
// for the mouse clicks and item rectangles that doubleClick uses.
struct Window
{
    explicit Window(TOraSession &session)
        : context(session)
        , form(context, nullptr)
    {
        form.show();
    }
    template<typename T>
    T *child(const char *name)
    {
        return findControl<T>(&form, name);
    }
    // The grid holds the kind in column 0, the name in column 1 and the id in column 2.
    QTableWidget *grid() { return child<QTableWidget>("DBGridTD"); }
    // The rows as shown: kind and name.
    QStringList listed()
    {
        QStringList rows;
        for (int row = 0; row < grid()->rowCount(); ++row)
            rows << grid()->item(row, 0)->text() + QLatin1Char('|') + grid()->item(row, 1)->text();
        return rows;
    }
    // Returns -1 when no row has that name, which doubleClick takes as a click on empty space.
    int rowOf(const QString &name)
    {
        for (int row = 0; row < grid()->rowCount(); ++row) {
            if (grid()->item(row, 1)->text() == name)
                return row;
        }
        return -1;
    }
    // Without a row, the double click lands at (5, 5) in the viewport, which on an empty grid hits
    // no item.
    void doubleClick(int row)
    {
        QPoint at(5, 5);
        if (row >= 0) {
            grid()->selectRow(row);
            at = grid()->visualItemRect(grid()->item(row, 1)).center();
        }
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
    }
    QString number() { return child<QLabel>("TDIDAREA")->text(); }
    QLineEdit *name() { return child<QLineEdit>("TDNameEdArea"); }
    QCheckBox *branch() { return child<QCheckBox>("filflag"); }
    void click(const char *button) { child<QPushButton>(button)->click(); }
    // Deleting acts on the selected row, so the row is selected before the action is triggered.
    void remove(int row)
    {
        grid()->selectRow(row);
        child<QAction>("DelTDRec")->trigger();
    }

    TestAppContext context;
    DepartmentsWindow form;
};

// The kind texts the grid shows for a department (flag 0) and for a branch (flag 1).
const QString office = QStringLiteral("Отдел ТАРВИС");
const QString branchWord = QStringLiteral("Филиал");

} // namespace

class tst_DepartmentsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newDepartment_data();
    void newDepartment();
    void editExisting_data();
    void editExisting();
    void deletedWhileOpenIsStoredAgain_data();
    void deletedWhileOpenIsStoredAgain();
    void deletingADepartmentInUseAsks_data();
    void deletingADepartmentInUseAsks();
    void concurrentNewNumber_data();
    void concurrentNewNumber();
    void lostConnectionKeepsTypedName();
    void changedMeanwhile_data();
    void changedMeanwhile();
};

// The number offered is 1001 for an empty table, and otherwise the largest number plus one: 1012
// gives 1013, whatever order the rows were stored in.
void tst_DepartmentsWindow::newDepartment_data()
{
    addBackendColumn();
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("offered");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": empty table")) << backend << QStringList() << "1001";
        QTest::newRow(qPrintable(backend + ": largest plus one"))
            << backend << QStringList{"1012|СКЛАД|1", "1005|КАССА|0"} << "1013";
    }
}

void tst_DepartmentsWindow::newDepartment()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, existing);
    QFETCH(QString, offered);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, existing);
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    // A single refresh has run when the window opened.
    QCOMPARE(window.context.refreshes, QStringList{QString()});
    QVERIFY(!window.name()->isEnabled());

    // Closed edit area: saving does nothing.
    window.click("btSave");
    QCOMPARE(departments(reg).size(), existing.size());

    window.click("btNewTD");
    QCOMPARE(window.number(), offered);
    QVERIFY(window.name()->isEnabled());
    QVERIFY(window.name()->text().isEmpty());
    QVERIFY(!window.branch()->isChecked());
    // Offering a number writes nothing; the row appears only on save.
    QCOMPARE(departments(reg).size(), existing.size());

    window.name()->insert(QStringLiteral("отдел кадров"));
    window.click("btSave");
    // The name is stored in upper case, "отдел кадров" as "ОТДЕЛ КАДРОВ", with flag 0 because the
    // tick stayed clear.
    QVERIFY(departments(reg).contains(offered + QStringLiteral("|ОТДЕЛ КАДРОВ|0")));
    QCOMPARE(departments(reg).size(), existing.size() + 1);
    QVERIFY(window.number().isEmpty());
    QVERIFY(!window.name()->isEnabled());
    QVERIFY(window.listed().contains(office + QStringLiteral("|ОТДЕЛ КАДРОВ")));
    // A save adds a second refresh, and no transaction is left open.
    QCOMPARE(window.context.refreshes, (QStringList{QString(), QString()}));
    QVERIFY(!session->inTransaction());
    QVERIFY(window.context.scripted.shown.isEmpty());
}

void tst_DepartmentsWindow::editExisting_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("tickedOnOpen");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QStringList>("listedAfter");
    // Departments first, then branches, then rows without a kind.
    const QStringList before{office + "|БУХГАЛТЕРИЯ", office + "|ТЕХОТДЕЛ", branchWord + "|ВОСТОК",
                             "|ЗАПАД"};
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": department becomes a branch"))
            << backend << "БУХГАЛТЕРИЯ" << false << true
            << QStringList{office + "|ТЕХОТДЕЛ", branchWord + "|БУХГАЛТЕРИЯ",
                           branchWord + "|ВОСТОК", "|ЗАПАД"};
        QTest::newRow(qPrintable(backend + ": branch becomes a department"))
            << backend << "ВОСТОК" << true << false
            << QStringList{office + "|БУХГАЛТЕРИЯ", office + "|ВОСТОК", office + "|ТЕХОТДЕЛ",
                           "|ЗАПАД"};
        // A row without a kind, saved with the tick clear, is stored as a department with flag 0.
        QTest::newRow(qPrintable(backend + ": no kind is saved as a department"))
            << backend << "ЗАПАД" << false << false
            << QStringList{office + "|БУХГАЛТЕРИЯ", office + "|ЗАПАД", office + "|ТЕХОТДЕЛ",
                           branchWord + "|ВОСТОК"};
    }
}

void tst_DepartmentsWindow::editExisting()
{
    QFETCH(QString, backend);
    QFETCH(QString, opened);
    QFETCH(bool, tickedOnOpen);
    QFETCH(bool, tick);
    QFETCH(QStringList, listedAfter);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg,
                     {"1001|ТЕХОТДЕЛ|0", "1002|ВОСТОК|1", "1003|ЗАПАД|", "1004|БУХГАЛТЕРИЯ|0"});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    QCOMPARE(window.listed(), (QStringList{office + "|БУХГАЛТЕРИЯ", office + "|ТЕХОТДЕЛ",
                                           branchWord + "|ВОСТОК", "|ЗАПАД"}));

    const int row = window.rowOf(opened);
    // The number is read from the id column so that it can be checked against the edit area and
    // the stored row.
    const QString id = window.grid()->item(row, 2)->text();
    window.doubleClick(row);
    QCOMPARE(window.number(), id);
    QCOMPARE(window.name()->text(), opened);
    QCOMPARE(window.branch()->isChecked(), tickedOnOpen);

    window.branch()->setChecked(tick);
    window.click("btSave");
    QCOMPARE(window.listed(), listedAfter);
    QVERIFY(departments(reg).contains(id + '|' + opened + '|' + (tick ? '1' : '0')));
    QCOMPARE(departments(reg).size(), 4);
    // One refresh when the window opens and one after the save.
    QCOMPARE(window.context.refreshes.size(), 2);
}

void tst_DepartmentsWindow::deletedWhileOpenIsStoredAgain_data()
{
    addBackendRows();
}

void tst_DepartmentsWindow::deletedWhileOpenIsStoredAgain()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, {"1001|ТЕХОТДЕЛ|0", "1002|ВОСТОК|1"});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);

    // The row is opened for editing first and then deleted under it: the edit area keeps number
    // 1002 while the table and grid lose the row.
    window.doubleClick(window.rowOf(QStringLiteral("ВОСТОК")));
    window.remove(window.rowOf(QStringLiteral("ВОСТОК")));
    QCOMPARE(departments(reg), QStringList{"1001|ТЕХОТДЕЛ|0"});
    QCOMPARE(window.listed(), QStringList{office + "|ТЕХОТДЕЛ"});
    QCOMPARE(window.number(), QStringLiteral("1002"));
    QCOMPARE(window.context.refreshes.size(), 2);

    // Saving stores the open row again under its old number and kind, and refreshes the list a
    // third time.
    window.click("btSave");
    QCOMPARE(departments(reg), (QStringList{"1001|ТЕХОТДЕЛ|0", "1002|ВОСТОК|1"}));
    QCOMPARE(window.context.refreshes.size(), 3);

    // On an empty list a double click opens the name but gives no number.
    window.remove(0);
    window.remove(0);
    QCOMPARE(window.grid()->rowCount(), 0);
    window.doubleClick(-1);
    QVERIFY(window.name()->isEnabled());
    QVERIFY(window.number().isEmpty());
    window.click("btSave");
    QVERIFY(departments(reg).isEmpty());
}

// The number of workstations that point at the department, and the answer queued for the question.
void tst_DepartmentsWindow::deletingADepartmentInUseAsks_data()
{
    addBackendColumn();
    QTest::addColumn<int>("workstations");
    QTest::addColumn<bool>("answer");
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": unused, nothing asked")) << b << 0 << false;
        QTest::newRow(qPrintable(b + ": used by two, No keeps it")) << b << 2 << false;
        QTest::newRow(qPrintable(b + ": used by one, Yes deletes it")) << b << 1 << true;
    }
}

void tst_DepartmentsWindow::deletingADepartmentInUseAsks()
{
    QFETCH(QString, backend);
    QFETCH(int, workstations);
    QFETCH(bool, answer);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, {"1001|ТЕХОТДЕЛ|0", "1002|ВОСТОК|1"});
    // Each workstation gets ARMID 1 to n and points at department 1002.
    for (int arm = 1; arm <= workstations; ++arm)
        reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT) "
                                "values (%1, 1002)")
                     .arg(arm));
    // A workstation of another department does not count.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT) "
                            "values (99, 1001)"));
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    // An answer is queued only when a question is expected.
    if (workstations > 0)
        window.context.scripted.confirmAnswers.enqueue(answer);

    window.remove(window.rowOf(QStringLiteral("ВОСТОК")));
    const QStringList questions =
        window.context.scripted.texts(ScriptedUserInterface::Shown::Kind::Question);
    // A question comes only when the department is in use, and its text names the department and
    // the count as "АРМ: n.".
    QCOMPARE(questions.size(), workstations > 0 ? 1 : 0);
    if (workstations > 0) {
        QVERIFY2(questions.first().contains(QStringLiteral("ВОСТОК")) &&
                     questions.first().contains(QStringLiteral("АРМ: %1.").arg(workstations)),
                 qPrintable(questions.first()));
    }
    // The row goes when nobody uses it, or when the user answers Yes; the grid must agree with the
    // table.
    const bool deleted = workstations == 0 || answer;
    QCOMPARE(departments(reg).size(), deleted ? 1 : 2);
    QCOMPARE(window.rowOf(QStringLiteral("ВОСТОК")) >= 0, !deleted);
}

void tst_DepartmentsWindow::concurrentNewNumber_data()
{
    addBackendRows();
}

// Two users press "Новая запись" at once and are offered the same number; the
// later save must not overwrite the department the earlier one stored.
void tst_DepartmentsWindow::concurrentNewNumber()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, {"1001|ТЕХОТДЕЛ|0"});
    const auto firstSession = reg.openSession();
    firstSession->connectToDatabase();
    const auto secondSession = reg.openSession();
    secondSession->connectToDatabase();
    Window first(*firstSession);
    Window second(*secondSession);

    first.click("btNewTD");
    second.click("btNewTD");
    // Neither window has saved yet, so both offer the same number, largest plus one.
    QCOMPARE(first.number(), QStringLiteral("1002"));
    QCOMPARE(second.number(), QStringLiteral("1002"));

    first.name()->insert(QStringLiteral("север"));
    first.branch()->setChecked(true);
    first.click("btSave");
    second.name()->insert(QStringLiteral("ЮГ"));
    second.click("btSave");

    // The second save must not overwrite 1002; it stores its row under 1003, and neither user sees
    // a message.
    QCOMPARE(departments(reg), (QStringList{"1001|ТЕХОТДЕЛ|0", "1002|СЕВЕР|1", "1003|ЮГ|0"}));
    QCOMPARE(second.listed(),
             (QStringList{office + "|ТЕХОТДЕЛ", office + "|ЮГ", branchWord + "|СЕВЕР"}));
    QVERIFY(first.context.scripted.shown.isEmpty());
    QVERIFY(second.context.scripted.shown.isEmpty());
}

// A server restart ends the window's session before "Сохранить изменения":
// the typed name stays, the message says the save did not happen, and the
// next save connects again and stores it.
void tst_DepartmentsWindow::lostConnectionKeepsTypedName()
{
    // Only PostgreSQL runs this case, because the session is ended with pg_terminate_backend.
    TestRegister reg(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, {QStringLiteral("1|БУХГАЛТЕРИЯ|0")});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    window.click("btNewTD");
    window.name()->insert(QStringLiteral("склад"));
    const auto killer = reg.openSession();
    // Every other connection to the database is ended, including the window's; the killer's own is
    // spared.
    killer->executeNative(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));

    window.click("btSave");
    QVERIFY(window.context.scripted.errors().isEmpty());
    const QStringList messages = window.context.scripted.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(
        messages.first().startsWith(QStringLiteral("Подразделение не сохранено: потеряна связь")),
        qPrintable(messages.first()));
    // The typed name stays in the edit area, already in upper case, and nothing is written.
    QCOMPARE(window.name()->text(), QStringLiteral("СКЛАД"));
    QCOMPARE(departments(reg).size(), 1);

    window.context.scripted.shown.clear();
    window.click("btSave");
    QVERIFY(window.context.scripted.shown.isEmpty());
    // The new row gets number 2, the largest stored number plus one.
    QCOMPARE(departments(reg),
             (QStringList{QStringLiteral("1|БУХГАЛТЕРИЯ|0"), QStringLiteral("2|СКЛАД|0")}));
}

void tst_DepartmentsWindow::changedMeanwhile_data()
{
    addBackendColumn();
    // Choice 0 saves the typed name over the stored one, 1 takes the other user's name, and 2 goes
    // back to editing without writing anything.
    QTest::addColumn<int>("choice"); // the button pressed
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("shown"); // in the edit area afterwards; "" when it closed
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": save mine over theirs"))
            << b << 0 << QStringList{"1001|КАССА|0"} << "";
        QTest::newRow(qPrintable(b + ": take theirs"))
            << b << 1 << QStringList{"1001|ФИНАНСЫ|0"} << "ФИНАНСЫ";
        QTest::newRow(qPrintable(b + ": back to editing"))
            << b << 2 << QStringList{"1001|ФИНАНСЫ|0"} << "КАССА";
    }
}

// Another user renames the department while it is open here: the save shows
// both names and does as the user chooses.
void tst_DepartmentsWindow::changedMeanwhile()
{
    QFETCH(QString, backend);
    QFETCH(int, choice);
    QFETCH(QStringList, stored);
    QFETCH(QString, shown);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeDepartments(reg, {QStringLiteral("1001|БУХГАЛТЕРИЯ|0")});
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    window.doubleClick(window.rowOf(QStringLiteral("БУХГАЛТЕРИЯ")));
    window.name()->clear();
    window.name()->insert(QStringLiteral("касса"));
    // The rename runs through the register's own connection, outside the window's session, as
    // another user would.
    reg.exec(QStringLiteral("update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME='ФИНАНСЫ' "
                            "where DEPT_ID=1001"));

    window.context.scripted.choiceAnswers.enqueue(choice);
    window.click("btSave");
    const QStringList asked =
        window.context.scripted.texts(ScriptedUserInterface::Shown::Kind::Question);
    // Exactly one question is asked, showing the name as it was opened, as it is now in the table,
    // and as it was typed.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral(
                 "Наименование: было \"БУХГАЛТЕРИЯ\", теперь \"ФИНАНСЫ\", у вас \"КАССА\"")),
             qPrintable(asked.first()));
    QCOMPARE(departments(reg), stored);
    QCOMPARE(window.name()->text(), shown);
    // Nothing is held while the user thinks.
    QVERIFY(!session->inTransaction());
}

QTEST_MAIN(tst_DepartmentsWindow)
#include "tst_departmentswindow.moc"
