/*
 * Checks that GuardedApplication catches exceptions thrown inside event handlers and connected
 * slots, reports them to its user interface and keeps the event loop running. main creates the
 * application, installs one ScriptedUserInterface and hands the same one to the test object, so
 * errors() shows what the application reported. Three kinds of throw are covered: DbError, a
 * standard exception and a bare int, each expected to yield a given text.
 */
#include "dberror.h"
#include "guardedapplication.h"
#include "scripteduserinterface.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// An object whose handler of one kind of event fails, as a window's slot
// does when its statement is refused.
class FailingObject : public QObject
{
public:
    // QEvent::User is the first id reserved for custom events, so it cannot clash with Qt's own.
    static constexpr QEvent::Type failingEvent = QEvent::User;
    std::function<void()> failure;
    int handled = 0;

    // Other events go to QObject so the object still serves timers and queued calls; handled is
    // counted before failure runs because failure throws.
    bool event(QEvent *event) override
    {
        if (event->type() != failingEvent)
            return QObject::event(event);
        ++handled;
        failure();
        return true;
    }
};

} // namespace

class tst_GuardedApplication : public QObject
{
    Q_OBJECT
public:
    explicit tst_GuardedApplication(ScriptedUserInterface &ui)
        : m_ui(ui)
    {
    }

private Q_SLOTS:
    // The interface outlives every test, so its record is emptied before each test and data row.
    void init() { m_ui.shown.clear(); }
    void failuresAreShownAndTheLoopGoesOn_data();
    void failuresAreShownAndTheLoopGoesOn();
    void failingSlotOfAClickedButton();

private:
    ScriptedUserInterface &m_ui;
};

void tst_GuardedApplication::failuresAreShownAndTheLoopGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    // Only the message is expected, not the statement passed with it.
    QTest::newRow("database failure") << 0 << QStringLiteral("ORA-00942: таблица не существует");
    QTest::newRow("other exception") << 1 << QStringLiteral("Ошибка записи файла");
    // An int carries no text, so the application's general message is expected.
    QTest::newRow("anything thrown") << 2 << QStringLiteral("Непредвиденная ошибка программы");
}

void tst_GuardedApplication::failuresAreShownAndTheLoopGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    FailingObject object;
    object.failure = [&] {
        if (kind == 0)
            throw DbError(shown, QStringLiteral("select X from Y"));
        if (kind == 1)
            throw std::runtime_error(shown.toStdString());
        throw 42;
    };
    // Posted, as the window system's events are: delivered by the loop.
    QCoreApplication::postEvent(&object, new QEvent(FailingObject::failingEvent));
    bool later = false;
    // This timer fires after the posted event; later turning true proves the loop went on after
    // the throw.
    QTimer::singleShot(0, &object, [&] { later = true; });
    QTRY_VERIFY(later);
    // The failing event is handled once and not delivered again.
    QCOMPARE(object.handled, 1);
    QCOMPARE(m_ui.errors(), QStringList{shown});
}

void tst_GuardedApplication::failingSlotOfAClickedButton()
{
    QPushButton button(QStringLiteral("Сохранить"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] {
        ++clicks;
        throw DbError(QStringLiteral("нет связи"));
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    // The second click shows the button still works after its slot threw; each throw is reported,
    // giving two entries.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(m_ui.errors(),
             (QStringList{QStringLiteral("нет связи"), QStringLiteral("нет связи")}));
    QVERIFY(button.isVisible());
}

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    ScriptedUserInterface ui;
    // Set before qExec so failures in every test reach the scripted interface.
    app.setUserInterface(&ui);
    tst_GuardedApplication test(ui);
    // qExec runs on the existing GuardedApplication, where QTEST_MAIN would build its own
    // application object.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapplication.moc"
