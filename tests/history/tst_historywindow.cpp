/*
 * Tests the history window against each test backend. A Bench loads the edit fixture, clears its
 * history table and opens a session that records changes as PETROVA, wrapped in a HistoryContext.
 * Each test changes the register, either through the workstation editor or through direct updates
 * committed on that session. It then builds a HistoryWindow on the same context and compares the
 * grid, flattened by Bench::rows, with expected text. Filters are driven through their combo boxes
 * and line edits, and in the register view also by pressing ShowHistory.
 */
#include "editfixture.h"
#include "findcontrol.h"
#include "historywindow.h"
#include "testappcontext.h"
#include "testregister.h"
#include "workstationeditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// The main window's part, recording the history asked for.
class HistoryContext : public TestAppContext
{
public:
    using TestAppContext::TestAppContext;
    // Records the requested arm id instead of opening a window, so a test can check that a button
    // asked for the right history.
    void openHistory(qint64 armId) override { opened << armId; }
    QList<qint64> opened;
};

struct Bench
{
    explicit Bench(const QString &backend, bool admin = true,
                   const QString &scope = QStringLiteral(" >=0"))
        : reg(backend)
    {
        // Without a usable register, session and context stay empty, and each test stops at
        // REQUIRE_REGISTER before touching them.
        if (!reg.isValid())
            return;
        EditFixture::load(reg);
        // The fixture's own rows are no part of what the tests look at.
        reg.exec(QStringLiteral("delete from ZEM_DEVELOPER.INVENT_HISTORY@PROD"));
        session = reg.openSession();
        // Set before connecting, so changes made on this session are recorded under PETROVA, which
        // is how every expected row begins.
        session->setHistoryUser(QStringLiteral("PETROVA"));
        session->connectToDatabase();
        // The context keeps a reference to *session; because context is declared after session, it
        // is destroyed first.
        context = std::make_unique<HistoryContext>(*session, 1, admin, scope);
    }

    // The grid's rows, each as "user table key field old->new".
    QStringList rows(const HistoryWindow &window) const
    {
        auto *grid = findControl<QTableWidget>(&window, "HistoryGrid");
        QStringList texts;
        // Columns 1 to 4 are joined by spaces, then 5 and 6 as old->new; column 0 is never read.
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            for (int column = 1; column <= 4; ++column)
                cells << grid->item(row, column)->text();
            texts << cells.join(QLatin1Char(' ')) + QLatin1Char(' ') + grid->item(row, 5)->text() +
                         QLatin1String("->") + grid->item(row, 6)->text();
        }
        return texts;
    }

    TestRegister reg;
    std::unique_ptr<TOraSession> session;
    std::unique_ptr<HistoryContext> context;
};

// The editor is given "x-42" yet this row expects X-42, so the test also checks that the stored
// room is upper-cased.
const QString roomChange = QStringLiteral("PETROVA INVENT_ARMS ARMID=10 ROOM 101->X-42");

} // namespace

class tst_HistoryWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editorChangeShown_data();
    void editorChangeShown();
    void fieldFilter_data() { addBackendRows(); }
    void fieldFilter();
    void registerWithinScope_data();
    void registerWithinScope();
};

void tst_HistoryWindow::editorChangeShown_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("save");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": saved")) << backend << true;
        QTest::newRow(qPrintable(backend + ": cancelled")) << backend << false;
    }
}

void tst_HistoryWindow::editorChangeShown()
{
    QFETCH(QString, backend);
    QFETCH(bool, save);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    {
        // Scoped so the editor is gone before the window reads the history.
        WorkstationEditor editor(*bench.context, nullptr);
        editor.prepare(EditFixture::armId, true);
        // "История" asks the main window for this workstation's history.
        findControl<QPushButton>(&editor, "ArmHistory")->click();
        QCOMPARE(bench.context->opened, QList<qint64>{EditFixture::armId});
        auto *room = findControl<QLineEdit>(&editor, "kabnum");
        room->clear();
        room->insert(QStringLiteral("x-42"));
        // Cancelling must leave no history row, which the final compare checks with an empty list.
        if (save)
            editor.saveClicked();
        else
            findControl<QPushButton>(&editor, "CancelSavingNewARM")->click();
    }

    HistoryWindow window(*bench.context);
    window.showWorkstation(EditFixture::armId);
    QCOMPARE(window.windowTitle(), QStringLiteral("История АРМ № 10"));
    QCOMPARE(bench.rows(window), save ? QStringList{roomChange} : QStringList());
}

