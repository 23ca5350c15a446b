/*
 * Tests the system-unit configuration window by driving it through its child widgets, found by
 * object name, and checking both the widgets and the committed rows. Window bundles a
 * TestAppContext, which holds the session and records every message shown, with the form built on
 * it. Each test fills the catalogue with plain statements, opens and connects a session, builds
 * the window on that session, clicks or types, and then reads the register on a separate session.
 * Reading there shows only what the window committed.
 */
#include "configurationwindow.h"
#include "findcontrol.h"
#include "testappcontext.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The first line of the message after a failed save. The server's reason follows it on a second
// line.
const QString saveFailed = QStringLiteral("Ошибка сохранения конфигурации системного блока.");

// Every row of a statement as "a|b|c", read on a session of its own, so only
// what was committed shows.
QStringList committedRows(const TestRegister &reg, const QString &sql)
{
    // Opening a fresh session for each read keeps the window's uncommitted work out of the result.
    const auto session = reg.openSession();
    session->connectToDatabase();
    TOraQuery query(session.get());
    query.setSql(sql);
    query.open();
    QStringList rows;
    for (; !query.eof(); query.next()) {
        QStringList fields;
        for (int i = 0; i < query.fieldCount(); ++i)
            fields << TOraQuery::displayText(query.fieldValue(i));
        // Each row becomes its fields joined by '|', such as "PENTIUM 4|2400|512|80". The remove
        // test expects a NULL name to show as "5|".
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList ships(const TestRegister &reg)
{
    // Sorted by name, so automatic configurations (AUTOSB…) come before the named ones in every
    // expected list.
    return committedRows(reg, QStringLiteral("select NAME, CPU, RAM, HDD from "
                                             "ZEM_DEVELOPER.INVENT_SHIPS@PROD order by NAME"));
}

// Two named configurations and the automatic one of unit 7, which is in use.
void writeCatalogue(const TestRegister &reg)
{
    // The %3 placeholder takes CPU, RAM and HDD together as one comma-separated text. For example,
    // arg(9001).arg("PENTIUM 4", "2400, 512, 80") gives values (9001, 'PENTIUM 4', 2400, 512, 80).
    const QString insert = QStringLiteral("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD "
                                          "(SHIPID, NAME, CPU, RAM, HDD) values (%1, '%2', %3)");
    reg.exec(insert.arg(9001).arg(QStringLiteral("PENTIUM 4"), QStringLiteral("2400, 512, 80")));
    reg.exec(insert.arg(9002).arg(QStringLiteral("CORE I5"), QStringLiteral("3200, 8192, 500")));
    reg.exec(insert.arg(9003).arg(QStringLiteral("AUTOSB$DEVID7"), QStringLiteral("800, 128, 20")));
    // Device 5 uses configuration 9002, CORE I5; the remove test checks what happens to it when
    // CORE I5 goes.
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, "
                            "INVNUM, SHIPID) values (5, 1, 'INV5', 9002)"));
}

// Members are built in declaration order, so context must stay declared before form, which takes
// it in its constructor.
struct Window
{
    explicit Window(TOraSession &session, bool admin = true)
        : context(session, 1, admin)
        , form(context, nullptr)
    {
    }
    template<typename T>
    T *child(const char *name)
    {
        // Looks a control up by object name, such as "conflist" or "cpu", under the form.
        return findControl<T>(&form, name);
    }
    QComboBox *conflist() { return child<QComboBox>("conflist"); }
    QStringList listed()
    {
        QStringList names;
        for (int i = 0; i < conflist()->count(); ++i)
            names << conflist()->itemText(i);
        return names;
    }
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. It is
    // emitted by hand so the window reacts as to a pick from the list.
    void choose(const QString &name)
    {
        const int index = conflist()->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        conflist()->setCurrentIndex(index);
        Q_EMIT conflist()->activated(index);
    }
    // Setting only the edit text leaves no entry activated, so the window works from the typed
    // name and fields.
    void type(const QString &name, const QString &cpu, const QString &ram, const QString &hdd)
    {
        conflist()->setEditText(name);
        child<QLineEdit>("cpu")->setText(cpu);
        child<QLineEdit>("ram")->setText(ram);
        child<QLineEdit>("hdd")->setText(hdd);
    }
    // The name and the three numbers as shown. A cleared form compares equal to QStringList(4),
    // four empty strings.
    QStringList fields()
    {
        return {conflist()->currentText(), child<QLineEdit>("cpu")->text(),
                child<QLineEdit>("ram")->text(), child<QLineEdit>("hdd")->text()};
    }
    void click(const char *button) { child<QPushButton>(button)->click(); }

