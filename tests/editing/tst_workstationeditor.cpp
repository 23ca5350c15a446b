/*
 * Tests the workstation editor dialog against each test backend, using a Bench that builds a
 * register, two sessions, a test context and an editor for every test row. The editor works
 * through one session. The second session plays another user, or looks from outside to show what
 * has been committed. Device dialogs never open on screen: each test installs a runner that fills
 * and saves the dialog in code. Questions, choices and typed answers come from answers queued on
 * the context's scripted interface, and each shown message is recorded there to be compared.
 * Data-driven tests add the backend column first and build their rows once per entry of
 * testBackends().
 */
#include "datefield.h"
#include "dberror.h"
#include "devgrid.h"
#include "devicedialog.h"
#include "editfixture.h"
#include "findcontrol.h"
#include "sqliteengine.h"
#include "testappcontext.h"
#include "twolevelheader.h"
#include "windowlook.h"
#include "workstationeditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace EditFixture;

namespace {

// The exact text the editor shows when a required field is missing. It is compared as a whole,
// "\r\n" included, so any change to the editor's wording has to be made here as well.
const QString saveMessage = QStringLiteral("Не сохранено: введите наименование территории/отдела, "
                                           "\r\nномер кабинета, фамилию и имя пользователя.");
// Only the first line of a device write failure is compared with this text. deviceErrorRollsBack
// finds the server's reason on the lines after the first '\n'.
const QString deviceError = QStringLiteral("Ошибка записи в БД данных об устройстве");

// Members are destroyed in reverse order of declaration, so the editor goes first, then the
// context, then both sessions, then the register.
struct Bench
{
    // When the register is not valid, the constructor returns early and leaves every pointer null.
    // Each test must pass REQUIRE_REGISTER before it touches session, other, context or editor.
    // From the openExisting rows, " >=0" lists every department, " <0" lists none, and " IN (3,
    // 1)" lists two of them.
    explicit Bench(const QString &backend, const QString &scope = QStringLiteral(" >=0"))
        : reg(backend)
    {
        if (!reg.isValid())
            return;
        load(reg);
        session = reg.openSession();
        session->connectToDatabase();
        // A second, independent connection. Tests use it to act as another user and to count rows
        // from outside the editor's transaction.
        other = reg.openSession();
        other->connectToDatabase();
        // Every message, question and refresh the editor raises goes to this context, which is
        // where the tests read them back.
        context = std::make_unique<TestAppContext>(*session, 1, true, scope);
        editor = std::make_unique<WorkstationEditor>(*context, nullptr);
    }

    template<typename W>
    W *control(const char *name) const
    {
        // Looks up a child of the editor by type and object name. Tests call methods on the result
        // directly, so the name must match a child of that type.
        return findControl<W>(editor.get(), name);
    }

    void type(const char *name, const QString &text)
    {
        // Clearing first matters because insert adds text at the cursor. Without it the old value
        // would stay in front. saveChecks relies on this path: lower-case input such as "сидоров"
        // is stored upper case and cut to the field length.
        auto *edit = control<QLineEdit>(name);
        edit->clear();
        edit->insert(text); // as typed: through the field's validator
    }

    void chooseDepartment(const QString &name)
    {
        auto *list = control<QComboBox>("terrlist");
        // findText returns -1 for an unknown or empty name, so chooseDepartment("") leaves no
        // department selected. The "no department" row of saveChecks depends on this.
        list->setCurrentIndex(list->findText(name));
    }

    // Adds a device through its dialog as the user would with the "+" button.
    int addDevice(int devType, const QString &model = QStringLiteral("HP"))
    {
        // Stays 0 if the click never runs the runner or the dialog never assigns an id. Callers
        // check the result is > 0.
        int devId = 0;
        // The runner holds references to this call's locals, so it must only run during the click
        // below. A later dialog needs a runner installed for it.
        editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
            // Type 1 is a system unit and gets CPU, RAM and disk values. Every other type needs
            // only a model. The gridRows headings show that 1 to 4 are system unit, monitor,
            // printer and UPS.
            if (devType == 1) {
                dialog.findChild<QLineEdit *>("cpu")->setText("2400");
                dialog.findChild<QLineEdit *>("ram")->setText("1024");
                dialog.findChild<QLineEdit *>("hdd")->setText("80");
            } else {
                dialog.findChild<QLineEdit *>("Model")->setText(model);
            }
            dialog.save();
            devId = dialog.deviceId();
            // Returning the dialog's own result lets the editor see accepted or rejected just as
            // it would after exec.
            return dialog.result();
        });
        // Any type other than 1, 2 or 3 falls through to the UPS button.
        control<QPushButton>(devType == 1   ? "AddCase"
                             : devType == 2 ? "AddMon"
                             : devType == 3 ? "AddPrt"
                                            : "AddUPS")
            ->click();
        return devId;
    }

    TestRegister reg;
    // The editor's own connection. Its changes stay uncommitted until the editor saves or rolls
    // back.
    std::unique_ptr<TOraSession> session;
    // Observer and "other user" connection. A row counted here only shows up once the editor has
    // committed it.
    std::unique_ptr<TOraSession> other;
    std::unique_ptr<TestAppContext> context;
    std::unique_ptr<WorkstationEditor> editor;
};

// What a server restart does to the sessions of the editor: the server ends them.
void killOtherSessions(TOraSession &killer)
{
    // The query is PostgreSQL-only, so only the tests pinned to "postgresql" call it.
    // pg_backend_pid() leaves the killer's own connection alive, which lets it go on being used
    // afterwards.
    killer.executeNative(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));
}

QString where(const char *column, qint64 value)
{
    // Builds a SQL equality for count(); for example where("ARMID", 10) gives "ARMID=10".
    return QStringLiteral("%1=%2").arg(QLatin1String(column)).arg(value);
}

} // namespace

// Each test has a private slot; by QtTest naming, a slot ending in _data supplies the rows for the
// slot of the same name without it.
class tst_WorkstationEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openExisting_data();
    void openExisting();
    void newWorkstationEnds_data();
    void newWorkstationEnds();
    void saveChecks_data();
    void saveChecks();
    void deviceErrorRollsBack_data();
    void deviceErrorRollsBack();
    void gridRows_data();
    void gridRows();
    void gridOrderAfterEdit_data();
    void gridOrderAfterEdit();
    void currentRowShown();
    void labelsLevelWithFields();
    void keyboardOnly();
    // departmentGone needs only the backend column, one row per backend.
    void departmentGone_data() { addBackendRows(); }
    void departmentGone();
    void bands_data();
    void bands();
    void keys();
    void lostConnectionKeepsTypedWork_data();
    void lostConnectionKeepsTypedWork();
    void lostConnectionKeepsDeviceDialog();
    void changedMeanwhile_data();
    void changedMeanwhile();
    void deviceChangedMeanwhile_data();
    void deviceChangedMeanwhile();
    void sqliteWriterWaitsForEditor();
};

// Three scopes per backend. In "department outside the scope", the workstation's own department,
// БУХГАЛТЕРИЯ, is not in the list, so nothing can be chosen and "chosen" is empty.
void tst_WorkstationEditor::openExisting_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("departments");
    QTest::addColumn<QString>("chosen");
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": full access"))
            << b << " >=0" << QStringList{"БУХГАЛТЕРИЯ", "ОТДЕЛ КАДРОВ", "ФИЛИАЛ СЕВЕРНЫЙ"}
            << "БУХГАЛТЕРИЯ";
        QTest::newRow(qPrintable(b + ": department outside the scope"))
            << b << " IN (3, 1)" << QStringList{"ОТДЕЛ КАДРОВ", "ФИЛИАЛ СЕВЕРНЫЙ"} << "";
        QTest::newRow(qPrintable(b + ": no departments")) << b << " <0" << QStringList() << "";
    }
}

