#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;
class UserInterface;

// A date typed as people type it: "dd.mm.yyyy" with or without its dots,
// one section at a time, nothing corrected while it is typed. Tab into the
// field selects the whole date, so typing starts a new one; a click puts
// the cursor where a section is to be typed over. The text is
// taken as a date only when the field is left (or a window asks for it
// before using the date): an impossible or unfinished date is refused with
// a message naming it, the text stays as typed and the focus stays in the
// field. The last date accepted is the field's date. A calendar drops down
// from the button at its right edge, or with F4 or Alt+Down.
class DateField : public QLineEdit
{
    Q_OBJECT
public:
    static const QString dateFormat; // the text of a date: "dd.MM.yyyy"

    enum class Reading { Date, Unfinished, Impossible };
    // What a typed text is; the date when it is one.
    static Reading read(const QString &text, QDate *date = nullptr);
    // The message that refuses a text; empty for a date.
    static QString refusal(const QString &text);

    DateField(UserInterface &ui, const QDate &date, QWidget *parent = nullptr);
    ~DateField() override;

    QDate date() const { return m_date; }
    void setDate(const QDate &date);

    // Takes the typed text as the field's date. An impossible or unfinished
    // one is refused with a message, the focus is put back and false is
    // returned; the text is left as typed.
    bool acceptInput();

    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

Q_SIGNALS:
    void dateChanged(const QDate &date);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void calendarChosen(const QDate &date);

    UserInterface &m_ui;
    QDate m_date;
    // The refusal of the present text has just been shown: a window that
    // asks for the date at once (the click that left the field) is answered
    // without showing it twice.
    bool m_refusalShown = false;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};