    TestAppContext context;
    ConfigurationWindow form;
};

} // namespace

class tst_ConfigurationWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listAndChoice_data();
    void listAndChoice();
    void save_data();
    void save();
    void failedSaveLeavesTransactionUsable_data();
    void failedSaveLeavesTransactionUsable();
    void remove_data();
    void remove();
};

void tst_ConfigurationWindow::listAndChoice_data()
{
    addBackendColumn();
    // Automatic configurations stay out of the list unless the UsrSBflag box is ticked.
    QTest::addColumn<bool>("showAutomatic");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("values");
    for (const QString &backend : testBackends()) {
        QTest::newRow(qPrintable(backend + ": named only"))
            << backend << false << QStringList{"CORE I5", "PENTIUM 4"} << "CORE I5"
            << QStringList{"3200", "8192", "500"};
        QTest::newRow(qPrintable(backend + ": automatic shown"))
            << backend << true << QStringList{"AUTOSB$DEVID7", "CORE I5", "PENTIUM 4"}
            << "AUTOSB$DEVID7" << QStringList{"800", "128", "20"};
    }
}

void tst_ConfigurationWindow::listAndChoice()
{
    QFETCH(QString, backend);
    QFETCH(bool, showAutomatic);
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);
    QFETCH(QStringList, values);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeCatalogue(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);

    // The box starts unticked, so a single click shows the automatic configurations.
    if (showAutomatic)
        window.child<QCheckBox>("UsrSBflag")->click();
    QCOMPARE(window.listed(), listed);
    // Nothing is chosen when the window opens.
    QVERIFY(window.conflist()->currentText().isEmpty());

    window.choose(chosen);
    QCOMPARE(window.fields(), QStringList{chosen} + values);

    // A double click on the name starts over.
    QTest::mouseDClick(window.conflist()->lineEdit(), Qt::LeftButton);
    // Every field is emptied.
    QCOMPARE(window.fields(), QStringList(4));
    // Starting over shows no message.
    QVERIFY(window.context.scripted.shown.isEmpty());
}