void tst_WorkstationEditor::openExisting()
{
    QFETCH(QString, backend);
    QFETCH(QString, scope);
    QFETCH(QString, chosen);
    Bench bench(backend, scope);
    REQUIRE_REGISTER(bench.reg);
    // Opens the fixture workstation for editing. The title shows number 10, and the queries
    // elsewhere use ARMID=10 for the same row.
    bench.editor->prepare(armId, true);
    QCOMPARE(bench.editor->windowTitle(), "Правка рабочего места (АРМ № 10)");
    auto *list = bench.control<QComboBox>("terrlist");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    QTEST(items, "departments");
    // A combo with no selection has index -1. That case is compared as an empty string, which
    // matches the empty "chosen" of the rows without a chosen department.
    QCOMPARE(list->currentIndex() < 0 ? QString() : list->currentText(), chosen);
    QCOMPARE(bench.control<QLineEdit>("userfam")->text(), "ИВАНОВ");
    QCOMPARE(bench.control<QLineEdit>("usernam")->text(), "ПЕТР");
    QCOMPARE(bench.control<QLineEdit>("userfat")->text(), "СЕРГЕЕВИЧ");
    QCOMPARE(bench.control<QLineEdit>("kabnum")->text(), "101");
    // The fixture workstation has three system units, three monitors and no printers.
    QCOMPARE(bench.editor->grid(1)->model()->rowCount(), 3);
    QCOMPARE(bench.editor->grid(2)->model()->rowCount(), 3);
    QCOMPARE(bench.editor->grid(3)->model()->rowCount(), 0);

    // Saving needs a department of the list.
    bench.editor->saveClicked();
    // With no department chosen, the save shows only saveMessage and asks for no refresh. With one
    // chosen, there is no message, exactly one refresh with an empty argument, and the dialog is
    // accepted.
    if (chosen.isEmpty()) {
        QCOMPARE(bench.context->scripted.messages(), QStringList{saveMessage});
        QVERIFY(bench.context->refreshes.isEmpty());
    } else {
        QVERIFY(bench.context->scripted.shown.isEmpty());
        QCOMPARE(bench.context->refreshes, QStringList{QString()});
        QCOMPARE(bench.editor->result(), int(QDialog::Accepted));
    }
}

void tst_WorkstationEditor::newWorkstationEnds_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("end");
    for (const QString &b : testBackends()) {
        // Five ways to leave a new workstation. Only "save" may keep anything; the other four must
        // drop all of it.
        for (const char *end : {"save", "cancel button", "escape", "close box", "destroyed"})
            QTest::newRow(qPrintable(b + ": " + end)) << b << end;
    }
}

void tst_WorkstationEditor::newWorkstationEnds()
{
    QFETCH(QString, backend);
    QFETCH(QString, end);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    // A new workstation gets its number as soon as it is prepared, before any save. So the title
    // and the row counts below can use armId() straight away.
    bench.editor->prepare(0, false);
    const int arm = bench.editor->armId();
    QVERIFY(arm > 0);
    QCOMPARE(bench.editor->windowTitle(),
             QStringLiteral("Ввод нового рабочего места (АРМ № %1)").arg(arm));
    // The system unit and the printer are written in the editor's open transaction. The printer
    // shows in grid 3 at once.
    const int unit = bench.addDevice(1);
    const int printer = bench.addDevice(3);
    QVERIFY(unit > 0 && printer > 0);
    QCOMPARE(bench.editor->grid(3)->model()->rowCount(), 1);
    bench.chooseDepartment("ФИЛИАЛ СЕВЕРНЫЙ");
    bench.type("kabnum", "2б");
    bench.type("userfam", "петрова");
    bench.type("usernam", "анна");
    // An empty patronymic is allowed and is expected below to be stored as null.
    bench.type("userfat", "");

    // Nobody else sees any of it before the save.
    TOraSession &o = *bench.other;
    // The configuration row of a system unit is found by a name built from the unit's id; for
    // example unit 42 gives NAME='AUTOSB$DEVID42'.
    const QString devices = QStringLiteral("DEVID in (%1, %2)").arg(unit).arg(printer);
    QCOMPARE(count(o, "INVENT_ARMS", where("ARMID", arm)), 0);
    QCOMPARE(count(o, "INVENT_DEVREESTR", devices), 0);
    QCOMPARE(count(o, "INVENT_ARMDEVS", where("ARMID", arm)), 0);
    QCOMPARE(count(o, "INVENT_SHIPS", "NAME='AUTOSB$DEVID" + QString::number(unit) + "'"), 0);

    // Each branch ends the editor a different way. "destroyed" frees the editor without closing
    // it, so destruction alone must roll back the open work.
    if (end == "save") {
        bench.editor->saveClicked();
    } else if (end == "cancel button") {
        bench.control<QPushButton>("CancelSavingNewARM")->click();
    } else if (end == "escape") {
        QTest::keyClick(bench.control<QLineEdit>("userfam"), Qt::Key_Escape);
    } else if (end == "close box") {
        bench.editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(bench.editor.get()));
        bench.editor->close();
    } else {
        bench.editor.reset();
    }
    // After reset() the pointer is null, so the visibility check only applies to the other four
    // endings.
    if (bench.editor)
        QVERIFY(!bench.editor->isVisible());

    // After a save there is one workstation, two devices, two links and one configuration row;
    // after any other ending there are none. Checking from both sessions shows the result was
    // committed or rolled back, not only hidden in one transaction.
    const int kept = end == "save" ? 1 : 0;
    for (TOraSession *s : {bench.session.get(), bench.other.get()}) {
        QCOMPARE(count(*s, "INVENT_ARMS", where("ARMID", arm)), kept);
        QCOMPARE(count(*s, "INVENT_DEVREESTR", devices), 2 * kept);
        QCOMPARE(count(*s, "INVENT_ARMDEVS", where("ARMID", arm)), 2 * kept);
        QCOMPARE(count(*s, "INVENT_SHIPS", "NAME='AUTOSB$DEVID" + QString::number(unit) + "'"),
                 kept);
    }
    QCOMPARE(bench.context->refreshes, kept ? QStringList{QString()} : QStringList());
    if (kept) {
        // The typed values come back upper case: "2б" becomes "2Б" and "петрова" becomes
        // "ПЕТРОВА". ФИЛИАЛ СЕВЕРНЫЙ is stored as TERDEPT 3 and the empty patronymic as null.
        QCOMPARE(count(o, "INVENT_ARMS",
                       where("ARMID", arm) +
                           " and TERDEPT=3 and ROOM='2Б' and "
                           "OWNFAM='ПЕТРОВА' and OWNNAM='АННА' and OWNFAT is null"),
                 1);
    }
}

