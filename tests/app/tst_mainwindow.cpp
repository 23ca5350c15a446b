/*
 * Starts MainWindow on real registers of each backend, with logins supplied by scripted runners.
 * The tests check the window's state, the statement in its main query, the rows its list model
 * holds and what it told the user through a ScriptedUserInterface. Most tests build on
 * MainWindowFixture: Started logs a named user in and fills the list, while helpers such as
 * listedIds, rowOf, grant and count read the list or the register. Separate sessions on the same
 * register rename tables or change rows behind the window's back, to force failures or to show
 * what a refresh reads. Hooks such as setLoginRunner, setArmEditorOpener and setWindowOpener
 * replace dialogs, so the tests observe calls instead of windows.
 */
#include "armfixture.h"
#include "armgrid.h"
#include "armlistmodel.h"
#include "dberror.h"
#include "filterheader.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "registerrows.h"
#include "scripteduserinterface.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"
#include "typing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace MainWindowFixture;

// The main window on real registers: the start-up and its failures, the
// user's scope, the list's filter row, markers and keys, and the deletion.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupFailures_data();
    void startupFailures();
    void loginCancelled_data();
    void loginCancelled();
    void scopes_data();
    void scopes();
    void filterRowAndMarkers_data() { addBackendRows(); }
    void filterRowAndMarkers();
    void filterRowIsTheAppliedFilter_data();
    void filterRowIsTheAppliedFilter();
    void refreshFailureKeepsList_data() { addBackendRows(); }
    void refreshFailureKeepsList();
    void editorOpened_data();
    void editorOpened();
    void keys();
    void search();
    void restReadWhileIdle_data() { addBackendRows(); }
    void restReadWhileIdle();
    void refreshShowsTheCommittedRegister_data() { addBackendRows(); }
    void refreshShowsTheCommittedRegister();
    void keysReachTheWholeList();
    void privilegesChangedWhileRunning_data() { addBackendRows(); }
    void privilegesChangedWhileRunning();
    void deletionFromEmptyList();
    void deletion_data();
    void deletion();
};

void tst_MainWindow::startupFailures_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("serverAnswers");
    QTest::addColumn<QString>("damage"); // SQLite: what is wrong with the folder
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cause"); // what the second line must name
    const QString noServer = QStringLiteral("ОШИБКА №1. В настоящий момент связь с ZIVEDE_TEST "
                                            "отсутствует");
    const QString noRegister =
        QStringLiteral("ОШИБКА №2. ZIVEDE_TEST доступен, связи c PRODTEST нет");
    // Each backend gets one row where nothing answers and one where the server answers but holds
    // no register. SQLite also gets an empty folder and a damaged register file.
    for (const QString &b : testBackends()) {
        const bool sqlite = b == QLatin1String("sqlite");
        // For PostgreSQL the cause to find is the address tried, port 1 on the local host.
        QTest::newRow(qPrintable(b + QLatin1String(": no server answers")))
            << b << false << QString() << noServer
            << (sqlite ? QStringLiteral("не найдена") : QStringLiteral("127.0.0.1:1"));
        QTest::newRow(qPrintable(b + QLatin1String(": the register is missing")))
            << b << true << QStringLiteral("no register.db") << noRegister
            << (sqlite ? QStringLiteral("register.db") : QString());
    }
    // A folder that exists but holds no register file still gives the first message, as when
    // nothing answers.
    QTest::newRow("sqlite: a folder without a register")
        << QStringLiteral("sqlite") << false << QStringLiteral("empty") << noServer
        << QStringLiteral("нет реестра");
    QTest::newRow("sqlite: the register file is damaged")
        << QStringLiteral("sqlite") << true << QStringLiteral("text register.db") << noRegister
        << QStringLiteral("register.db\" не является файлом реестра");
}

