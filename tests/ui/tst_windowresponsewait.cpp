/*
 * Tests WindowResponseWait against a ScriptedUserInterface. keepWaiting must ask exactly one
 * question, naming the seconds waited, and return the scripted answer. waiting must dispatch
 * pending events without showing anything to the user.
 */
#include "scripteduserinterface.h"
#include "windowresponsewait.h"

#include <QApplication>
#include <QTest>

// The program's side of a server that keeps silent.
class tst_WindowResponseWait : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asksTheUser_data();
    void asksTheUser();
    void waitingRunsTheWindowsEvents();
};

void tst_WindowResponseWait::asksTheUser_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("wait on") << true;
    QTest::newRow("give up") << false;
}

void tst_WindowResponseWait::asksTheUser()
{
    QFETCH(bool, answer);
    ScriptedUserInterface ui;
    // One queued answer is enough, because the test expects exactly one question.
    ui.confirmAnswers.enqueue(answer);
    WindowResponseWait wait(ui);
    // With 60 seconds passed in, the text is expected to read "60 с".
    QCOMPARE(wait.keepWaiting(60), answer);
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown.first().text, QStringLiteral("Сервер не отвечает 60 с. Ждать дальше?"));
}

// While a statement waits, what the windows were sent (painting, timers)
// is handled.
void tst_WindowResponseWait::waitingRunsTheWindowsEvents()
{
    ScriptedUserInterface ui;
    WindowResponseWait wait(ui);
    bool handled = false;
    // The call is queued, so it runs only when something processes the event loop; handled becomes
    // true only if waiting did that.
    QMetaObject::invokeMethod(
        qApp, [&] { handled = true; }, Qt::QueuedConnection);
    wait.waiting();
    QVERIFY(handled);
    QVERIFY(ui.shown.isEmpty());
}

QTEST_MAIN(tst_WindowResponseWait)
#include "tst_windowresponsewait.moc"