// One form per row. "saved" says whether the save goes through. A required field holding only
// spaces counts as missing, but a patronymic of spaces alone is accepted.
void tst_WorkstationEditor::saveChecks_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("dept");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("fam");
    QTest::addColumn<QString>("nam");
    QTest::addColumn<QString>("fat");
    QTest::addColumn<bool>("saved");
    const QString d = QStringLiteral("ОТДЕЛ КАДРОВ");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(b + ": " + name));
        };
        row("complete") << b << d << "101"
                        << "сидоров"
                        << "иван"
                        << "ильич" << true;
        row("no patronymic") << b << d << "101"
                             << "СИДОРОВ"
                             << "ИВАН"
                             << "" << true;
        // Spaces are kept: " 7 " is stored as " 7 " and " сидоров" as " СИДОРОВ".
        row("stored as typed, untrimmed") << b << d << " 7 "
                                          << " сидоров"
                                          << "иван "
                                          << " " << true;
        row("no department") << b << ""
                             << "101"
                             << "СИДОРОВ"
                             << "ИВАН"
                             << "" << false;
        row("no room") << b << d << ""
                       << "СИДОРОВ"
                       << "ИВАН"
                       << "ИЛЬИЧ" << false;
        row("blank room") << b << d << "   "
                          << "СИДОРОВ"
                          << "ИВАН"
                          << "ИЛЬИЧ" << false;
        row("no surname") << b << d << "101"
                          << ""
                          << "ИВАН"
                          << "ИЛЬИЧ" << false;
        row("blank surname") << b << d << "101"
                             << "  "
                             << "ИВАН"
                             << "ИЛЬИЧ" << false;
        row("no first name") << b << d << "101"
                             << "СИДОРОВ"
                             << ""
                             << "ИЛЬИЧ" << false;
        row("blank first name") << b << d << "101"
                                << "СИДОРОВ"
                                << "   "
                                << "ИЛЬИЧ" << false;
        // Too long for the fields, yet still saved. The room "1234567" is cut to "123456" and the
        // 17-letter surname to its first 15 letters.
        row("longer than the fields") << b << d << "1234567"
                                      << "АБВГДЕЁЖЗИЙКЛМНОП"
                                      << "ИВАН"
                                      << "" << true;
    }
}

void tst_WorkstationEditor::saveChecks()
{
    QFETCH(QString, backend);
    QFETCH(QString, dept);
    QFETCH(QString, room);
    QFETCH(QString, fam);
    QFETCH(QString, nam);
    QFETCH(QString, fat);
    QFETCH(bool, saved);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    bench.chooseDepartment(dept);
    bench.type("kabnum", room);
    bench.type("userfam", fam);
    bench.type("usernam", nam);
    bench.type("userfat", fat);
    bench.editor->saveClicked();

    QCOMPARE(bench.context->scripted.messages(), saved ? QStringList() : QStringList{saveMessage});
    QCOMPARE(bench.context->refreshes, saved ? QStringList{QString()} : QStringList());
    // Read through the other session, so only committed values count.
    TOraQuery query(bench.other.get());
    query.setSql("select TERDEPT, ROOM, OWNFAM, OWNNAM, OWNFAT from "
                 "ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=10");
    query.open();
    // A refused save leaves the fixture values untouched: surname ИВАНОВ and TERDEPT 2.
    if (!saved) {
        QCOMPARE(query.fieldAsString("OWNFAM"), "ИВАНОВ"); // nothing written
        QCOMPARE(query.fieldAsInteger("TERDEPT"), 2);
        return;
    }
    // Upper case as typed, cut to the fields' lengths, stored untrimmed.
    QCOMPARE(query.fieldAsInteger("TERDEPT"), 1);
    // The cut lengths are 6 for the room and 15 for each name; left() leaves shorter strings
    // unchanged.
    QCOMPARE(query.fieldAsString("ROOM"), room.toUpper().left(6));
    QCOMPARE(query.fieldAsString("OWNFAM"), fam.toUpper().left(15));
    QCOMPARE(query.fieldAsString("OWNNAM"), nam.toUpper().left(15));
    QCOMPARE(query.fieldAsString("OWNFAT"), fat.toUpper().left(15));
}

// The same device failure is run for a new workstation and for the fixture one, since the rollback
// removes different things in each case.
void tst_WorkstationEditor::deviceErrorRollsBack_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("existing");
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": new workstation")) << b << false;
        QTest::newRow(qPrintable(b + ": existing workstation")) << b << true;
    }
}

void tst_WorkstationEditor::deviceErrorRollsBack()
{
    QFETCH(QString, backend);
    QFETCH(bool, existing);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    TOraSession &s = *bench.session;
    // Number 0 with false starts a new workstation; armId with true opens the fixture one.
    bench.editor->prepare(existing ? armId : 0, existing);
    const int arm = bench.editor->armId();
    const qint64 devicesBefore = count(s, "INVENT_DEVREESTR");
    // The monitor exists only in the editor's transaction. Its own session already counts one more
    // device.
    const int monitor = bench.addDevice(2);
    QVERIFY(monitor > 0);
    QCOMPARE(count(s, "INVENT_DEVREESTR"), devicesBefore + 1);

    // A system unit with own values needs a configuration number, and there is none to draw.
    dropSequence(bench.reg, "INVENT_SHIPS_SEQ");
    // The return value is ignored because this save is expected to fail.
    bench.addDevice(1);
    // The dialog's own words, and the server's reason on a second line.
    const QStringList shown = bench.context->scripted.messages();
    QCOMPARE(shown.size(), 1);
    // Only one message is shown. Its first line is the dialog's text and the rest names the
    // sequence that could not be used.
    QCOMPARE(shown.first().section(QLatin1Char('\n'), 0, 0), deviceError);
    QVERIFY2(shown.first()
                 .section(QLatin1Char('\n'), 1)
                 .contains(QStringLiteral("INVENT_SHIPS_SEQ"), Qt::CaseInsensitive),
             qPrintable(shown.first()));
    // The failure rolls back the whole transaction, not just the system unit. The earlier monitor
    // disappears too, and so does a new workstation's row. The grids are read again: empty for a
    // new workstation, and the fixture's three rows for an existing one.
    QVERIFY(!s.inTransaction());
    QCOMPARE(count(s, "INVENT_DEVREESTR"), devicesBefore);
    QCOMPARE(count(s, "INVENT_ARMS", where("ARMID", arm)), existing ? 1 : 0);
    QCOMPARE(bench.editor->grid(2)->model()->rowCount(), existing ? 3 : 0);
    QCOMPARE(bench.editor->grid(1)->model()->rowCount(), existing ? 3 : 0);

    // The editor stays open; a later save cannot bring back the workstation
    // that went with the rollback.
    bench.chooseDepartment("ОТДЕЛ КАДРОВ");
    bench.type("kabnum", "5");
    bench.type("userfam", "ОРЛОВ");
    bench.type("usernam", "ИГОРЬ");
    // Saving after the rollback writes nothing for a new workstation. For an existing one the new
    // surname is stored and one refresh is asked for; the monitor never comes back in either case.
    bench.editor->saveClicked();
    QCOMPARE(count(*bench.other, "INVENT_ARMS", where("ARMID", arm)), existing ? 1 : 0);
    QCOMPARE(count(*bench.other, "INVENT_DEVREESTR", where("DEVID", monitor)), 0);
    QCOMPARE(count(*bench.other, "INVENT_ARMS", "OWNFAM='ОРЛОВ'"), existing ? 1 : 0);
    QCOMPARE(bench.context->refreshes.size(), existing ? 1 : 0);
}