void tst_MainWindow::startupFailures()
{
    QFETCH(QString, backend);
    QFETCH(bool, serverAnswers);
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(QString, cause);

    // reg is made only for SQLite rows that need a real register to spoil. Otherwise SQLite rows
    // look in the missing "none" subfolder of the temporary folder.
    std::unique_ptr<TestRegister> reg;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString databaseUrl;
    ConnectionSettings settings;
    QString registerFolder = folder.filePath(QStringLiteral("none"));
    if (backend == QLatin1String("sqlite")) {
        // The temporary folder itself exists and is empty.
        if (damage == QLatin1String("empty")) {
            registerFolder = folder.path();
        } else if (serverAnswers) {
            reg = std::make_unique<TestRegister>(backend);
            REQUIRE_REGISTER(*reg);
            registerFolder = reg->settings().sqliteFolder();
            QFile registerFile(QDir(registerFolder).filePath(QStringLiteral("register.db")));
            if (damage == QLatin1String("no register.db"))
                QVERIFY(registerFile.remove());
            else
                QVERIFY(registerFile.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        registerFile.write("ARMID;ROOM\n") > 0);
        }
        settings.url = QStringLiteral("sqlite:") + registerFolder;
    } else if (serverAnswers) {
        if (!postgresConfigured())
            QSKIP(postgresNotConfigured);
        QString error;
        // A freshly created database has no register tables, so the server answers but the
        // register is missing.
        databaseUrl = TestRegister::createDatabase(QStringLiteral("C.UTF-8"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        settings.url = databaseUrl;
    } else {
        // Port 1 on the local host, where the connection attempt gets no server.
        settings.url = QStringLiteral("postgresql://postgres@127.0.0.1:1/none");
    }
    // The guard drops the created database however the function returns, including the early
    // return of a failed QVERIFY.
    const auto cleanup = qScopeGuard([&] {
        if (!databaseUrl.isEmpty())
            TestRegister::dropDatabase(databaseUrl);
    });

    // Snapshot of the folder's files, to prove start-up creates none there. Opening a missing file
    // would make SQLite create an empty database.
    const QStringList filesBefore = QDir(registerFolder).entryList(QDir::Files);
    ScriptedUserInterface ui;
    int loginShown = 0;
    {
        MainWindow form(named(settings), adminId, ui);
        // The runner counts login dialogs; start-up must fail before any is shown.
        form.setLoginRunner(typing(QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"), &loginShown));
        QSignalSpy ended(&form, &MainWindow::endApplication);
        QVERIFY(!form.startUp());
        QCOMPARE(ended.size(), 1);
        // The single endApplication emission carries 1 as its argument.
        QCOMPARE(ended.first().first().toInt(), 1);
        QVERIFY(form.applicationEnded());
        QVERIFY(!form.session().isConnected());
        // A server that answers leaves the disconnected status. One that never answers leaves the
        // status of the connection attempt.
        QCOMPARE(form.statusText(), serverAnswers ? QStringLiteral("Нет связи с Oracle")
                                                  : QStringLiteral("Попытка подключения к базе "
                                                                   "данных..."));
        QVERIFY(form.grid()->isHidden());
    }
    // The message of the start-up, and its cause on a second line.
    // (A server's own text may run over several lines.)
    QCOMPARE(ui.messages().size(), 1);
    const QString shown = ui.messages().first();
    QCOMPARE(shown.section(QLatin1Char('\n'), 0, 0), message);
    // Then, in Russian, what is wrong and what to do; the driver's text last.
    QCOMPARE(shown.section(QLatin1Char('\n'), 1, 1), message.contains(QStringLiteral("№1"))
                                                         ? MainWindow::noConnectionExplanation
                                                         : MainWindow::noRegisterExplanation);
    // Everything after the technical-details heading must be non-blank and must name the cause
    // given in the data.
    const QString reason = shown.section(QStringLiteral("Технические подробности:"), 1);
    QVERIFY2(!reason.trimmed().isEmpty() && reason.contains(cause), qPrintable(shown));
    QCOMPARE(ui.shown.first().icon, UserInterface::Icon::Critical);
    QCOMPARE(ui.shown.first().title, QStringLiteral("Ошибка"));
    QCOMPARE(loginShown, 0);
    // Nothing was made in the folder the register should have been in.
    QCOMPARE(QDir(registerFolder).entryList(QDir::Files), filesBefore);
}

void tst_MainWindow::loginCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("Отмена") << QStringLiteral("button");
}

void tst_MainWindow::loginCancelled()
{
    QFETCH(QString, how);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);

    ScriptedUserInterface ui;
    MainWindow form(named(reg.settings()), adminId, ui);
    // The runner presses Esc or the Canc button and returns the dialog's result, as a modal exec
    // would.
    form.setLoginRunner([&](LoginDialog &dialog) {
        dialog.show();
        if (how == QLatin1String("esc"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.findChild<QPushButton *>(QStringLiteral("Canc"))->click();
        return dialog.result();
    });
    QSignalSpy ended(&form, &MainWindow::endApplication);
    QVERIFY(!form.startUp());
    QCOMPARE(ended.size(), 1);
    QVERIFY(!form.session().isConnected());
    QCOMPARE(form.statusText(), QStringLiteral("Нет связи с Oracle"));
    // The list was never asked for.
    QCOMPARE(form.mainQuery().sql(), MainWindow::linkCheckSql);
    QVERIFY(form.baseListSql().isEmpty());
    QCOMPARE(form.listModel()->rowCount(), 0);
    QVERIFY(form.grid()->isHidden());
    // Cancelling is the user's choice, so no message is shown.
    QVERIFY(ui.shown.isEmpty());
}

void tst_MainWindow::scopes_data()
{
    addBackendColumn();
    QTest::addColumn<QList<QList<int>>>("privileges"); // rows of (TERDEPT, ADMIN)
    QTest::addColumn<bool>("importUser");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QList<int>>("listed"); // in the first filling's order
    // Every fixture workstation in the default TERNAM, FIO order. 40, which has no room, is
    // included because no filter has been applied yet.
    const QList<int> everything{30, 112, 12, 7, 40, 21, 120};
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text)));
        };
        row("full access, import user") << b << QList<QList<int>>{{0, 1}} << true << true
                                        << QStringLiteral(" >=0") << everything;
        row("full access") << b << QList<QList<int>>{{0, 1}} << false << true
                           << QStringLiteral(" >=0") << everything;
        // A full-access row among department rows still gives full access and the " >=0" scope.
        row("full access and a department") << b << QList<QList<int>>{{2, 0}, {0, 1}} << false
                                            << true << QStringLiteral(" >=0") << everything;
        row("no privileges, import user")
            << b << QList<QList<int>>{} << true << false << QStringLiteral(" <0") << QList<int>{};
        // The IN list keeps the departments in the order the rows were granted.
        row("two departments") << b << QList<QList<int>>{{3, 0}, {1, 0}} << false << false
                               << QStringLiteral(" IN (3, 1)") << QList<int>{12, 7, 40, 21, 120};
        // A department granted twice appears twice in the IN list.
        row("a department granted twice")
            << b << QList<QList<int>>{{2, 0}, {2, 0}} << false << false
            << QStringLiteral(" IN (2, 2)") << QList<int>{30, 112};
        row("two full-access rows") << b << QList<QList<int>>{{0, 1}, {0, 1}} << true << false
                                    << QStringLiteral(" IN (0, 0)") << QList<int>{};
    }
}

