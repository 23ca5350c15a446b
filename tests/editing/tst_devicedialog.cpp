/*
 * Drives the workstation editor's device dialog against each test backend and checks both what the
 * dialog shows and what it writes. Each test builds a Bench, which loads the fixture into a
 * register, opens one session and sets up the editor for workstation 10. The dialog is then opened
 * through the editor with a runner that hands it to a test callback, and the dialog's result goes
 * back to the editor. Callbacks fill fields as a user would. The test then reads INVENT_DEVREESTR,
 * INVENT_SHIPS and INVENT_ARMDEVS over the same session, which sees the editor's uncommitted work.
 * Cancelling the editor must afterwards undo every change, and messages and errors are collected
 * by scripted user interfaces.
 */
#include "devgrid.h"
#include "devicedialog.h"
#include "editfixture.h"
#include "findcontrol.h"
#include "guardedapplication.h"
#include "scripteduserinterface.h"
#include "testappcontext.h"
#include "workstationeditor.h"

#include "datefield.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace EditFixture;

namespace {

// The no-name entry of the configuration list: choosing it opens the processor, memory and disk
// fields for the unit's own values, which are saved in a row named AUTOSB$DEVID followed by the
// unit's id.
const QString noName = QStringLiteral("*БЕЗ_ИМЕНИ*");

// The editor on workstation 10 of the fixture, in its own transaction.
struct Bench
{
    // When the backend's register is not valid the constructor stops at once, and session, context
    // and editor stay null; every test runs REQUIRE_REGISTER right after construction, before
    // touching them.
    explicit Bench(const QString &backend)
        : reg(backend)
    {
        if (!reg.isValid())
            return;
        load(reg);
        session = reg.openSession();
        session->connectToDatabase();
        // The context and the editor are built on this one session, so queries through s() see the
        // editor's uncommitted changes, while a second session opened from reg does not.
        context = std::make_unique<TestAppContext>(*session);
        editor = std::make_unique<WorkstationEditor>(*context, nullptr);
        editor->prepare(armId, true);
    }

    TOraSession &s() { return *session; }

    // Makes the grid's current row the one of the device.
    bool selectDevice(int devType, int devId)
    {
        // Matches on the id stored in each model row rather than on a row number, so it still
        // finds a device after the grid is re-read and reordered; false means no row holds the id,
        // which deleteDevice uses to prove a row is gone.
        DevGrid *grid = editor->grid(devType);
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            if (grid->deviceModel().deviceRow(row).devId == devId) {
                grid->setCurrentIndex(grid->model()->index(row, 1));
                return true;
            }
        }
        return false;
    }

    // Opens the device dialog as the editor does and lets fill act on it.
    void runDialog(int devType, int devId, const std::function<void(DeviceDialog &)> &fill)
    {
        // The runner takes the place of the editor's own way of running the dialog: fill acts on
        // the dialog the editor built, and the dialog's result() is handed back to the editor as
        // the outcome.
        editor->setDeviceDialogRunner([&fill](DeviceDialog &dialog) {
            fill(dialog);
            return dialog.result();
        });
        // devId 0 asks the editor for a new device of the type; any other id is first made the
        // grid's current row so the dialog edits it, and a failed selection returns through
        // QVERIFY without opening anything.
        if (devId == 0) {
            editor->openDeviceDialog(devType, true);
        } else {
            QVERIFY(selectDevice(devType, devId));
            editor->openDeviceDialog(devType, false);
        }
    }

    // Declared in dependency order: members are destroyed in reverse, so the editor goes before
    // the context it was built on, and the context before the session it was given.
    TestRegister reg;
    std::unique_ptr<TOraSession> session;
    std::unique_ptr<TestAppContext> context;
    std::unique_ptr<WorkstationEditor> editor;
};

template<typename W>
W *control(const DeviceDialog &dialog, const char *name)
{
    return findControl<W>(&dialog, name);
}