void tst_WorkstationEditor::gridRows_data()
{
    addBackendColumn();
    QTest::addColumn<int>("devType");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QStringList>("models");
    // "marks" holds "" for a device in service and "+" for a written-off one. "models" gives the
    // expected order of the models shown.
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": system units"))
            << b << 1 << "Системный блок" << QStringList{"", "", ""}
            << QStringList{"*БЕЗ_ИМЕНИ*", "OFFICE-1", ""};
        QTest::newRow(qPrintable(b + ": monitors"))
            << b << 2 << "Монитор" << QStringList{"", "", "+"}
            << QStringList{"SAMSUNG", "BENQ", "LG"};
        QTest::newRow(qPrintable(b + ": printers"))
            << b << 3 << "Принтер" << QStringList() << QStringList();
        QTest::newRow(qPrintable(b + ": UPS units"))
            << b << 4 << "Блок бесперебойного питания (UPS)" << QStringList() << QStringList();
    }
}

void tst_WorkstationEditor::gridRows()
{
    QFETCH(QString, backend);
    QFETCH(int, devType);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, models);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    DevGrid *grid = bench.editor->grid(devType);
    // Each grid's two-level header carries the device type's heading.
    QTEST(static_cast<TwoLevelHeader *>(grid->horizontalHeader())->heading(), "heading");
    // Column 0 holds the device id and stays hidden, but it is still read through deviceRow().
    QVERIFY(grid->isColumnHidden(0)); // DEVID
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    DevGridModel &model = grid->deviceModel();
    QCOMPARE(model.rowCount(), marks.size());
    QStringList shownMarks;
    QStringList shownModels;
    for (int row = 0; row < model.rowCount(); ++row) {
        const DeviceRow device = model.deviceRow(row);
        shownMarks << device.utlFlag;
        shownModels << device.model;
        // The next-to-last column is the one styled by state. In-service and written-off rows get
        // different background and text colours, and only in-service rows are bold.
        const QModelIndex cell = model.index(row, model.columnCount() - 2);
        const bool inService = device.utlFlag.isEmpty();
        QCOMPARE(model.data(cell, Qt::BackgroundRole).value<QColor>(),
                 inService ? QColor(166, 224, 137) : QColor(254, 253, 237));
        QCOMPARE(model.data(cell, Qt::ForegroundRole).value<QColor>(),
                 inService ? QColor(Qt::black) : QColor(122, 128, 94));
        QCOMPARE(model.data(cell, Qt::FontRole).value<QFont>().bold(), inService);
    }
    // Devices in service first, written-off ones marked "+"; each run by
    // installation date, then by device number.
    QCOMPARE(shownMarks, marks);
    QCOMPARE(shownModels, models);
    // After loading, a grid that has rows puts its current row on the first one.
    if (!marks.isEmpty())
        QCOMPARE(grid->currentRowIndex(), 0);
}

void tst_WorkstationEditor::gridOrderAfterEdit_data()
{
    // The system units 900, 904, 905 were installed on 1, 5 and 6 March 2012.
    addBackendColumn();
    QTest::addColumn<int>("devId");
    QTest::addColumn<QString>("typed"); // into "Дата установки", over the shown date
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("refused");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *text) -> QTestData & {
            return QTest::newRow(qPrintable(b + QLatin1String(": ") + QLatin1String(text))) << b;
        };
        row("the first unit, its date kept")
            << 900 << QString() << QDate(2012, 3, 1) << QList<int>{900, 904, 905} << false;
        row("the first unit, digits alone")
            << 900 << "31122012" << QDate(2012, 12, 31) << QList<int>{904, 905, 900} << false;
        row("the last unit, with dots")
            << 905 << "15.03.2011" << QDate(2011, 3, 15) << QList<int>{905, 900, 904} << false;
        row("the date of another unit: the device number decides")
            << 905 << "1.3.2012" << QDate(2012, 3, 1) << QList<int>{900, 905, 904} << false;
        row("an impossible date refused")
            << 900 << "31.04.2013" << QDate(2012, 3, 1) << QList<int>{900, 904, 905} << true;
    }
}

void tst_WorkstationEditor::gridOrderAfterEdit()
{
    QFETCH(QString, backend);
    QFETCH(int, devId);
    QFETCH(QString, typed);
    QFETCH(QDate, stored);
    QFETCH(QList<int>, order);
    QFETCH(bool, refused);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    DevGrid *grid = bench.editor->grid(1);
    // Reads the device ids in display order straight from the grid's model.
    const auto shownOrder = [grid] {
        QList<int> ids;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            ids << int(grid->deviceModel().deviceRow(row).devId);
        return ids;
    };
    QCOMPARE(shownOrder(), (QList<int>{900, 904, 905}));

    // The user opens the unit, types a new inventory number and the date
    // as typed, and saves; PostgreSQL stores an updated row in a new place.
    QVERIFY(grid->selectDevice(devId));
    bench.editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
        auto *invNum = dialog.findChild<QLineEdit *>("InvNum");
        invNum->clear();
        invNum->insert(QStringLiteral("СБ-НОВЫЙ"));
        // An empty "typed" leaves the installation date as loaded, so only the inventory number
        // changes.
        if (!typed.isEmpty()) {
            auto *date = dialog.findChild<DateField *>("InstDate");
            date->selectAll(); // as Tab into the field leaves it
            QTest::keyClicks(date, typed);
        }
        dialog.save();
        return dialog.result();
    });
    // The runner above then edits the unit selected in grid 1.
    bench.editor->openDeviceDialog(1, false);

    QCOMPARE(bench.context->scripted.messages().size(), refused ? 1 : 0);
    const QString link = QStringLiteral(" from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD where DEVID=%1");
    // The installation date is kept on the link row in INVENT_ARMDEVS and comes back at midnight.
    QCOMPARE(TOraQuery::toDateTime(scalar(*bench.session, "select INSDATE" + link.arg(devId))),
             QDateTime(stored, QTime(0, 0)));
    // A refused save keeps the fixture's inventory number, built from the device id; for example
    // unit 900 keeps "СБ-900".
    QCOMPARE(scalar(*bench.session, QStringLiteral("select INVNUM from "
                                                   "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD where "
                                                   "DEVID=%1")
                                        .arg(devId))
                 .toString(),
             refused ? QStringLiteral("СБ-%1").arg(devId) : QStringLiteral("СБ-НОВЫЙ"));
    QCOMPARE(shownOrder(), order);
    // The grid stays on the unit that was edited.
    QCOMPARE(grid->deviceModel().deviceRow(grid->currentRowIndex()).devId, devId);

    // A second look shows the same order.
    bench.editor->loadDeviceGrid(1);
    QCOMPARE(shownOrder(), order);
}