void tst_MainWindow::scopes()
{
    QFETCH(QString, backend);
    QFETCH(QList<QList<int>>, privileges);
    QFETCH(bool, importUser);
    QFETCH(bool, admin);
    QFETCH(QString, scope);
    QFETCH(QList<int>, listed);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    for (const QList<int> &privilege : privileges)
        grant(reg, userId, privilege[0], privilege[1]);

    // The fourth argument is the import user. Each row logs petrov in and makes him the import
    // user or not.
    Started s(reg, QStringLiteral("petrov"), QStringLiteral("PW"), importUser ? userId : adminId);
    QVERIFY(s.listing);
    QVERIFY(s.ui.shown.isEmpty());
    // Exactly one login dialog was run.
    QCOMPARE(s.loginShown, 1);
    MainWindow &form = *s.form;
    QCOMPARE(form.currentUserId(), userId);
    QCOMPARE(form.isAdmin(), admin);
    QCOMPARE(form.scopeClause(), scope);
    auto *adminTools = form.findChild<QMenu *>(QStringLiteral("AdminTools"));
    QCOMPARE(adminTools->menuAction()->isVisible(), admin);
    auto *xlsImport = form.findChild<QAction *>(QStringLiteral("XlsImport"));
    // The import item counts as visible only when its menu is also visible, so it needs both an
    // admin and the import user.
    QCOMPARE(adminTools->menuAction()->isVisible() && xlsImport->isVisible(), admin && importUser);
    QCOMPARE(form.baseListSql(), MainWindow::baseListSqlText);
    // The statement ends with the scope placed after TERDEPT, followed by the default order by
    // department and name.
    QVERIFY(form.mainQuery().sql().endsWith(QStringLiteral(" WHERE TERDEPT") + scope +
                                            QStringLiteral(" ORDER BY TERNAM, FIO")));
    QCOMPARE(listedIds(form), listed);
    QVERIFY(!form.grid()->isHidden());
    QCOMPARE(form.statusText(), QStringLiteral("Выполнено подключение к БД PRODTEST через "
                                               "ZIVEDE_TEST"));
    QVERIFY(form.iniStorage().iniFileName().endsWith(QLatin1String("/zivede.ini")));
    // Closing the window ends the session and puts back the disconnected status.
    form.close();
    QVERIFY(!form.session().isConnected());
    QCOMPARE(form.statusText(), QStringLiteral("Нет связи с Oracle"));
}