// Setting the index in code does not make Qt emit activated, which it raises only for user
// choices, so the signal is emitted by hand and the dialog loads the chosen configuration as it
// would after a click.
void choose(DeviceDialog &dialog, const QString &confName)
{
    auto *list = control<QComboBox>(dialog, "conflist");
    const int index = list->findText(confName);
    // An unknown name fails the test with the name as message, and QVERIFY2 returns before the
    // negative index could be used.
    QVERIFY2(index >= 0, qPrintable(confName));
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// Unlike setText, insert passes the text through the line edit's validator, so the field ends up
// holding what typing would give; valueChecks uses setText instead, to get rejected text through
// to the save checks.
void typeInto(DeviceDialog &dialog, const char *name, const QString &text)
{
    auto *edit = control<QLineEdit>(dialog, name);
    edit->clear();
    edit->insert(text); // as typed: through the field's validator
}

// Reads one column of one INVENT_SHIPS row; the tests treat an invalid result as the row not
// existing, and a ship id of 0 finds no row.
QVariant shipField(TOraSession &s, const QString &field, qint64 shipId)
{
    return scalar(s, QStringLiteral("select %1 from ZEM_DEVELOPER.INVENT_SHIPS@PROD where "
                                    "SHIPID=%2")
                         .arg(field)
                         .arg(shipId));
}

// A unit with no configuration reads as 0, since toLongLong on a null value gives 0.
qint64 shipOfUnit(TOraSession &s, int devId)
{
    return scalar(s, QStringLiteral("select SHIPID from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD "
                                    "where DEVID=%1")
                         .arg(devId))
        .toLongLong();
}

// The catalogue rows as the fixture made them, to see they are untouched.
QString namedConfigurations(TOraSession &s)
{
    TOraQuery query(&s);
    // AUTOSB rows are left out because saving or deleting a unit may create or drop them; what
    // remains must never change.
    query.setSql(QStringLiteral("select SHIPID, NAME, CPU, RAM, HDD from "
                                "ZEM_DEVELOPER.INVENT_SHIPS@PROD where NAME not like "
                                "'AUTOSB%' order by SHIPID"));
    query.open();
    QStringList rows;
    // Each row becomes its fields joined by commas, and rows are joined by semicolons, so two
    // snapshots compare as single strings.
    for (; !query.eof(); query.next()) {
        QStringList fields;
        for (int i = 0; i < query.fieldCount(); ++i)
            fields << query.fieldValue(i).toString();
        rows << fields.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(';'));
}

} // namespace

// Each slot that has a _data twin runs once per data row, and every row begins with a backend
// column, so each case repeats for every test backend.
class tst_DeviceDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prepare_data();
    void prepare();
    void systemUnitSave_data();
    void systemUnitSave();
    void valueChecks_data();
    void valueChecks();
    void otherTypeSave_data();
    void otherTypeSave();
    void deleteDevice_data();
    void deleteDevice();
    // Only the backend rows, since this case needs no other columns.
    void failingConfigurationListIsShown_data() { addBackendRows(); }
    void failingConfigurationListIsShown();

public:
    // The error box of the application object, for what no window caught.
    ScriptedUserInterface *applicationUi = nullptr;
};

void tst_DeviceDialog::prepare_data()
{
    addBackendColumn();
    // devId 0 means a new device of the type; caption is the expected window title.
    QTest::addColumn<int>("devType");
    QTest::addColumn<int>("devId");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("choice"); // "" when no configuration is chosen
    QTest::addColumn<QString>("cpu");
    // cpuEnabled is false only for a named configuration and for a unit whose configuration is
    // gone; no-name and the other device types leave the field open.
    QTest::addColumn<bool>("cpuEnabled");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("writtenOff");
    QTest::addColumn<QDate>("date");
    // Every new device, whatever its type, is expected to open with this same installation date.
    const QDate start(2013, 4, 20);
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(b + ": " + name));
        };
        row("new unit") << b << 1 << 0 << "Сист. блок - новый" << noName << "" << true << ""
                        << false << start;
        row("unit with own values") << b << 1 << 900 << "Сист. блок № 900 - правка" << noName
                                    << "2000" << true << "" << false << QDate(2012, 3, 1);
        row("unit with a named configuration")
            << b << 1 << 904 << "Сист. блок № 904 - правка"
            << "OFFICE-1"
            << "3000" << false << "" << false << QDate(2012, 3, 5);
        // Unit 905 points at a configuration that is gone: no list entry is current, and the
        // processor field is empty and closed.
        row("unit whose configuration is gone") << b << 1 << 905 << "Сист. блок № 905 - правка"
                                                << ""
                                                << "" << false << "" << false << QDate(2012, 3, 6);
        row("written-off monitor") << b << 2 << 902 << "Монитор № 902 - правка"
                                   << ""
                                   << "" << true << "LG" << true << QDate(2012, 3, 3);
        row("new monitor") << b << 2 << 0 << "Монитор - новый"
                           << ""
                           << "" << true << "" << false << start;
        row("new printer") << b << 3 << 0 << "Принтер - новый"
                           << ""
                           << "" << true << "" << false << start;
        row("new UPS") << b << 4 << 0 << "Блок UPS - новый"
                       << ""
                       << "" << true << "" << false << start;
    }
}