// Runs on sqlite only. It checks painted pixels, so the editor must be shown and active.
void tst_WorkstationEditor::currentRowShown()
{
    Bench bench(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    bench.editor->show();
    QApplication::setActiveWindow(bench.editor.get());
    QVERIFY(QTest::qWaitForWindowActive(bench.editor.get()));
    DevGrid *units = bench.editor->grid(1);
    // Unit 904 is the middle one of the three, which leaves a row above and a row below as
    // controls.
    QVERIFY(units->selectDevice(904)); // row 1 of three in service
    // The colour painted at the left of a row's model cell.
    const auto painted = [units](int row) {
        // Takes a pixel three pixels inside the top-left corner of column 4 of the row, from a
        // grab of the viewport.
        const QImage image = units->viewport()->grab().toImage();
        const QRect cell = units->visualRect(units->model()->index(row, 4));
        return QColor(image.pixel(cell.left() + 3, cell.top() + 3));
    };
    // Rows that are not current are painted in the window's required colour. The current row gets
    // a colour derived from it, and that colour differs with focus.
    const QColor own = WindowLook::requiredColour();
    const auto shown = [&](bool focused) {
        QCOMPARE(painted(0).rgb(), own.rgb());
        QCOMPARE(painted(1).rgb(), DevGrid::currentRowColour(own, focused).rgb());
        QCOMPARE(painted(2).rgb(), own.rgb());
    };
    // The narrow column on the left marks the current row alone.
    const auto marked = [units](int row) {
        QHeaderView *rows = units->verticalHeader();
        const QImage image = rows->viewport()->grab().toImage();
        const int top = rows->sectionViewportPosition(row);
        for (int y = top; y < top + rows->sectionSize(row); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel darker than this grey threshold anywhere in the row's header section
                // counts as the marker.
                if (qGray(image.pixel(x, y)) < 60)
                    return true;
            }
        }
        return false;
    };
    units->setFocus();
    QVERIFY(units->hasFocus());
    shown(true);
    QVERIFY(marked(1));
    QVERIFY(!marked(0) && !marked(2));
    // Moving the focus to a line edit switches the current row to the unfocused colour, while the
    // marker stays on row 1.
    bench.control<QLineEdit>("kabnum")->setFocus();
    shown(false);
    QVERIFY(marked(1));
    QVERIFY(DevGrid::currentRowColour(own, true) != DevGrid::currentRowColour(own, false));
    QVERIFY(DevGrid::currentRowColour(own, false) != own);
}

// Tops move by band + 3 each time: with height 700 the band is 122 and the tops are 124, 249, 374,
// 499. Two more pixels of outer height give one more pixel of band (702 gives 123, 704 gives 124),
// and 699 still gives 122.
void tst_WorkstationEditor::bands_data()
{
    QTest::addColumn<int>("outerHeight");
    QTest::addColumn<int>("band");
    QTest::addColumn<QList<int>>("tops");
    QTest::newRow("start height") << 700 << 122 << QList<int>{124, 249, 374, 499};
    QTest::newRow("half rounded up to even") << 704 << 124 << QList<int>{124, 251, 378, 505};
    QTest::newRow("whole") << 702 << 123 << QList<int>{124, 250, 376, 502};
    QTest::newRow("quarter") << 699 << 122 << QList<int>{124, 249, 374, 499};
}

void tst_WorkstationEditor::bands()
{
    QFETCH(int, outerHeight);
    QFETCH(int, band);
    QFETCH(QList<int>, tops);
    // A session that never connects is enough, since this test only checks geometry.
    TOraSession session;
    TestAppContext context(session);
    WorkstationEditor editor(context, nullptr);
    // frameAllowance is taken off so that the outer height, frame included, comes out at the row's
    // value.
    editor.resize(900, outerHeight - WorkstationEditor::frameAllowance);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.outerHeight(), outerHeight);
    const char *addNames[] = {"AddCase", "AddMon", "AddPrt", "AddUPS"};
    for (int i = 0; i < 4; ++i) {
        const QRect grid = editor.grid(i + 1)->geometry();
        const QRect add = editor.findChild<QPushButton *>(addNames[i])->geometry();
        QCOMPARE(grid.top(), tops.at(i));
        QCOMPARE(grid.height(), band);
        // Each "+" button sits two pixels below its grid's top and is as tall as the band.
        QCOMPARE(add.top(), tops.at(i) + 2);
        QCOMPARE(add.height(), band);
        QVERIFY(add.left() > grid.right()); // the "+" buttons follow the right edge
        QVERIFY(add.right() < editor.width());
    }
    const QRect save = editor.findChild<QPushButton *>("SaveNewARM2DB")->geometry();
    // The save button goes below the last grid and stays inside the window.
    QVERIFY(save.top() > editor.grid(4)->geometry().bottom());
    QVERIFY(save.bottom() < editor.height());
}