void tst_MainWindow::filterRowAndMarkers()
{
    QFETCH(QString, backend);
    AdminList list(backend);
    REQUIRE_REGISTER(list.reg);
    QVERIFY2(list.ready(), qPrintable(list.reg.error()));
    Started &s = *list.started;
    MainWindow &form = *s.form;
    FilterHeader *header = form.grid()->filterHeader();

    // Typing alone does not apply a filter.
    QLineEdit *numberCell = header->filterCell(ArmListState::ArmIdColumn);
    QTest::keyClicks(numberCell, QStringLiteral("12"));
    QCOMPARE(sorted(listedIds(form)), (QList<int>{7, 12, 21, 30, 40, 112, 120})); // not applied yet
    QTest::keyClick(numberCell, Qt::Key_Return);
    QCOMPARE(sorted(listedIds(form)), (QList<int>{12, 112, 120}));
    // Esc in a filter cell leaves the cell; it does not close the window.
    QTest::keyClick(numberCell, Qt::Key_Escape);
    QVERIFY(form.session().isConnected());

    // Department up (two clicks), then number down.
    header->sectionClicked(ArmListState::DeptColumn);
    header->sectionClicked(ArmListState::DeptColumn);
    header->sectionClicked(ArmListState::ArmIdColumn);
    QVERIFY2(form.mainQuery().sql().endsWith(QLatin1String(" ORDER BY TERNAM DESC , ARMID ")),
             qPrintable(form.mainQuery().sql()));
    // With the number filter still applied, the markers order the three matches by department
    // descending, then by number.
    QCOMPARE(listedIds(form), (QList<int>{120, 12, 112}));
    const auto title = [&form](int column) {
        return form.listModel()->headerData(column, Qt::Horizontal).toString();
    };
    // Each marked title shows an arrow and its place in the order. The row names call TERNAM DESC
    // "up", and its title shows ▲.
    QCOMPARE(title(ArmListState::DeptColumn), QStringLiteral("Филиал или отдел ТАРВИС▲1"));
    QCOMPARE(title(ArmListState::ArmIdColumn), QStringLiteral("№ АРМ▼2"));
    QCOMPARE(title(ArmListState::RoomColumn), QStringLiteral("Кабинет"));

    // Resetting the filters keeps the sort markers. After the re-read the rows still follow TERNAM
    // DESC, ARMID.
    form.findChild<QAction *>(QStringLiteral("ResetFilters"))->trigger();
    QVERIFY(numberCell->text().isEmpty());
    // The workstation without a room is gone: empty filters are "%%".
    QCOMPARE(listedIds(form), (QList<int>{21, 120, 7, 12, 30, 112}));

    // Resetting the sorts removes the default department-and-name order too, leaving no ORDER BY
    // at all. So the ids are sorted before they are compared.
    form.findChild<QAction *>(QStringLiteral("ResetSorts"))->trigger();
    QVERIFY(!form.mainQuery().sql().contains(QLatin1String("ORDER BY")));
    QCOMPARE(title(ArmListState::DeptColumn), QStringLiteral("Филиал или отдел ТАРВИС"));
    QCOMPARE(sorted(listedIds(form)), (QList<int>{7, 12, 21, 30, 112, 120}));
    QVERIFY(s.ui.shown.isEmpty());
}

void tst_MainWindow::filterRowIsTheAppliedFilter_data()
{
    // Steps, separated by ";": "type C TEXT" replaces the text of filter cell
    // C, "append C TEXT" types at its end, "clear C" is Ctrl+A and Backspace,
    // "enter C" and "esc C" press the key in the cell, "sort C" clicks the
    // title, "refresh" is a refresh asked for by another window, "reset" the
    // menu's "Сбросить фильтры". The cells are shown separated by "|".
    addBackendColumn();
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QList<int>>("listed");
    const QList<int> all = {7, 12, 21, 30, 40, 112, 120};
    // Empty filters are "%%": the workstation without a room is gone.
    const QList<int> unfiltered = {7, 12, 21, 30, 112, 120};
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text))) << b;
        };
        // A title click applies whatever has been typed, not only Enter does.
        row("typed, then a title clicked") << QStringLiteral("type 1 бух;sort 0")
                                           << QStringLiteral("|бух||") << QList<int>{30, 112};
        // Erasing an applied text and then clicking a title applies the empty filter, which drops
        // 40.
        row("applied, erased, then a title clicked")
            << QStringLiteral("type 1 север;enter 1;clear 1;sort 2") << QStringLiteral("|||")
            << unfiltered;
        // Esc puts back the last applied text and discards what was typed after it.
        row("typed beyond the applied text, then Esc")
            << QStringLiteral("type 0 12;enter 0;append 0 X;esc 0") << QStringLiteral("12|||")
            << QList<int>{12, 112, 120};
        // With nothing applied, Esc empties the cell and the first filling stays, 40 included.
        row("typed with nothing applied, then Esc")
            << QStringLiteral("type 0 12;esc 0") << QStringLiteral("|||") << all;
        row("applied by a title click, typed beyond, then Esc")
            << QStringLiteral("type 1 бух;sort 0;append 1 X;esc 1") << QStringLiteral("|бух||")
            << QList<int>{30, 112};
        // A refresh requested by another window applies the typed room text too.
        row("typed, then refreshed by another window")
            << QStringLiteral("type 3 1;refresh") << QStringLiteral("|||1")
            << QList<int>{12, 21, 30, 112, 120};
        // Enter in one cell applies the texts of every cell, including the name typed in another
        // cell.
        row("two cells typed, Enter in one") << QStringLiteral("type 2 иван;type 1 отдел;enter 1")
                                             << QStringLiteral("|отдел|иван|") << QList<int>{7, 12};
        row("applied, then filters reset")
            << QStringLiteral("type 1 бух;enter 1;reset") << QStringLiteral("|||") << unfiltered;
    }
}