void tst_HistoryWindow::fieldFilter()
{
    QFETCH(QString, backend);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    TOraQuery change(bench.session.get());
    change.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'X-42' where "
                                 "ARMID = 10"));
    change.execute();
    change.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMDEVS@PROD set UTLFLAG = 1 where "
                                 "DEVID = %1")
                      .arg(EditFixture::unitDevId));
    change.execute();
    // Committed before the window is built, so both updates are in place when it reads the
    // history.
    bench.session->commit();

    HistoryWindow window(*bench.context);
    window.showWorkstation(EditFixture::armId);
    // Newest first: the system unit written off after the room changed.
    const QString writtenOff =
        QStringLiteral("PETROVA INVENT_ARMDEVS DEVID=%1, ARMID=10 UTLFLAG 0->1")
            .arg(EditFixture::unitDevId);
    QCOMPARE(bench.rows(window), (QStringList{writtenOff, roomChange}));

    auto *field = findControl<QComboBox>(&window, "fieldFilter");
    // One "every field" entry plus one per field that has changes.
    QCOMPARE(field->count(), 3); // every field, ROOM, UTLFLAG
    field->setCurrentIndex(field->findText(QStringLiteral("ROOM")));
    QCOMPARE(bench.rows(window), QStringList{roomChange});
    // No button is pressed here or after selecting ROOM, so the field filter applies as soon as
    // the selection changes.
    field->setCurrentIndex(0);
    QCOMPARE(window.shownRows(), 2);
}

void tst_HistoryWindow::registerWithinScope_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("admin");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": full access")) << backend << true;
        QTest::newRow(qPrintable(backend + ": department 1 alone")) << backend << false;
    }
}

void tst_HistoryWindow::registerWithinScope()
{
    QFETCH(QString, backend);
    QFETCH(bool, admin);
    // The narrowed scope drops the room change of workstation 10 but keeps the department 1
    // rename, as expected below shows.
    Bench bench(backend, admin, admin ? QStringLiteral(" >=0") : QStringLiteral(" IN (1, 9999)"));
    REQUIRE_REGISTER(bench.reg);
    TOraQuery change(bench.session.get());
    change.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM = 'X-42' where "
                                 "ARMID = 10"));
    change.execute();
    change.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME = 'КАДРЫ' "
                                 "where DEPT_ID = 1"));
    change.execute();
    bench.session->commit();

    HistoryWindow window(*bench.context);
    window.showRegister();
    QCOMPARE(window.windowTitle(), QStringLiteral("История изменений реестра"));
    const QString renamed = QStringLiteral("PETROVA INVENT_DEPTS DEPT_ID=1 DEPT_NAME "
                                           "ОТДЕЛ КАДРОВ->КАДРЫ");
    const QStringList expected = admin ? QStringList{renamed, roomChange} : QStringList{renamed};
    QCOMPARE(bench.rows(window), expected);
    auto *departments = findControl<QComboBox>(&window, "deptFilter");
    // Counts include the leading "every department" entry, so the non-admin scope lists a single
    // department here.
    QCOMPARE(departments->count(), admin ? 4 : 2); // every department, then those in scope

    if (!admin)
        return;
    // Filters: the kind of record, then a user nobody is.
    auto *kind = findControl<QComboBox>(&window, "kindFilter");
    // The kind filter holds table names as item data and, unlike the field filter, takes effect
    // only after ShowHistory.
    kind->setCurrentIndex(kind->findData(QStringLiteral("INVENT_ARMS")));
    findControl<QPushButton>(&window, "ShowHistory")->click();
    QCOMPARE(bench.rows(window), QStringList{roomChange});
    kind->setCurrentIndex(0);
    findControl<QLineEdit>(&window, "userFilter")->setText(QStringLiteral("sidorov"));
    findControl<QPushButton>(&window, "ShowHistory")->click();
    QCOMPARE(window.shownRows(), 0);
    // Lower-case "petrova" still matches rows recorded as PETROVA.
    findControl<QLineEdit>(&window, "userFilter")->setText(QStringLiteral("petrova"));
    // Filtering by department 2 keeps the room change but drops the department 1 rename, so
    // workstation 10's change counts under department 2.
    departments->setCurrentIndex(departments->findData(qint64(2)));
    findControl<QPushButton>(&window, "ShowHistory")->click();
    QCOMPARE(bench.rows(window), QStringList{roomChange});
}

QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"