void tst_WorkstationEditor::keys()
{
    Bench bench(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    bench.editor->show();
    QApplication::setActiveWindow(bench.editor.get());
    QVERIFY(QTest::qWaitForWindowActive(bench.editor.get()));

    // Enter moves on as Tab does.
    auto *kabnum = bench.control<QLineEdit>("kabnum");
    kabnum->setFocus();
    // Return and Enter both move on as Tab does. From the last name field, Enter goes to the first
    // grid.
    QTest::keyClick(kabnum, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), bench.control<QLineEdit>("userfam"));
    bench.control<QLineEdit>("userfat")->setFocus();
    QTest::keyClick(bench.control<QLineEdit>("userfat"), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), bench.editor->grid(1));

    // Space opens the grid's current device, Delete deletes it.
    DevGrid *monitors = bench.editor->grid(2);
    monitors->setFocus();
    // Row 1 of the monitor grid holds device 903, as the dialog title below shows.
    monitors->setCurrentIndex(monitors->model()->index(1, 1));
    QString opened;
    bench.editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
        opened = dialog.windowTitle();
        // The runner only records the title and rejects, so nothing is written.
        return int(QDialog::Rejected);
    });
    QTest::keyClick(monitors, Qt::Key_Space);
    QCOMPARE(opened, "Монитор № 903 - правка");
    // Re-read after the dialog, the grid stays on the device.
    QCOMPARE(monitors->currentRowIndex(), 1);
    QCOMPARE(monitors->deviceModel().deviceRow(1).devId, 903);
    // Delete asks first: No keeps the device, Yes deletes it.
    bench.context->scripted.confirmAnswers.enqueue(false);
    QTest::keyClick(monitors, Qt::Key_Delete);
    QCOMPARE(count(*bench.session, "INVENT_DEVREESTR", "DEVID=903"), 1);
    QCOMPARE(monitors->model()->rowCount(), 3);
    bench.context->scripted.confirmAnswers.enqueue(true);
    QTest::keyClick(monitors, Qt::Key_Delete);
    QCOMPARE(count(*bench.session, "INVENT_DEVREESTR", "DEVID=903"), 0);
    QCOMPARE(monitors->model()->rowCount(), 2);
    // Both Delete questions are recorded, and the first one names device 903.
    const QStringList asked =
        bench.context->scripted.texts(ScriptedUserInterface::Shown::Kind::Question);
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked.first().startsWith(QStringLiteral("Удалить из БД устройство № 903 ")),
             qPrintable(asked.first()));

    // "Удалить из БД" deletes the current device of the grid that has the focus, and
    // nothing when the focus is elsewhere.
    auto *deleteFocusedDevice = bench.editor->findChild<QAction *>("Del_Dev");
    QVERIFY(deleteFocusedDevice);
    QCOMPARE(deleteFocusedDevice->text(), "Удалить из БД");
    // With the focus in a line edit the action deletes nothing, and no answer is queued for it.
    // The monitor count stays at 2.
    kabnum->setFocus();
    deleteFocusedDevice->trigger();
    QCOMPARE(count(*bench.session, "INVENT_DEVREESTR", "DEVTYPE=2"), 2);
    monitors->setFocus();
    bench.context->scripted.confirmAnswers.enqueue(true);
    deleteFocusedDevice->trigger();
    QCOMPARE(count(*bench.session, "INVENT_DEVREESTR", "DEVTYPE=2"), 1);
    QCOMPARE(monitors->model()->rowCount(), 1);

    // Ctrl+F asks for a text and moves to the next row that shows it; F3 goes on.
    monitors->setCurrentIndex(monitors->model()->index(0, 1));
    // The lower-case answer "lg" finds the model "LG", so the search ignores case.
    bench.context->scripted.inputAnswers.enqueue(QStringLiteral("lg"));
    QTest::keyClick(monitors, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(monitors->deviceModel().deviceRow(monitors->currentRowIndex()).model, "LG");
    // Only one monitor is left after the deletes, so F3 comes back to the same LG row.
    QTest::keyClick(monitors, Qt::Key_F3);
    QCOMPARE(monitors->deviceModel().deviceRow(monitors->currentRowIndex()).model, "LG");
    // Cleared so that the check on the fresh editor starts with no recorded messages.
    bench.context->scripted.shown.clear();

    // A new workstation's empty grids ignore Space and Delete.
    WorkstationEditor fresh(*bench.context, nullptr);
    fresh.prepare(0, false);
    opened.clear();
    fresh.setDeviceDialogRunner([&](DeviceDialog &dialog) {
        opened = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    QTest::keyClick(fresh.grid(1), Qt::Key_Space);
    QTest::keyClick(fresh.grid(1), Qt::Key_Delete);
    // No dialog opened and nothing was shown: with no rows there is no current device to open or
    // delete.
    QVERIFY(opened.isEmpty());
    QVERIFY(bench.context->scripted.shown.isEmpty());
    // Cancelling drops the new workstation that prepare started, before the editor is destroyed.
    fresh.cancelClicked();
}

// No database is needed; only the layout of each label and its field is checked.
void tst_WorkstationEditor::labelsLevelWithFields()
{
    TOraSession session;
    TestAppContext context(session);
    WorkstationEditor editor(context, nullptr);
    const std::pair<const char *, const char *> pairs[] = {{"Label2", "terrlist"},
                                                           {"room_", "kabnum"},
                                                           {"Label7", "userfam"},
                                                           {"Label12", "usernam"},
                                                           {"Label14", "userfat"}};
    for (const auto &[labelName, fieldName] : pairs) {
        const QWidget *label = findControl<QLabel>(&editor, labelName);
        const QWidget *field = findControl<QWidget>(&editor, fieldName);
        QCOMPARE(label->parentWidget(), field->parentWidget());
        // Integer halves can round differently, so the middles may differ by one pixel.
        const int labelMiddle = label->y() + label->height() / 2;
        const int fieldMiddle = field->y() + field->height() / 2;
        QVERIFY2(std::abs(labelMiddle - fieldMiddle) <= 1, labelName);
    }
}

void tst_WorkstationEditor::keyboardOnly()
{
    Bench bench(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    bench.editor->show();
    QApplication::setActiveWindow(bench.editor.get());
    QVERIFY(QTest::qWaitForWindowActive(bench.editor.get()));

    // Tab goes from the last name field through each grid and its "+" to
    // "Сохранить": one stop per grid, however many rows it has.
    QStringList stops;
    bench.control<QLineEdit>("userfat")->setFocus();
    // Nine stops: four grids, four "+" buttons and the save button. One Tab leaves a grid whatever
    // its row count.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(stops, (QStringList{"DBGridSB", "AddCase", "DBGridMon", "AddMon", "DBGridPrt",
                                 "AddPrt", "DBGridUPS", "AddUPS", "SaveNewARM2DB"}));

    // Ctrl+Tab leaves a grid too.
    bench.editor->grid(2)->setFocus();
    QTest::keyClick(bench.editor->grid(2), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("AddMon"));

    // The arrows move inside a grid.
    DevGrid *units = bench.editor->grid(1);
    units->setFocus();
    // The grid starts on row 0, and Down moves to row 1 without the focus leaving the grid.
    QCOMPARE(units->currentRowIndex(), 0);
    QTest::keyClick(units, Qt::Key_Down);
    QCOMPARE(units->currentRowIndex(), 1);
    QVERIFY(units->hasFocus());

    // Insert in a grid, and the "+" shortcuts, add a device of the grid's type.
    QStringList opened;
    bench.editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
        opened << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    // Insert in the printer grid opens a new printer dialog. Alt+4 and Alt+2 then open new UPS and
    // monitor dialogs.
    QTest::keyClick(bench.editor->grid(3), Qt::Key_Insert);
    // Shortcuts come through the window, as from the keyboard.
    QTest::keyClick(bench.editor->windowHandle(), Qt::Key_4, Qt::AltModifier);
    QTest::keyClick(bench.editor->windowHandle(), Qt::Key_2, Qt::AltModifier);
    QCOMPARE(opened, (QStringList{"Принтер - новый", "Блок UPS - новый", "Монитор - новый"}));
    // All three dialogs were rejected, so nothing was shown to the user.
    QVERIFY(bench.context->scripted.shown.isEmpty());
}

void tst_WorkstationEditor::departmentGone()
{
    QFETCH(QString, backend);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    // An import removed the workstation's department ("Бухгалтерия").
    bench.reg.exec(QStringLiteral("DELETE FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_ID=2"));
    bench.editor->prepare(armId, true);
    auto *list = bench.control<QComboBox>("terrlist");
    QCOMPARE(list->currentIndex(), -1);
    // A department that no longer exists gives departmentGoneMessage rather than saveMessage, and
    // no refresh.
    bench.editor->saveClicked();
    QCOMPARE(bench.context->scripted.messages(),
             QStringList{WorkstationEditor::departmentGoneMessage});
    QVERIFY(bench.context->refreshes.isEmpty());

    // Another department chosen, the workstation is saved with it.
    bench.chooseDepartment(QStringLiteral("ОТДЕЛ КАДРОВ"));
    bench.editor->saveClicked();
    QCOMPARE(bench.context->refreshes, QStringList{QString()});
    QCOMPARE(scalar(*bench.other, QStringLiteral("select TERDEPT from "
                                                 "ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=%1")
                                      .arg(armId))
                 .toInt(),
             1);

    // A workstation whose department exists but is cleared gets the usual message.
    Bench other(backend);
    REQUIRE_REGISTER(other.reg);
    other.editor->prepare(armId, true);
    other.control<QComboBox>("terrlist")->setCurrentIndex(-1);
    other.editor->saveClicked();
    QCOMPARE(other.context->scripted.messages(), QStringList{saveMessage});
}

void tst_WorkstationEditor::lostConnectionKeepsTypedWork_data()
{
    // PostgreSQL only: the test ends the editor's session on the server.
    QTest::addColumn<bool>("existing");
    QTest::newRow("workstation being edited") << true;
    QTest::newRow("new workstation") << false;
}