void tst_DeviceDialog::prepare()
{
    QFETCH(QString, backend);
    QFETCH(int, devType);
    QFETCH(int, devId);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    // ran guards against the runner never being called, which would pass every check in the
    // callback without running it.
    bool ran = false;
    bench.runDialog(devType, devId, [&](DeviceDialog &dialog) {
        ran = true;
        QTEST(dialog.windowTitle(), "caption");
        auto *list = control<QComboBox>(dialog, "conflist");
        // A current index below 0 is compared as an empty string, which the row for unit 905
        // expects.
        QTEST(list->currentIndex() < 0 ? QString() : list->currentText(), "choice");
        QTEST(control<QLineEdit>(dialog, "cpu")->text(), "cpu");
        QTEST(control<QLineEdit>(dialog, "cpu")->isEnabled(), "cpuEnabled");
        QTEST(control<QLineEdit>(dialog, "Model")->text(), "model");
        QTEST(control<QCheckBox>(dialog, "UtlFlag")->isChecked(), "writtenOff");
        QTEST(control<DateField>(dialog, "InstDate")->date(), "date");
        const bool unit = devType == 1;
        // A unit shows the case parameters instead of the model field, and every other type shows
        // the reverse.
        QCOMPARE(control<QLineEdit>(dialog, "Model")->isHidden(), unit);
        QCOMPARE(control<QGroupBox>(dialog, "case_params")->isHidden(), !unit);
        // The buttons follow the rows up, below the last shown control.
        const QWidget *last =
            unit ? static_cast<QWidget *>(control<QGroupBox>(dialog, "case_params"))
                 : control<DateField>(dialog, "InstDate");
        const QPushButton *save = control<QPushButton>(dialog, "save");
        // Save must lie below the last control still shown and end inside the dialog, so the
        // layout that moves the buttons up cannot leave them overlapping or cut off.
        QVERIFY(save->y() > last->geometry().bottom());
        QVERIFY(save->geometry().bottom() < dialog.height());
        if (unit) {
            // The catalogue's names, sorted, with the no-name choice in its place and
            // the automatic configurations left out.
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            // Names come in character-code order: '(' precedes '*', which precedes letters, so the
            // old P4 entry comes first, then no-name, then CELERON and OFFICE-1; no AUTOSB entry
            // appears.
            QCOMPARE(items, QStringList({"(СТАРЫЙ) P4", noName, "CELERON", "OFFICE-1"}));
        } else {
            // Other types have a fixed height: the outer height less the frame allowance.
            QCOMPARE(dialog.height(),
                     DeviceDialog::otherTypesOuterHeight - DeviceDialog::frameAllowance);
        }
        return;
    });
    QVERIFY(ran);
}

void tst_DeviceDialog::systemUnitSave_data()
{
    addBackendColumn();
    QTest::addColumn<int>("devId");      // 0: a new unit
    QTest::addColumn<QString>("choice"); // a name, noName, or "" after "Очистить поля"
    QTest::addColumn<bool>("writtenOff");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(b + ": " + name));
        };
        row("new unit, own values") << b << 0 << noName << false;
        row("new unit, written off, named") << b << 0 << "CELERON" << true;
        row("own values saved again") << b << 900 << noName << false;
        row("own values to a named configuration") << b << 900 << "CELERON" << false;
        row("named configuration to own values") << b << 904 << noName << true;
        row("named to another named") << b << 904 << "CELERON" << false;
        row("own values to no configuration") << b << 900 << "" << false;
    }
}

