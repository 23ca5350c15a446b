/*
 * Drives a date input field the way a user does, with real focus changes and simulated keys, and
 * checks what it shows while typing, which date it takes when left, and when it refuses. A refusal
 * keeps focus in the field, keeps the typed text and records exactly one message on a scripted
 * user interface, which the tests read back with messages(). Other tests cover the static reading
 * of masked text into a Reading outcome, choosing a day from the calendar popup, and closing the
 * window with bad text. Each test builds its own Form and must show and activate it before sending
 * keys.
 */
#include "datefield.h"
#include "scripteduserinterface.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The date field as a user types into it: Tab in, keys, Tab out.
class tst_DateField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typed_data();
    void typed();
    void read_data();
    void read();
    void calendarChoosesTheDate();
    void closingWindowAsksNothing();
};

namespace {

// The field starts on this date; every refused row expects it unchanged, and the calendar test
// expects the next day, 21.04.2013.
const QDate startDate(2013, 4, 20);

// A window with a field before and after the date, so Tab enters and leaves it.
struct Form
{
    // Declared first because members are built in order: ui must exist before field takes it, and
    // window before the widgets parented to it.
    ScriptedUserInterface ui;
    QWidget window;
    // Creation order before, field, after also gives the default Tab chain, so Tab from before
    // enters the field and Tab from the field reaches after.
    QLineEdit *before = new QLineEdit(&window);
    DateField *field = new DateField(ui, startDate, &window);
    QLineEdit *after = new QLineEdit(&window);

    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
    }
    // Returns false if the window does not become active within the wait or before cannot take
    // focus; callers verify this so keys are never sent to an inactive window.
    bool shown()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        before->setFocus();
        return before->hasFocus();
    }
};

} // namespace

void tst_DateField::typed_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("whileTyping"); // the text before the field is left
    QTest::addColumn<QDate>("date");          // the field's date after it is left
    QTest::addColumn<QString>("shown");       // its text after it is left
    QTest::addColumn<bool>("refused");

    // 31 is not a day of April, the start date's month, so the check must use the typed month; the
    // mask supplies the dots for digits typed alone.
    QTest::newRow("digits alone, a day April has not")
        << "31122012"
        << "31.12.2012" << QDate(2012, 12, 31) << "31.12.2012" << false;
    QTest::newRow("with dots") << "15.03.2024"
                               << "15.03.2024" << QDate(2024, 3, 15) << "15.03.2024" << false;
    QTest::newRow("without dots") << "15032024"
                                  << "15.03.2024" << QDate(2024, 3, 15) << "15.03.2024" << false;
    // A dot after one digit moves on to the next section, leaving a blank behind it; leaving the
    // field pads 5_.3_ to 05.03.
    QTest::newRow("one-digit day and month")
        << "5.3.2024"
        << "5_.3_.2024" << QDate(2024, 3, 5) << "05.03.2024" << false;
    QTest::newRow("leap day") << "29022024"
                              << "29.02.2024" << QDate(2024, 2, 29) << "29.02.2024" << false;
    // With nothing typed, the start date stays and is accepted without a message.
    QTest::newRow("nothing typed") << ""
                                   << "20.04.2013" << startDate << "20.04.2013" << false;
    // Refused rows keep the start date and leave the typed text on screen.
    QTest::newRow("31 April") << "31.04.2013"
                              << "31.04.2013" << startDate << "31.04.2013" << true;
    QTest::newRow("29 February of a common year")
        << "29022023"
        << "29.02.2023" << startDate << "29.02.2023" << true;
    QTest::newRow("month 13") << "01132020"
                              << "01.13.2020" << startDate << "01.13.2020" << true;
    QTest::newRow("day 0") << "00.01.2020"
                           << "00.01.2020" << startDate << "00.01.2020" << true;
    // Two year digits leave the year unfinished; the row expects a refusal, not 2024.
    QTest::newRow("year of two digits") << "15.03.24"
                                        << "15.03.24__" << startDate << "15.03.24__" << true;
    QTest::newRow("day alone") << "15"
                               << "15.__.____" << startDate << "15.__.____" << true;
    // Letters are dropped by the field, so the digits alone give 15.03.2024.
    QTest::newRow("letters are not typed")
        << "1a5.0b3.2024"
        << "15.03.2024" << QDate(2024, 3, 15) << "15.03.2024" << false;
}