// A save that finds the connection lost (a server restart ends the editor's
// session) leaves the editor open with what was typed, names the device work
// the server dropped, and the next "Сохранить" connects again and saves.
void tst_WorkstationEditor::lostConnectionKeepsTypedWork()
{
    QFETCH(bool, existing);
    Bench bench(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(existing ? armId : 0, existing);
    // Kept so that, after the reconnect, the check can look for the same workstation number, new
    // or existing.
    const qint64 editedArm = bench.editor->armId();
    if (!existing) {
        bench.chooseDepartment(QStringLiteral("ОТДЕЛ КАДРОВ"));
        bench.type("userfam", QStringLiteral("СИДОРОВ"));
        bench.type("usernam", QStringLiteral("ОЛЕГ"));
    }
    // The monitor is added before the session is killed. It is the device work that the message
    // must name.
    const int monitor = bench.addDevice(2, QStringLiteral("САМСУНГ"));
    QVERIFY(monitor > 0);
    bench.editor->show();
    bench.type("kabnum", QStringLiteral("777"));
    // Kills every session except the other one, the editor's included. The editor finds out only
    // when it saves.
    killOtherSessions(*bench.other);

    bench.editor->saveClicked();

    // The loss comes as a message, not as an error.
    QVERIFY2(bench.context->scripted.errors().isEmpty(),
             qPrintable(bench.context->scripted.errors().join('\n')));
    const QStringList messages = bench.context->scripted.messages();
    QCOMPARE(messages.size(), 1);
    const QString message = messages.first();
    // The message starts with the lost-connection text and names the added monitor. It must not
    // say there were no changes, and must not contain empty brackets.
    QVERIFY2(message.startsWith(QStringLiteral("Рабочее место не сохранено: потеряна связь")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("добавлен монитор САМСУНГ")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("изменений не было")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("()")), qPrintable(message));
    // The server's own words, if any, only on the last line.
    const QStringList lines = message.split('\n');
    // Every line except the last has no Latin letters, so any server text in English can only be
    // on the last line.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(!lines.at(i).contains(QRegularExpression("[A-Za-z]")), qPrintable(lines.at(i)));
    // The editor stays with what was typed; the monitor went with the server's rollback.
    QVERIFY(bench.editor->isVisible());
    QCOMPARE(bench.control<QLineEdit>("kabnum")->text(), QStringLiteral("777"));
    // The device work list is empty because its work went with the server's rollback.
    QVERIFY(bench.editor->deviceWork().isEmpty());
    // A new session, opened after the kill, to look at what the server kept.
    auto checker = bench.reg.openSession();
    QCOMPARE(count(*checker, "INVENT_DEVREESTR", where("DEVID", monitor)), 0);
    // The monitor grid is read again: three fixture rows for an existing workstation, none for a
    // new one.
    QCOMPARE(bench.editor->grid(2)->model()->rowCount(), existing ? 3 : 0);
    QVERIFY(bench.context->refreshes.isEmpty());

    // The next "Сохранить" connects again and saves in a new transaction.
    bench.context->scripted.shown.clear();
    // The second save reconnects and commits. The dialog closes accepted, with one refresh and the
    // typed room stored.
    bench.editor->saveClicked();
    QVERIFY2(
        bench.context->scripted.shown.isEmpty(),
        qPrintable(
            bench.context->scripted.texts(ScriptedUserInterface::Shown::Kind::Error).join('\n')));
    QVERIFY(!bench.editor->isVisible());
    QCOMPARE(bench.editor->result(), int(QDialog::Accepted));
    QCOMPARE(bench.context->refreshes, QStringList{QString()});
    QCOMPARE(count(*checker, "INVENT_ARMS", where("ARMID", editedArm) + " AND ROOM='777'"), 1);
}

// The device dialog's save finds the connection lost: the dialog stays with
// what was typed, names the editor's device work that went with the
// transaction, and its next save stores the device in a new one.
void tst_WorkstationEditor::lostConnectionKeepsDeviceDialog()
{
    // PostgreSQL only. The printer added first is the editor's device work that the loss will take
    // with it.
    Bench bench(QStringLiteral("postgresql"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    const int printer = bench.addDevice(3, QStringLiteral("КЭНОН"));
    QVERIFY(printer > 0);

    bool firstSave = true;
    QString modelAfterLoss;
    bench.editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
        dialog.findChild<QLineEdit *>("Model")->setText(QStringLiteral("БЕНКУ"));
        // The kill happens inside the dialog, after the model is typed and before its first save.
        killOtherSessions(*bench.other);
        firstSave = dialog.save();
        // Read after the failed save, to show that the dialog kept what was typed.
        modelAfterLoss = dialog.findChild<QLineEdit *>("Model")->text();
        // This save stores the monitor in a new transaction. Afterwards deviceWork lists only that
        // monitor.
        dialog.save();
        return dialog.result();
    });
    bench.control<QPushButton>("AddMon")->click();

    QVERIFY(!firstSave);
    QCOMPARE(modelAfterLoss, QStringLiteral("БЕНКУ"));
    const QStringList messages = bench.context->scripted.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Устройство не сохранено: потеряна связь")),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QStringLiteral("добавлен принтер КЭНОН")),
             qPrintable(messages.first()));
    QCOMPARE(bench.editor->deviceWork(), QStringList{QStringLiteral("добавлен монитор БЕНКУ")});

    // The editor's save commits the monitor. The printer is not saved again.
    bench.editor->saveClicked();
    QCOMPARE(bench.editor->result(), int(QDialog::Accepted));
    auto checker = bench.reg.openSession();
    QCOMPARE(count(*checker, "INVENT_DEVREESTR", "MODEL='БЕНКУ'"), 1);
    QCOMPARE(count(*checker, "INVENT_DEVREESTR", where("DEVID", printer)), 0);
}

void tst_WorkstationEditor::changedMeanwhile_data()
{
    addBackendColumn();
    // The choice is the index of the button pressed, as the row names show. 0 saves the user's
    // values, 1 takes the other user's (or gives up on a deleted workstation), 2 goes back to
    // editing. An empty roomAfter means the row is gone. An empty shownRoom means the editor has
    // closed.
    QTest::addColumn<bool>("deleted");      // the other user deleted the workstation
    QTest::addColumn<int>("choice");        // the button pressed
    QTest::addColumn<QString>("roomAfter"); // in the register after the first save
    QTest::addColumn<QString>("shownRoom"); // in the editor when it stays open
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": save mine over theirs")) << b << false << 0 << "555"
                                                                 << "";
        QTest::newRow(qPrintable(b + ": take theirs")) << b << false << 1 << "202"
                                                       << "202";
        QTest::newRow(qPrintable(b + ": back to editing")) << b << false << 2 << "202"
                                                           << "555";
        QTest::newRow(qPrintable(b + ": deleted, save again")) << b << true << 0 << "555"
                                                               << "";
        QTest::newRow(qPrintable(b + ": deleted, give up")) << b << true << 1 << ""
                                                            << "";
        QTest::newRow(qPrintable(b + ": deleted, back to editing")) << b << true << 2 << ""
                                                                    << "555";
    }
}