void tst_DeviceDialog::systemUnitSave()
{
    QFETCH(QString, backend);
    QFETCH(int, devId);
    QFETCH(QString, choice);
    QFETCH(bool, writtenOff);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    TOraSession &s = bench.s();
    // Snapshot of the named catalogue taken before any change, compared again after saving and
    // after cancelling.
    const QString catalogue = namedConfigurations(s);
    const qint64 shipBefore = devId ? shipOfUnit(s, devId) : 0;
    // hadOwn is true when the unit's current configuration is its automatic one; for a new unit
    // shipBefore is 0, no row is found, and it is false.
    const bool hadOwn = shipField(s, "NAME", shipBefore).toString().startsWith("AUTOSB$DEVID");
    const qint64 shipsBefore = count(s, "INVENT_SHIPS");

    int savedId = 0;
    bench.runDialog(1, devId, [&](DeviceDialog &dialog) {
        // An empty choice presses the clear button instead of picking a list entry, which leaves
        // the unit with no configuration.
        if (choice.isEmpty()) {
            control<QPushButton>(dialog, "clear")->click();
        } else {
            choose(dialog, choice);
            if (choice == noName) {
                typeInto(dialog, "cpu", "2400");
                typeInto(dialog, "ram", "1024");
                typeInto(dialog, "hdd", "80");
            }
        }
        typeInto(dialog, "InvNum", " сб 77 ");
        control<QCheckBox>(dialog, "UtlFlag")->setChecked(writtenOff);
        // save() must succeed inside the callback; deviceId() then holds the id given to a new
        // unit, or the edited unit's id.
        QVERIFY(dialog.save());
        savedId = dialog.deviceId();
    });
    QVERIFY(savedId > 0);
    if (devId)
        QCOMPARE(savedId, devId);
    // The save must not have raised any message box.
    QVERIFY(bench.context->scripted.shown.isEmpty());

    const qint64 ship = shipOfUnit(s, savedId);
    // Worked case: unit 900, which has its own values, saved again with no-name keeps its row, so
    // ship equals shipBefore and the count holds; a new unit gains a fresh AUTOSB row and the
    // count rises by one.
    if (choice == noName) {
        QCOMPARE(shipField(s, "NAME", ship).toString(), "AUTOSB$DEVID" + QString::number(savedId));
        QCOMPARE(shipField(s, "CPU", ship).toInt(), 2400);
        QCOMPARE(shipField(s, "RAM", ship).toInt(), 1024);
        QCOMPARE(shipField(s, "HDD", ship).toInt(), 80);
        // Updated in place when it had its own values, otherwise one row more.
        QCOMPARE(ship == shipBefore, hadOwn);
        QCOMPARE(count(s, "INVENT_SHIPS"), shipsBefore + (hadOwn ? 0 : 1));
    } else {
        // A named choice must link the unit to that catalogue row; after clearing, the unit must
        // link to 0.
        const qint64 named = choice.isEmpty()
                                 ? 0
                                 : scalar(s, "select SHIPID from ZEM_DEVELOPER.INVENT_SHIPS@PROD "
                                             "where NAME='" +
                                                 choice + "'")
                                       .toLongLong();
        QCOMPARE(ship, named);
        // Its automatic configuration goes when it leaves it.
        QCOMPARE(count(s, "INVENT_SHIPS"), shipsBefore - (hadOwn ? 1 : 0));
        if (hadOwn)
            QVERIFY(!shipField(s, "NAME", shipBefore).isValid());
    }
    QCOMPARE(namedConfigurations(s), catalogue);
    // The number was typed as " сб 77 " and must be stored trimmed and upper-cased.
    QCOMPARE(scalar(s, "select INVNUM from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD where DEVID=" +
                           QString::number(savedId))
                 .toString(),
             "СБ 77");
    QCOMPARE(scalar(s, "select UTLFLAG from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD where DEVID=" +
                           QString::number(savedId) + " and ARMID=10")
                 .toInt(),
             writtenOff ? 1 : 0);
    // Exactly one link row for the device, whether it is new or edited.
    QCOMPARE(count(s, "INVENT_ARMDEVS", "DEVID=" + QString::number(savedId)), 1);

    // The grid was re-read and shows the unit under its configuration's name.
    QVERIFY(bench.selectDevice(1, savedId));
    DevGrid *grid = bench.editor->grid(1);
    const DeviceRow shown = grid->deviceModel().deviceRow(grid->currentRowIndex());
    QCOMPARE(shown.model, choice);
    QCOMPARE(shown.utlFlag, writtenOff ? "+" : "");

    // Nothing of it outlives a cancelled editor.
    auto other = bench.reg.openSession();
    other->connectToDatabase();
    QCOMPARE(shipOfUnit(*other, savedId), shipBefore);
    // Cancelling rolls back everything, including automatic configurations created or dropped by
    // the save.
    bench.editor->cancelClicked();
    QCOMPARE(shipOfUnit(s, savedId), shipBefore);
    QCOMPARE(namedConfigurations(s), catalogue);
    QCOMPARE(count(s, "INVENT_SHIPS"), shipsBefore);
}