void tst_MainWindow::filterRowIsTheAppliedFilter()
{
    QFETCH(QString, backend);
    QFETCH(QString, steps);
    QFETCH(QString, cells);
    QFETCH(QList<int>, listed);
    AdminList list(backend);
    REQUIRE_REGISTER(list.reg);
    QVERIFY2(list.ready(), qPrintable(list.reg.error()));
    Started &s = *list.started;
    MainWindow &form = *s.form;
    FilterHeader *header = form.grid()->filterHeader();
    form.show();

    // Words are split on single spaces, so a text to type can never contain a space.
    for (const QString &step : steps.split(QLatin1Char(';'))) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &action = words.first();
        // Refresh and reset have no column word, so they get no cell.
        QLineEdit *cell = words.size() > 1 ? header->filterCell(words.at(1).toInt()) : nullptr;
        // Typing steps skip the check at the end of the loop, because the row may differ from the
        // applied filter until something applies it.
        if (action == QLatin1String("type")) {
            typeInto(cell, words.at(2));
            continue;
        }
        if (action == QLatin1String("append")) {
            cell->end(false);
            QTest::keyClicks(cell, words.at(2));
            continue;
        }
        if (action == QLatin1String("clear")) {
            QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(cell, Qt::Key_Backspace);
            continue;
        }
        if (action == QLatin1String("enter"))
            QTest::keyClick(cell, Qt::Key_Return);
        else if (action == QLatin1String("esc"))
            QTest::keyClick(cell, Qt::Key_Escape);
        else if (action == QLatin1String("sort"))
            header->sectionClicked(words.at(1).toInt());
        else if (action == QLatin1String("refresh"))
            form.refreshArmList();
        else if (action == QLatin1String("reset"))
            form.findChild<QAction *>(QStringLiteral("ResetFilters"))->trigger();
        else
            QFAIL(qPrintable(step));
        // After anything but typing, the row shows what the list is filtered by.
        for (int column = 0; column < ArmListState::ColumnCount; ++column)
            QCOMPARE(header->filterText(column), form.listState().filterText(column));
    }
    // cells has one entry per column; an empty entry means an empty cell.
    for (int column = 0; column < ArmListState::ColumnCount; ++column)
        QCOMPARE(header->filterText(column), cells.split(QLatin1Char('|')).at(column));
    QCOMPARE(sorted(listedIds(form)), listed);
    QVERIFY(form.session().isConnected());
    QVERIFY(s.ui.shown.isEmpty());
}

void tst_MainWindow::refreshFailureKeepsList()
{
    QFETCH(QString, backend);
    AdminList list(backend);
    REQUIRE_REGISTER(list.reg);
    QVERIFY2(list.ready(), qPrintable(list.reg.error()));
    const TestRegister &reg = list.reg;
    Started &s = *list.started;
    MainWindow &form = *s.form;
    const QList<int> shown = listedIds(form);
    const QString shownSql = form.mainQuery().sql();

    // Renames a table through a second session. On PostgreSQL the rename needs a lock the window's
    // session may still hold through its open statement. lock_timeout makes the rename fail after
    // five seconds instead of waiting forever.
    const auto renameDepartments = [&reg](const char *from, const char *to) {
        const auto other = reg.openSession();
        if (reg.backend() == QLatin1String("postgresql"))
            other->executeNative(QStringLiteral("SET lock_timeout = '5s'"));
        other->executeNative(QStringLiteral("ALTER TABLE ZEM_DEVELOPER.%1 RENAME TO %2")
                                 .arg(QLatin1String(from), QLatin1String(to)));
    };
    QLineEdit *numberCell = form.grid()->filterHeader()->filterCell(ArmListState::ArmIdColumn);
    QTest::keyClicks(numberCell, QStringLiteral("12"));
    // With the departments table renamed away, the refresh that Enter starts fails on the server.
    renameDepartments("INVENT_DEPTS", "INVENT_DEPTS_AWAY");
    QTest::keyClick(numberCell, Qt::Key_Return);
    renameDepartments("INVENT_DEPTS_AWAY", "INVENT_DEPTS");
    // Exactly one error is reported, and the main query keeps its old statement. The list keeps
    // the rows it had before.
    QCOMPARE(s.ui.errors().size(), 1);
    QCOMPARE(form.mainQuery().sql(), shownSql);
    QCOMPARE(listedIds(form), shown);

    // With the table back, pressing Enter again on the same unchanged text applies the filter
    // without a new error.
    QTest::keyClick(numberCell, Qt::Key_Return);
    QCOMPARE(s.ui.errors().size(), 1);
    QCOMPARE(sorted(listedIds(form)), (QList<int>{12, 112, 120}));
}

void tst_MainWindow::editorOpened_data()
{
    // Opening an existing workstation passes its number with edit mode on. A new one passes 0 with
    // edit mode off.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<int>("armId");
    QTest::addColumn<bool>("editMode");
    QTest::newRow("double-click") << QStringLiteral("dblclick") << false << 112 << true;
    QTest::newRow("Space") << QStringLiteral("space") << false << 112 << true;
    QTest::newRow("Новый АРМ...") << QStringLiteral("AddARM") << false << 0 << false;
    // Space with nothing in the list opens a new workstation instead of an existing one.
    QTest::newRow("Space on an empty list") << QStringLiteral("space") << true << 0 << false;
}