void tst_DateField::typed()
{
    QFETCH(QString, keys);
    QFETCH(QDate, date);
    QFETCH(bool, refused);
    Form form;
    QVERIFY(form.shown());
    QTest::keyClick(form.before, Qt::Key_Tab);
    QVERIFY(form.field->hasFocus());
    QTest::keyClicks(form.field, keys);
    QTEST(form.field->displayText(), "whileTyping");
    // The date is only taken when the field is left.
    QCOMPARE(form.field->date(), startDate); // nothing is taken while typing

    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->date(), date);
    QTEST(form.field->displayText(), "shown");
    // A refusal keeps focus in the field; acceptance lets Tab move it to after.
    QCOMPARE(form.field->hasFocus(), refused);
    QCOMPARE(form.after->hasFocus(), !refused);
    const QStringList messages = form.ui.messages();
    QCOMPARE(messages.size(), refused ? 1 : 0);
    if (refused) {
        // The message names the date as typed, which stays for correction.
        QVERIFY2(messages.first().contains(QLatin1Char('"') + form.field->displayText() +
                                           QLatin1Char('"')),
                 qPrintable(messages.first()));
        // Asked for the date at once (the click that left the field), the
        // field refuses again without a second message.
        QVERIFY(!form.field->acceptInput());
        // The check on the line above refuses again without adding a message, so the count stays
        // 1.
        QCOMPARE(form.ui.messages().size(), 1);
        // Corrected, it is taken.
        QTest::keyClick(form.field, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected everything first, so these digits replace the whole text.
        QTest::keyClicks(form.field, QStringLiteral("01012001"));
        QTest::keyClick(form.field, Qt::Key_Tab);
        QCOMPARE(form.field->date(), QDate(2001, 1, 1));
        QVERIFY(form.after->hasFocus());
        // Accepting the corrected date adds no message to the one from the refusal.
        QCOMPARE(form.ui.messages().size(), 1);
    }
}

void tst_DateField::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reading");
    QTest::addColumn<QDate>("date");
    // Reading values go through int because the data table holds them as an int column.
    const int date = int(DateField::Reading::Date);
    const int unfinished = int(DateField::Reading::Unfinished);
    const int impossible = int(DateField::Reading::Impossible);
    QTest::newRow("whole") << "07.11.1999" << date << QDate(1999, 11, 7);
    // Blanks inside a section are skipped whether they come before or after its digit, so 7_ and
    // _7 both read 7.
    QTest::newRow("blanks after digits") << "7_.1_.1999" << date << QDate(1999, 1, 7);
    QTest::newRow("blank before a digit") << "_7._1.1999" << date << QDate(1999, 1, 7);
    // Unfinished means some section still lacks digits; the date stays invalid.
    QTest::newRow("empty") << "__.__.____" << unfinished << QDate();
    QTest::newRow("no month") << "07.__.1999" << unfinished << QDate();
    QTest::newRow("year of three digits") << "07.11.199_" << unfinished << QDate();
    QTest::newRow("31 June") << "31.06.2020" << impossible << QDate();
    // QDate has no year 0, so an all-digit 0000 year is impossible, not unfinished.
    QTest::newRow("year 0") << "01.01.0000" << impossible << QDate();
    // Hyphens do not fit the dotted shape at all, so the text is impossible rather than
    // unfinished.
    QTest::newRow("not a date") << "07-11-1999" << impossible << QDate();
}

void tst_DateField::read()
{
    QFETCH(QString, text);
    QDate read;
    // read fills the QDate only for the Date outcome; otherwise it stays the default invalid date.
    QTEST(int(DateField::read(text, &read)), "reading");
    QTEST(read, "date");
    // A refusal text is empty exactly when the text reads as a valid date.
    QCOMPARE(DateField::refusal(text).isEmpty(), read.isValid());
}

void tst_DateField::calendarChoosesTheDate()
{
    Form form;
    QVERIFY(form.shown());
    form.field->setFocus();
    // F4 opens the calendar popup from the field.
    QTest::keyClick(form.field, Qt::Key_F4);
    QCalendarWidget *calendar = form.field->calendar();
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), startDate);
    // The calendar speaks the program's language.
    QCOMPARE(calendar->locale().language(), QLocale().language());
    // Keys go to the calendar's focus proxy when it has one, else to the calendar itself.
    QWidget *days = calendar->focusProxy() ? calendar->focusProxy() : calendar;
    // Right moves the selection one day, 20 to 21 April; Return chooses it and closes the popup.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(form.field->date(), startDate.addDays(1));
    QCOMPARE(form.field->text(), QStringLiteral("21.04.2013"));
    // Choosing from the calendar records no message.
    QVERIFY(form.ui.messages().isEmpty());
}

void tst_DateField::closingWindowAsksNothing()
{
    Form form;
    QVERIFY(form.shown());
    QTest::keyClick(form.before, Qt::Key_Tab);
    QVERIFY(form.field->hasFocus());
    // 31 April is impossible, so leaving the field this way would be refused.
    QTest::keyClicks(form.field, QStringLiteral("31.04.2013"));
    form.window.close();
    // Closing the window with that text still present records no message and keeps the start date.
    QVERIFY(form.ui.messages().isEmpty());
    QCOMPARE(form.field->date(), startDate);
}

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(tst_DateField)
#include "tst_datefield.moc"