void tst_DeviceDialog::valueChecks_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("ram");
    QTest::addColumn<QString>("hdd");
    // message is the one box expected, and focus names the field that must hold focus after it.
    QTest::addColumn<QString>("message"); // "" when the unit is saved
    QTest::addColumn<QString>("focus");
    const QString cpuMessage = QStringLiteral("Неверно задано значение частоты ЦПУ!");
    const QString ramMessage = QStringLiteral("Неверно задано значение размера ОЗУ!");
    const QString hddMessage = QStringLiteral("Неверно задано значение объема HDD!");
    for (const QString &b : testBackends()) {
        const auto row = [&b](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(b + ": " + name));
        };
        row("letters in processor") << b << noName << "ABC"
                                    << "1024"
                                    << "80" << cpuMessage << "cpu";
        row("-1 in processor") << b << noName << "-1"
                               << "1024"
                               << "80" << cpuMessage << "cpu";
        row("empty processor") << b << noName << ""
                               << "1024"
                               << "80" << cpuMessage << "cpu";
        // Checks run processor, then memory, then disk, so only the first bad field is reported,
        // as this row and the next memory row show.
        row("all wrong: processor first") << b << noName << "ABC"
                                          << "-1"
                                          << "" << cpuMessage << "cpu";
        row("letters in memory") << b << noName << "2400"
                                 << "ABC"
                                 << "80" << ramMessage << "ram";
        row("-1 in memory, disk empty") << b << noName << "2400"
                                        << "-1"
                                        << "" << ramMessage << "ram";
        row("empty memory") << b << noName << "2400"
                            << ""
                            << "80" << ramMessage << "ram";
        row("letters in disk") << b << noName << "2400"
                               << "1024"
                               << "ABC" << hddMessage << "hdd";
        row("-1 in disk") << b << noName << "2400"
                          << "1024"
                          << "-1" << hddMessage << "hdd";
        row("empty disk") << b << noName << "2400"
                          << "1024"
                          << "" << hddMessage << "hdd";
        row("other negative size") << b << noName << "2400"
                                   << "-512"
                                   << "80" << ramMessage << "ram";
        // 0 is accepted as a size, while negatives, letters and empty text are not.
        row("zeros are sizes") << b << noName << "0"
                               << "0"
                               << "0"
                               << ""
                               << "";
        // With a named configuration the size fields are closed: nothing is typed into them and no
        // check runs.
        row("named configuration is not examined") << b << "CELERON"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "";
    }
}

void tst_DeviceDialog::valueChecks()
{
    QFETCH(QString, backend);
    QFETCH(QString, choice);
    QFETCH(QString, cpu);
    QFETCH(QString, ram);
    QFETCH(QString, hdd);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    const qint64 devices = count(bench.s(), "INVENT_DEVREESTR");
    const qint64 ships = count(bench.s(), "INVENT_SHIPS");
    bench.runDialog(1, 0, [&](DeviceDialog &dialog) {
        // Shown and exposed so that focusWidget can report where the failed check put the focus.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        choose(dialog, choice);
        // Typed values reach the fields of a named configuration only if they are open.
        for (const auto &[name, text] : {std::pair{"cpu", cpu}, {"ram", ram}, {"hdd", hdd}}) {
            auto *edit = control<QLineEdit>(dialog, name);
            if (edit->isEnabled())
                edit->setText(text);
        }
        const bool saved = dialog.save();
        // save returns false exactly when a message is expected, and the message list then holds
        // only that message.
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(bench.context->scripted.messages(),
                 message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) {
            // A rejected save leaves the dialog open, with focus on the field it complained about.
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.focusWidget(), control<QLineEdit>(dialog, qPrintable(focus)));
        }
    });
    // A registry row is added only on success, and an automatic configuration row only when a
    // no-name unit was saved.
    QCOMPARE(count(bench.s(), "INVENT_DEVREESTR"), devices + (message.isEmpty() ? 1 : 0));
    QCOMPARE(count(bench.s(), "INVENT_SHIPS"),
             ships + (message.isEmpty() && choice == noName ? 1 : 0));
}