void tst_ConfigurationWindow::save_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("showAutomatic");
    QTest::addColumn<QStringList>("typed"); // name, cpu, ram, hdd
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("table"); // afterwards; empty: unchanged
    // The catalogue as written by writeCatalogue. Every refused save must leave exactly this.
    const QStringList before{"AUTOSB$DEVID7|800|128|20", "CORE I5|3200|8192|500",
                             "PENTIUM 4|2400|512|80"};
    for (const QString &backend : testBackends()) {
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(backend + ": " + name));
        };
        *row("existing name updated in place")
            << backend << false << QStringList{"PENTIUM 4", "2600", "1024", "120"} << QString()
            << QStringList{"AUTOSB$DEVID7|800|128|20", "CORE I5|3200|8192|500",
                           "PENTIUM 4|2600|1024|120"};
        *row("changed name added beside the old")
            << backend << false << QStringList{"PENTIUM 4 HT", "3000", "1024", "120"} << QString()
            << QStringList{"AUTOSB$DEVID7|800|128|20", "CORE I5|3200|8192|500",
                           "PENTIUM 4|2400|512|80", "PENTIUM 4 HT|3000|1024|120"};
        *row("blanks around an existing name")
            << backend << false << QStringList{"  CORE I5 ", " 3300 ", "16384", "1000"} << QString()
            << QStringList{"AUTOSB$DEVID7|800|128|20", "CORE I5|3300|16384|1000",
                           "PENTIUM 4|2400|512|80"};
        *row("blanks around a new name")
            << backend << false << QStringList{" CELERON  ", "1700", "256", "40"} << QString()
            << QStringList{"AUTOSB$DEVID7|800|128|20", "CELERON|1700|256|40",
                           "CORE I5|3200|8192|500", "PENTIUM 4|2400|512|80"};
        *row("new automatic name refused")
            << backend << true << QStringList{"AUTOSB$DEVID8", "1000", "256", "40"}
            << QStringLiteral("Наименование модели системного блока не может начинаться с "
                              "'AUTOSB'.")
            << before;
        *row("existing automatic configuration changed")
            << backend << true << QStringList{"AUTOSB$DEVID7", "900", "256", "40"} << QString()
            << QStringList{"AUTOSB$DEVID7|900|256|40", "CORE I5|3200|8192|500",
                           "PENTIUM 4|2400|512|80"};
        *row("empty name") << backend << false << QStringList{"   ", "1", "1", "1"}
                           << QStringLiteral("Задайте наименование модели системного блока.")
                           << before;
        *row("processor not a number")
            << backend << false << QStringList{"NEW", "2,4", "x", "x"}
            << QStringLiteral("Неверно задано значение частоты ЦПУ!") << before;
        *row("memory typed as -1")
            << backend << false << QStringList{"PENTIUM 4", "2400", "-1", "80"}
            << QStringLiteral("Неверно задано значение размера ОЗУ!") << before;
        *row("disk negative") << backend << false << QStringList{"NEW", "2400", "512", "-5"}
                              << QStringLiteral("Неверно задано значение объема HDD!") << before;
        *row("disk empty") << backend << false << QStringList{"NEW", "2400", "512", ""}
                           << QStringLiteral("Неверно задано значение объема HDD!") << before;
    }
}

void tst_ConfigurationWindow::save()
{
    QFETCH(QString, backend);
    QFETCH(bool, showAutomatic);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, table);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeCatalogue(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session);
    if (showAutomatic)
        window.child<QCheckBox>("UsrSBflag")->click();

    window.type(typed.at(0), typed.at(1), typed.at(2), typed.at(3));
    window.click("SaveAll");

    // Exactly one message for a refusal and none for a save that went through.
    QCOMPARE(window.context.scripted.messages(),
             message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(ships(reg), table);
    // Whether the save succeeded or was refused, no transaction is left open on the window's
    // session.
    QVERIFY(!session->inTransaction());
    // After a save the form is cleared and the list reloaded from the table, with AUTOSB names
    // hidden unless the box is ticked. After a refusal the typed text stays as typed, blanks
    // included.
    if (message.isEmpty()) {
        QCOMPARE(window.fields(), QStringList(4));
        QStringList names;
        for (const QString &row : table)
            names << row.section(QLatin1Char('|'), 0, 0);
        if (!showAutomatic)
            names.removeIf([](const QString &n) { return n.startsWith(QLatin1String("AUTOSB")); });
        QCOMPARE(window.listed(), names);
    } else {
        QCOMPARE(window.fields(), typed);
    }
}

void tst_ConfigurationWindow::failedSaveLeavesTransactionUsable_data()
{
    addBackendRows();
}