void tst_MainWindow::editorOpened()
{
    QFETCH(QString, trigger);
    QFETCH(bool, emptyList);
    QFETCH(int, armId);
    QFETCH(bool, editMode);
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    // Department 2 holds workstations 30 and 112. Without that grant petrov sees an empty list.
    if (!emptyList)
        grant(reg, userId, 2, 0);
    Started s(reg, QStringLiteral("PETROV"), QStringLiteral("PW"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    QList<QPair<int, bool>> opened;
    // The opener records each call instead of opening an editor, so exactly one call is expected.
    form.setArmEditorOpener([&opened](MainWindow &, int id, bool edit) {
        opened.append({id, edit});
    });
    ArmGrid *grid = form.grid();
    if (!emptyList)
        grid->selectRow(rowOf(form, 112));
    if (trigger == QLatin1String("dblclick")) {
        // Double-clicks the centre of the current cell, in viewport coordinates.
        const QRect cell = grid->visualRect(grid->currentIndex());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (trigger == QLatin1String("space")) {
        QTest::keyClick(grid, Qt::Key_Space);
    } else {
        form.findChild<QAction *>(trigger)->trigger();
    }
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first, armId);
    QCOMPARE(opened.first().second, editMode);
}

void tst_MainWindow::keys()
{
    AdminList list(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(list.reg);
    QVERIFY2(list.ready(), qPrintable(list.reg.error()));
    Started &s = *list.started;
    MainWindow &form = *s.form;
    form.show();
    // The place before maximizing, so the check below can prove F11 brings the window back there.
    const QPoint place = form.pos();
    QTest::keyClick(form.grid(), Qt::Key_F11);
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QTest::keyClick(form.grid(), Qt::Key_F11);
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    // Restored to its fixed size: 792 by 544, plus the height the menu bar adds.
    QCOMPARE(form.size(), QSize(792, 544 + form.menuBar()->height()));
    QCOMPARE(form.pos(), place); // back where it was, centred

    // F10 opens the menu: its first item highlighted, the arrows move on,
    // Enter runs the item.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.grid()->setFocus();
    QTest::keyClick(form.grid(), Qt::Key_F10);
    QMenuBar *bar = form.menuBar();
    QVERIFY(bar->activeAction());
    QCOMPARE(bar->activeAction()->objectName(), QStringLiteral("AddARM"));
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->activeAction()->objectName(), QStringLiteral("ResetFilters"));
    // The text is set without Enter. Only Return on the reset item, two lines down, can clear it.
    form.grid()
        ->filterHeader()
        ->filterCell(ArmListState::ArmIdColumn)
        ->setText(QStringLiteral("12"));
    QTest::keyClick(bar, Qt::Key_Return);
    QVERIFY(form.grid()->filterHeader()->filterText(ArmListState::ArmIdColumn).isEmpty());
    // Esc in the grid, unlike Esc in a filter cell, closes the window and ends its session.
    QTest::keyClick(form.grid(), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.session().isConnected());
    QCOMPARE(form.statusText(), QStringLiteral("Нет связи с Oracle"));
}

void tst_MainWindow::search()
{
    AdminList list(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(list.reg);
    QVERIFY2(list.ready(), qPrintable(list.reg.error()));
    Started &s = *list.started;
    MainWindow &form = *s.form;
    ArmGrid *grid = form.grid();
    // Ctrl+F asks for the text to find, and the scripted interface takes its answer from this
    // queue.
    s.ui.inputAnswers.enqueue(QStringLiteral("сидор"));
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(form.listModel()->armId(grid->selectedRow()).toInt(), 120);
    s.ui.inputAnswers.enqueue(QStringLiteral("нет такого"));
    // An unknown text leaves the selection where it was and reports exactly one message, which
    // quotes the text.
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(form.listModel()->armId(grid->selectedRow()).toInt(), 120);
    QCOMPARE(s.ui.messages().size(), 1);
    QVERIFY2(s.ui.messages().first().contains(QStringLiteral("нет такого")),
             qPrintable(s.ui.messages().join(QLatin1Char('|'))));
}

void tst_MainWindow::restReadWhileIdle()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    const int total = 1500;
    addWorkstations(reg, 1000, total);
    Started s(reg, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    form.show();
    ArmListModel *model = form.listModel();
    // all counts the fixture's workstations plus the ones added.
    const int all = total + int(ArmFixture::arms().size());
    // The first rows come at once; the rest while the program is idle.
    QVERIFY2(model->rowCount() < all / 2, qPrintable(QString::number(model->rowCount())));
    QVERIFY(form.mainQuery().fetchedCount() < all / 2);
    // Reading ahead is under way right after start. QTRY keeps the event loop running until it
    // ends.
    QVERIFY(model->isReadingAhead());
    QTRY_VERIFY(!model->isReadingAhead());
    QCOMPARE(model->rowCount(), all);
    // After the read-ahead the model has nothing left to fetch.
    QVERIFY(!model->canFetchMore({}));

    // The scrollbar reaches the last row.
    ArmGrid *grid = form.grid();
    QScrollBar *bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Processing events lets the view lay out the scrolled rows before the last row's rectangle is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(model->index(all - 1, 0))));

    // Idle with the whole list, the program holds nothing on the register.
    QVERIFY(holdsNothing(reg, form));
    QVERIFY(s.ui.shown.isEmpty());
}

void tst_MainWindow::refreshShowsTheCommittedRegister()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    addWorkstations(reg, 1000, 1500);
    Started s(reg, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    // Sorted by number; the refreshes below come before the list is read
    // whole, with its statement still partly read.
    form.grid()->filterHeader()->sectionClicked(ArmListState::ArmIdColumn);
    // canFetchMore being true shows the statement is only partly read. So the refresh has to
    // replace a cursor that is part-way through.
    QVERIFY(form.listModel()->canFetchMore({}));
    const int shown = form.listModel()->rowCount();
    QVERIFY(shown < 1500);

    // Another program inserts a workstation that sorts before every row
    // shown, deletes one shown and one not yet read, and renames a user.
    reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, "
                            "OWNNAM, OWNFAT, ROOM) VALUES (1, 2, 'НОВИКОВ', 'Н', 'Н', '5')"));
    reg.exec(QStringLiteral("DELETE FROM ZEM_DEVELOPER.INVENT_ARMS@PROD WHERE ARMID IN (1005, "
                            "2400)"));
    reg.exec(QStringLiteral("UPDATE ZEM_DEVELOPER.INVENT_ARMS@PROD SET OWNFAM = 'ПЕТРОВА' WHERE "
                            "ARMID = 1006"));

    // Enter in the filter row refreshes the list.
    QLineEdit *numberCell = form.grid()->filterHeader()->filterCell(ArmListState::ArmIdColumn);
    QTest::keyClick(numberCell, Qt::Key_Return);
    const QList<QStringList> expected = freshRows(reg, form);
    // The new workstation, number 1, now comes first in number order.
    QCOMPARE(expected.first().first(), QStringLiteral("1"));
    // The shown rows must equal expected row for row, so the renamed owner of 1006 appears as
    // well.
    QCOMPARE(shownRows(form), expected);
    const QList<int> ids = listedIds(form);
    QVERIFY(!ids.contains(1005));
    QVERIFY(!ids.contains(2400));
    QVERIFY(s.ui.shown.isEmpty());
}

void tst_MainWindow::keysReachTheWholeList()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    const int total = 3000;
    addWorkstations(reg, 1000, total);
    Started s(reg, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    form.show();
    ArmGrid *grid = form.grid();
    ArmListModel *model = form.listModel();
    const int all = total + int(ArmFixture::arms().size());
    // Not every row is read when the list first shows.
    QVERIFY(model->rowCount() < all);
    const QList<QStringList> statement = freshRows(reg, form);

    // Ctrl+End must reach the statement's last row, which means reading the rest of the list
    // first.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->selectedRow(), all - 1);
    QCOMPARE(model->armId(grid->selectedRow()).toString(), statement.last().first());

    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid->selectedRow(), 0);
    QTest::keyClick(grid, Qt::Key_PageDown);
    const int page = grid->selectedRow();
    QVERIFY(page > 0);
    // page is the number of rows one PageDown moves. For example, with page 20 and all 3007, the
    // loop stops once pressed times 20 reaches 3027. That gives 151 more presses, which is sure to
    // run past the last row.
    for (int pressed = 1; pressed * page < all + page; ++pressed)
        QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(grid->selectedRow(), all - 1);
}