void tst_DeviceDialog::otherTypeSave_data()
{
    addBackendColumn();
    QTest::addColumn<int>("devType");
    QTest::addColumn<int>("devId");
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": new monitor")) << b << 2 << 0;
        QTest::newRow(qPrintable(b + ": written-off monitor back in service")) << b << 2 << 902;
        QTest::newRow(qPrintable(b + ": new printer")) << b << 3 << 0;
        QTest::newRow(qPrintable(b + ": new UPS")) << b << 4 << 0;
    }
}

void tst_DeviceDialog::otherTypeSave()
{
    QFETCH(QString, backend);
    QFETCH(int, devType);
    QFETCH(int, devId);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    TOraSession &s = bench.s();
    // Link rows before saving: a new device must add one, and an edited one must not.
    const qint64 links = count(s, "INVENT_ARMDEVS");
    const QDate date(2019, 11, 30);
    int savedId = 0;
    bench.runDialog(devType, devId, [&](DeviceDialog &dialog) {
        // Typed with padding and in lower case; the registry must hold the model trimmed and
        // upper-cased, as "HP LASERJET".
        typeInto(dialog, "Model", "  hp laserjet ");
        typeInto(dialog, "InvNum", "инв-5");
        control<DateField>(dialog, "InstDate")->setDate(date);
        control<QCheckBox>(dialog, "UtlFlag")->setChecked(false);
        // Enter anywhere in the dialog saves it.
        QTest::keyClick(control<QLineEdit>(dialog, "InvNum"), Qt::Key_Return);
        savedId = dialog.deviceId();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    });
    QVERIFY(savedId > 0);
    const QString where = QStringLiteral(" where DEVID=%1").arg(savedId);
    QCOMPARE(scalar(s, "select MODEL from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD" + where).toString(),
             "HP LASERJET");
    QCOMPARE(scalar(s, "select DEVTYPE from ZEM_DEVELOPER.INVENT_DEVREESTR@PROD" + where).toInt(),
             devType);
    // Other types are saved with no configuration, so their SHIPID stays null.
    QCOMPARE(
        count(s, "INVENT_DEVREESTR", QStringLiteral("DEVID=%1 and SHIPID is null").arg(savedId)),
        1);
    // The installation date is stored on the workstation link row, not in the registry.
    QCOMPARE(TOraQuery::toDateTime(
                 scalar(s, "select INSDATE from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD" + where))
                 .date(),
             date);
    QCOMPARE(count(s, "INVENT_ARMDEVS"), links + (devId ? 0 : 1));
    QVERIFY(bench.selectDevice(devType, savedId));
    // In service again: the device's row comes before the written-off ones.
    DevGrid *grid = bench.editor->grid(devType);
    // Unchecking the flag on monitor 902 puts it back in service, so its grid row shows an empty
    // flag.
    QCOMPARE(grid->deviceModel().deviceRow(grid->currentRowIndex()).utlFlag, QString());
}

void tst_DeviceDialog::deleteDevice_data()
{
    addBackendColumn();
    QTest::addColumn<int>("devType");
    QTest::addColumn<int>("devId");
    QTest::addColumn<int>("shipId");
    // shipId is the unit's configuration row, or 0 for a monitor; shipGoes is true only for an
    // automatic configuration, which is deleted with the unit, while a named one stays.
    QTest::addColumn<bool>("shipGoes");
    for (const QString &b : testBackends()) {
        QTest::newRow(qPrintable(b + ": unit with own values")) << b << 1 << 900 << 504 << true;
        QTest::newRow(qPrintable(b + ": unit with a named configuration"))
            << b << 1 << 904 << 502 << false;
        QTest::newRow(qPrintable(b + ": monitor")) << b << 2 << 901 << 0 << false;
    }
}