// Two people on one workstation: another user saves it while the editor is
// open. The editor's save says so, shows both, and does as the user chooses.
void tst_WorkstationEditor::changedMeanwhile()
{
    QFETCH(QString, backend);
    QFETCH(bool, deleted);
    QFETCH(int, choice);
    QFETCH(QString, roomAfter);
    QFETCH(QString, shownRoom);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    bench.editor->show();
    bench.type("kabnum", QStringLiteral("555"));
    // The other session changes or deletes the workstation and commits after the editor has read
    // it.
    TOraQuery other(bench.other.get());
    other.setSql(deleted
                     ? QStringLiteral("delete from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=10")
                     : QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set ROOM='202', "
                                      "OWNFAM='ПЕТРОВ' where ARMID=10"));
    other.execute();
    bench.other->commit();

    // The answer has to be queued before the save, because the question is asked during
    // saveClicked().
    bench.context->scripted.choiceAnswers.enqueue(choice);
    bench.editor->saveClicked();

    const QStringList asked =
        bench.context->scripted.texts(ScriptedUserInterface::Shown::Kind::Question);
    QCOMPARE(asked.size(), 1);
    if (deleted) {
        QVERIFY2(asked.first().startsWith(QStringLiteral("АРМ № 10 удалил другой пользователь")),
                 qPrintable(asked.first()));
    } else {
        // Their values beside the user's; the fields nobody changed are left out.
        QVERIFY2(asked.first().contains(
                     QStringLiteral("№ кабинета: было \"101\", теперь \"202\", у вас \"555\"")),
                 qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral(
                     "Фамилия: было \"ИВАНОВ\", теперь \"ПЕТРОВ\", у вас \"ИВАНОВ\"")),
                 qPrintable(asked.first()));
        // Fields that nobody changed, such as the first name, are not in the question.
        QVERIFY2(!asked.first().contains(QStringLiteral("Имя:")), qPrintable(asked.first()));
    }
    auto checker = bench.reg.openSession();
    const QVariant room = scalar(
        *checker, QStringLiteral("select ROOM from ZEM_DEVELOPER.INVENT_ARMS@PROD where ARMID=10"));
    // scalar() gives a null value when the row no longer exists; that case is compared as an empty
    // room.
    QCOMPARE(room.isNull() ? QString() : room.toString(), roomAfter);
    QCOMPARE(bench.editor->isVisible(), !shownRoom.isEmpty());
    if (!shownRoom.isEmpty()) {
        QCOMPARE(bench.control<QLineEdit>("kabnum")->text(), shownRoom);
        // Nothing is held while the user thinks: the other user can save.
        other.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME='КАДРЫ' "
                                    "where DEPT_ID=1"));
        other.execute();
        bench.other->commit();
    }
    // After "take theirs" the editor shows ПЕТРОВ. A second save raises no new question and closes
    // the dialog accepted.
    if (choice == 1 && !deleted) {
        // Their values are now the ones read: the next save asks nothing.
        QCOMPARE(bench.control<QLineEdit>("userfam")->text(), QStringLiteral("ПЕТРОВ"));
        bench.editor->saveClicked();
        QCOMPARE(
            asked.size(),
            bench.context->scripted.texts(ScriptedUserInterface::Shown::Kind::Question).size());
        QCOMPARE(bench.editor->result(), int(QDialog::Accepted));
    }
}

void tst_WorkstationEditor::deviceChangedMeanwhile_data()
{
    addBackendColumn();
    QTest::addColumn<int>("choice");     // the button pressed
    QTest::addColumn<QString>("invNum"); // stored in the end
    // 0 stores the user's inventory number "М-901", 1 stores the other user's "ЧУЖОЙ". The model
    // НОВАЯ typed by the user is stored in both cases.
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": save mine over theirs")) << b << 0 << "М-901";
        QTest::newRow(qPrintable(b + ": take theirs")) << b << 1 << "ЧУЖОЙ";
    }
}

// Another user changes a monitor while its dialog is open: the dialog's save
// shows both and does as the user chooses; the user's own edit stays either way.
void tst_WorkstationEditor::deviceChangedMeanwhile()
{
    QFETCH(QString, backend);
    QFETCH(int, choice);
    QFETCH(QString, invNum);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    DevGrid *monitors = bench.editor->grid(2);
    // Moves the current row to monitor 901, so that the dialog opened below edits that device.
    for (int row = 0; row < monitors->model()->rowCount(); ++row) {
        if (monitors->deviceModel().deviceRow(row).devId == 901)
            monitors->setCurrentIndex(monitors->model()->index(row, 1));
    }
    QString invNumShown;
    bench.editor->setDeviceDialogRunner([&](DeviceDialog &dialog) {
        dialog.findChild<QLineEdit *>("Model")->setText(QStringLiteral("НОВАЯ"));
        TOraQuery other(bench.other.get());
        // The other user commits a new inventory number while the dialog is open, after the model
        // was typed.
        other.setSql(QStringLiteral("update ZEM_DEVELOPER.INVENT_DEVREESTR@PROD set "
                                    "INVNUM='ЧУЖОЙ' where DEVID=901"));
        other.execute();
        bench.other->commit();
        bench.context->scripted.choiceAnswers.enqueue(choice);
        // If the first save goes through, the dialog is done. If not, the dialog stays open with
        // their inventory number shown, and the second save asks nothing.
        if (dialog.save())
            return dialog.result();
        invNumShown = dialog.findChild<QLineEdit *>("InvNum")->text();
        dialog.save(); // theirs taken: no question now
        return dialog.result();
    });
    bench.editor->openDeviceDialog(2, false);
    // Saving the editor commits the monitor change, which is then checked from a new session.
    bench.editor->saveClicked();

    const QStringList questions =
        bench.context->scripted.texts(ScriptedUserInterface::Shown::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(QStringLiteral(
                 "Инвентарный номер: было \"М-901\", теперь \"ЧУЖОЙ\", у вас \"М-901\"")),
             qPrintable(questions.first()));
    // After "take theirs" the dialog shows the other user's inventory number.
    if (choice == 1)
        QCOMPARE(invNumShown, QStringLiteral("ЧУЖОЙ"));
    QCOMPARE(bench.editor->result(), int(QDialog::Accepted));
    auto checker = bench.reg.openSession();
    QCOMPARE(count(*checker, "INVENT_DEVREESTR",
                   QStringLiteral("DEVID=901 AND MODEL='НОВАЯ' AND INVNUM='%1'").arg(invNum)),
             1);
}

// SQLite only, since the busy timeout and locking belong to that engine.
void tst_WorkstationEditor::sqliteWriterWaitsForEditor()
{
    // A second program writing to the register while an editor holds changes
    // waits for the busy timeout and is then told the register is locked.
    Bench bench(QStringLiteral("sqlite"));
    REQUIRE_REGISTER(bench.reg);
    bench.editor->prepare(armId, true);
    // Adding a printer leaves the editor holding an uncommitted write.
    QVERIFY(bench.addDevice(3) > 0);

    TOraQuery write(bench.other.get());
    write.setSql("update ZEM_DEVELOPER.INVENT_DEPTS@PROD set DEPT_NAME='КАДРЫ' where DEPT_ID=1");
    // The writer's connection waits for a lock as long as the engine says.
    bench.other->connectToDatabase();
    QSqlQuery busyTimeout(bench.other->database());
    QVERIFY(busyTimeout.exec(QStringLiteral("PRAGMA busy_timeout")) && busyTimeout.next());
    // The writer waits exactly as long as the engine's configured busy timeout.
    QCOMPARE(busyTimeout.value(0).toInt(), SqliteEngine::busyTimeoutMs);
    QString failure;
    // The update or its commit throws DbError after the wait. The server text is expected to say
    // the register is busy.
    try {
        write.execute();
        bench.other->commit();
    } catch (const DbError &error) {
        failure = error.serverText();
    }
    QVERIFY2(failure.contains("занят"), qPrintable(failure));
    // Rolling back ends the writer's failed transaction, so it holds nothing while the editor
    // saves.
    bench.other->rollback();

    // Once the editor's save ends its transaction, the same write goes through.
    bench.editor->saveClicked();
    QCOMPARE(bench.context->refreshes, QStringList{QString()});
    write.execute();
    bench.other->commit();
    QCOMPARE(count(*bench.session, "INVENT_DEPTS", "DEPT_NAME='КАДРЫ'"), 1);
    // The count of links includes the printer added above, so the writer's failed try and its
    // retry lost none of the editor's work.
    QCOMPARE(count(*bench.session, "INVENT_ARMDEVS", "ARMID=10"), 7); // nothing lost
}

// Creates the QApplication that the widget tests need and runs every slot in order.
QTEST_MAIN(tst_WorkstationEditor)
#include "tst_workstationeditor.moc"