void tst_MainWindow::privilegesChangedWhileRunning()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    grant(reg, userId, 0, 1);
    Started s(reg, QStringLiteral("PETROV"), QStringLiteral("PW"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    QVERIFY(form.isAdmin());
    // The privileges window takes the user's own full access away.
    form.setWindowOpener(MainWindow::Window::Privileges, [&reg](MainWindow &) {
        reg.exec(QStringLiteral("DELETE FROM ZEM_DEVELOPER.INVENT_USPRIVS@PROD WHERE USERID = %1")
                     .arg(userId));
        grant(reg, userId, 3, 0);
    });
    form.findChild<QAction *>(QStringLiteral("UserPrivs"))->trigger();
    // After the opener returns, petrov has department 3 only. He loses the admin tools and sees
    // workstations 21 and 120.
    QVERIFY(!form.isAdmin());
    QCOMPARE(form.scopeClause(), QStringLiteral(" IN (3)"));
    QVERIFY(!form.findChild<QMenu *>(QStringLiteral("AdminTools"))->menuAction()->isVisible());
    QCOMPARE(sorted(listedIds(form)), (QList<int>{21, 120}));
    QVERIFY(s.ui.shown.isEmpty());
}

void tst_MainWindow::deletionFromEmptyList()
{
    TestRegister reg(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    Started s(reg, QStringLiteral("PETROV"), QStringLiteral("PW")); // no privileges
    QVERIFY(s.listing);
    QCOMPARE(s.form->listModel()->rowCount(), 0);
    // Neither the Delete key nor the menu item acts on an empty list. No question is asked and no
    // row is removed.
    QTest::keyClick(s.form->grid(), Qt::Key_Delete);
    s.form->findChild<QAction *>(QStringLiteral("DelARM"))->trigger();
    QVERIFY(s.ui.shown.isEmpty()); // nothing asked
    QCOMPARE(count(reg, QStringLiteral("ZEM_DEVELOPER.INVENT_ARMS@PROD")),
             qint64(ArmFixture::arms().size()));
}

void tst_MainWindow::deletion_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("byKey"); // Delete key, or the popup's item
    QTest::addColumn<bool>("failing");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text)));
        };
        row("No") << b << false << true << false;
        row("Yes, Delete key") << b << true << true << false;
        row("Yes, popup item") << b << true << false << false;
        row("Yes, the last statement fails") << b << true << true << true;
    }
}