void tst_DeviceDialog::deleteDevice()
{
    QFETCH(QString, backend);
    QFETCH(int, devType);
    QFETCH(int, devId);
    QFETCH(int, shipId);
    QFETCH(bool, shipGoes);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    TOraSession &s = bench.s();
    const qint64 ships = count(s, "INVENT_SHIPS");
    const qint64 links = count(s, "INVENT_ARMDEVS");
    const int rows = bench.editor->grid(devType)->model()->rowCount();
    QVERIFY(bench.selectDevice(devType, devId));
    // The confirmation is answered yes in advance, because Delete on the grid asks before
    // removing.
    bench.context->scripted.confirmAnswers.enqueue(true);
    QTest::keyClick(bench.editor->grid(devType), Qt::Key_Delete);

    QCOMPARE(count(s, "INVENT_DEVREESTR", "DEVID=" + QString::number(devId)), 0);
    QCOMPARE(count(s, "INVENT_SHIPS"), ships - (shipGoes ? 1 : 0));
    // Worked cases: row 504 is gone and reads invalid; row 502 stays and reads valid; a monitor's
    // shipId of 0 matches no row, so the result is invalid.
    QCOMPARE(shipField(s, "SHIPID", shipId).isValid(), !shipGoes && shipId != 0);
    QCOMPARE(count(s, "INVENT_ARMDEVS"), links); // the link row stays behind, unseen
    // The grid loses exactly one row, the device can no longer be selected, and no message was
    // shown.
    QCOMPARE(bench.editor->grid(devType)->model()->rowCount(), rows - 1);
    QVERIFY(!bench.selectDevice(devType, devId));
    QCOMPARE(bench.context->scripted.messages(), QStringList());

    // Cancelling brings back the device and any automatic configuration deleted with it.
    bench.editor->cancelClicked();
    QCOMPARE(count(s, "INVENT_DEVREESTR", "DEVID=" + QString::number(devId)), 1);
    QCOMPARE(count(s, "INVENT_SHIPS"), ships);
}

void tst_DeviceDialog::failingConfigurationListIsShown()
{
    QFETCH(QString, backend);
    Bench bench(backend);
    REQUIRE_REGISTER(bench.reg);
    // Errors left by earlier tests are dropped, so the errors checked below come from this dialog.
    applicationUi->shown.clear();
    bool stillWorks = false;
    bench.runDialog(1, 0, [&](DeviceDialog &dialog) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The statement that reads the chosen configuration fails from now on.
        auto other = bench.reg.openSession();
        // A separate session renames the table, so the dialog's next read of a chosen
        // configuration fails.
        other->executeNative(QStringLiteral("ALTER TABLE zem_developer.invent_ships RENAME TO "
                                            "invent_ships_gone"));
        auto *list = control<QComboBox>(dialog, "conflist");
        list->setFocus();
        // Chosen from the keyboard: the failure leaves a real event handler.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        // The dialog must survive the failure and still be shown.
        stillWorks = dialog.isVisible();
        // The table is renamed back before the dialog closes, so it exists again for the rest of
        // the run.
        other->executeNative(QStringLiteral("ALTER TABLE zem_developer.invent_ships_gone RENAME "
                                            "TO invent_ships"));
        dialog.reject();
    });
    QVERIFY(stillWorks);
    // The error reaches the application's interface, not the editor's scripted one, and the first
    // one must name the table.
    const QStringList errors = applicationUi->errors();
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.first().contains(QStringLiteral("invent_ships"), Qt::CaseInsensitive),
             qPrintable(errors.first()));
}

int main(int argc, char *argv[])
{
    // The guarded application reports what no window caught through ui; the test keeps a pointer
    // to the same object so failingConfigurationListIsShown can read what it received.
    GuardedApplication app(argc, argv);
    ScriptedUserInterface ui;
    app.setUserInterface(&ui);
    tst_DeviceDialog test;
    test.applicationUi = &ui;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_devicedialog.moc"