// The sequence lags behind the table (as after a reload): the number it hands
// out is taken, so the insert fails.
void tst_ConfigurationWindow::failedSaveLeavesTransactionUsable()
{
    QFETCH(QString, backend);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    qint64 drawn = 0;
    {
        TOraQuery query(session.get());
        // The test draws a number itself so that it can take the next one in the table. If drawn
        // is 7, TAKEN gets 8, and the window's save then draws 8 and hits the taken key.
        query.setSql(QStringLiteral(" SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL"));
        query.open();
        drawn = query.fieldAsInteger(QStringLiteral("SHIPID"));
    }
    reg.exec(QStringLiteral("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, "
                            "RAM, HDD) values (%1, 'TAKEN', 1, 1, 1)")
                 .arg(drawn + 1));

    Window window(*session);
    window.type(QStringLiteral("FIRST"), QStringLiteral("1000"), QStringLiteral("512"),
                QStringLiteral("80"));
    window.click("SaveAll");
    // The message of the window, and the server's reason (the key taken) on a second line.
    const QStringList shown = window.context.scripted.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().section(QLatin1Char('\n'), 0, 0), saveFailed);
    QVERIFY2(!shown.first().section(QLatin1Char('\n'), 1).trimmed().isEmpty(),
             qPrintable(shown.first()));
    // The failed save keeps what was typed, and the list still holds only the committed TAKEN.
    QCOMPARE(window.fields(), (QStringList{"FIRST", "1000", "512", "80"}));
    QCOMPARE(window.listed(), QStringList{"TAKEN"});
    QCOMPARE(ships(reg), QStringList{"TAKEN|1|1|1"});

    // The next save on the same session goes through and is committed.
    window.click("SaveAll");
    QCOMPARE(window.context.scripted.messages(), shown); // nothing more was said
    QCOMPARE(ships(reg), (QStringList{"FIRST|1000|512|80", "TAKEN|1|1|1"}));
    QCOMPARE(window.listed(), (QStringList{"FIRST", "TAKEN"}));
    // The failure is reported only as a message; nothing was recorded as an error.
    QVERIFY(window.context.scripted.errors().isEmpty());
}

void tst_ConfigurationWindow::remove_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left");
    for (const QString &backend : testBackends()) {
        // CORE I5 is used by device 5, yet an administrator deletes it. The others are refusals
        // that leave all three.
        QTest::newRow(qPrintable(backend + ": configuration in use"))
            << backend << true << "CORE I5" << QString()
            << QStringList{"AUTOSB$DEVID7", "PENTIUM 4"};
        QTest::newRow(qPrintable(backend + ": not an administrator"))
            << backend << false << "CORE I5"
            << QStringLiteral("Конфигурации системных блоков могут удалять только "
                              "пользователи с административными полномочиями.")
            << QStringList{"AUTOSB$DEVID7", "CORE I5", "PENTIUM 4"};
        QTest::newRow(qPrintable(backend + ": unknown name"))
            << backend << true << "CORE I7"
            << QStringLiteral("В БД нет такой конфигурации системного блока.")
            << QStringList{"AUTOSB$DEVID7", "CORE I5", "PENTIUM 4"};
        QTest::newRow(qPrintable(backend + ": no name"))
            << backend << true << QString()
            << QStringLiteral("Задайте наименование конфигурации системного блока.")
            << QStringList{"AUTOSB$DEVID7", "CORE I5", "PENTIUM 4"};
    }
}

void tst_ConfigurationWindow::remove()
{
    QFETCH(QString, backend);
    QFETCH(bool, admin);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    TestRegister reg(backend);
    REQUIRE_REGISTER(reg);
    writeCatalogue(reg);
    const auto session = reg.openSession();
    session->connectToDatabase();
    Window window(*session, admin);
    // The numbers are placeholders that removal never reads; the "no name" row types an empty
    // name.
    window.type(name, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));

    window.click("DelConf");

    QCOMPARE(window.context.scripted.messages(),
             message.isEmpty() ? QStringList() : QStringList{message});
    QStringList names;
    for (const QString &row : ships(reg))
        names << row.section(QLatin1Char('|'), 0, 0);
    QCOMPARE(names, left);
    // The unit that used a deleted configuration is left without one.
    QCOMPARE(committedRows(reg, QStringLiteral("select d.DEVID, s.NAME from "
                                               "ZEM_DEVELOPER.INVENT_DEVREESTR@PROD d left join "
                                               "ZEM_DEVELOPER.INVENT_SHIPS@PROD s on "
                                               "s.SHIPID = d.SHIPID")),
             QStringList{left.contains(QLatin1String("CORE I5")) ? "5|CORE I5" : "5|"});
    // For an administrator the form is cleared after every attempt, refused or not. For anyone
    // else it keeps what was typed.
    if (admin)
        QCOMPARE(window.fields(), QStringList(4));
    else
        QCOMPARE(window.fields(), (QStringList{name, "1", "2", "3"}));
}

// The window needs a QApplication, which QTEST_MAIN creates.
QTEST_MAIN(tst_ConfigurationWindow)
#include "tst_configurationwindow.moc"