void tst_MainWindow::deletion()
{
    QFETCH(QString, backend);
    QFETCH(bool, answer);
    QFETCH(bool, byKey);
    QFETCH(bool, failing);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    loadUsers(reg);
    ArmFixture::load(reg);
    // Workstation 12: a system unit with its automatic configuration, one with
    // a named configuration, a monitor. Workstation 7: a unit with its own.
    const QStringList setup = {
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) VALUES "
        "(1, 'AUTOSB$DEVID101', 2000, 1024, 80)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) VALUES "
        "(2, 'OFFICE-1', 3000, 4096, 500)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) VALUES "
        "(3, 'AUTOSB$DEVID104', 1000, 512, 40)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (101, 1, 'I101', 1)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (102, 1, 'I102', 2)",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) "
        "VALUES (103, 2, 'I103', 'LG')",
        "INSERT INTO ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) "
        "VALUES (104, 1, 'I104', 3)",
    };
    for (const QString &sql : setup)
        reg.exec(sql);
    // The links tie devices 101, 102 and 103 to workstation 12, and device 104 to workstation 7.
    for (const auto &[arm, dev] : QList<QPair<int, int>>{{12, 101}, {12, 102}, {12, 103}, {7, 104}})
        reg.exec(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, "
                                "UTLFLAG) VALUES (%1, %2, 0)")
                     .arg(arm)
                     .arg(dev));

    Started s(reg, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    QVERIFY(s.listing);
    MainWindow &form = *s.form;
    form.grid()->selectRow(rowOf(form, 12));
    if (failing) {
        // The workstation's table goes away behind the program's back: the
        // first two statements succeed, the third is refused by the server.
        const auto other = reg.openSession();
        other->executeNative(
            QStringLiteral("ALTER TABLE ZEM_DEVELOPER.INVENT_ARMS RENAME TO INVENT_ARMS_AWAY"));
    }
    // The scripted answer waits in the queue for the confirmation question.
    s.ui.confirmAnswers.enqueue(answer);
    if (byKey)
        QTest::keyClick(form.grid(), Qt::Key_Delete);
    else
        form.findChild<QAction *>(QStringLiteral("DelARM"))->trigger();
    // The table is renamed back before counting, so the counts below read the real table.
    if (failing) {
        const auto other = reg.openSession();
        other->executeNative(
            QStringLiteral("ALTER TABLE ZEM_DEVELOPER.INVENT_ARMS_AWAY RENAME TO INVENT_ARMS"));
    }

    // Every row, the No row included, asks exactly one question, and it names workstation 12.
    QCOMPARE(s.ui.texts(ScriptedUserInterface::Shown::Kind::Question),
             QStringList{QStringLiteral("Вы действительно хотите удалить АРМ №12?")});
    QCOMPARE(s.ui.shown.first().title, QStringLiteral("Confirm"));
    // No transaction is left open, whether the deletion was committed, refused or failed.
    QVERIFY(!form.session().inTransaction());
    // Only a Yes that does not fail deletes anything. In the failing row the unchanged counts show
    // that the first two statements were undone as well.
    const bool deleted = answer && !failing;
    QCOMPARE(s.ui.errors().size(), failing ? 1 : 0);
    if (failing)
        QVERIFY2(s.ui.errors().first().contains(QLatin1String("invent_arms"), Qt::CaseInsensitive),
                 qPrintable(s.ui.errors().first()));
    const auto where = [](const char *table, const QString &condition) {
        return QStringLiteral("ZEM_DEVELOPER.%1@PROD WHERE %2")
            .arg(QLatin1String(table), condition);
    };
    // A deletion removes the workstation, its three devices and configuration 1, the automatic one
    // named after device 101.
    QCOMPARE(count(reg, where("INVENT_ARMS", "ARMID = 12")), deleted ? 0 : 1);
    QCOMPARE(count(reg, where("INVENT_DEVREESTR", "DEVID IN (101, 102, 103)")), deleted ? 0 : 3);
    QCOMPARE(count(reg, where("INVENT_SHIPS", "SHIPID = 1")), deleted ? 0 : 1);
    // Named configurations, other workstations and the links stay.
    QCOMPARE(count(reg, where("INVENT_SHIPS", "SHIPID IN (2, 3)")), 2);
    QCOMPARE(count(reg, where("INVENT_DEVREESTR", "DEVID = 104")), 1);
    QCOMPARE(count(reg, where("INVENT_ARMS", "ARMID <> 12")), 6);
    QCOMPARE(count(reg, QStringLiteral("ZEM_DEVELOPER.INVENT_ARMDEVS@PROD")), 4);
    // Workstation 12 stays in the list unless it was deleted.
    QCOMPARE(listedIds(form).contains(12), !deleted);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
