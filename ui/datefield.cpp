#include "datefield.h"

#include "userinterface.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

const QString DateField::dateFormat = QStringLiteral("dd.MM.yyyy");

namespace {

// Digits in every place, blanks allowed while typing; typing a dot where the
// mask has one already passed is swallowed, and a dot typed after one digit
// leaves the rest of that section blank.
const QString dateMask = QStringLiteral("99.99.9999;_");

// The digits of one section, blanks dropped; empty when it has none.
QString digitsOf(QStringView section)
{
    QString digits;
    for (const QChar c : section) {
        if (c.isDigit())
            digits += c;
        else if (c != QLatin1Char('_') && c != QLatin1Char(' '))
            return QStringLiteral("x"); // not a date's text at all
    }
    return digits;
}

QIcon dropDownIcon()
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPointF arrow[] = {{2, 4}, {10, 4}, {6, 9}};
    painter.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

} // namespace

DateField::Reading DateField::read(const QString &text, QDate *date)
{
    const QStringList sections = text.split(QLatin1Char('.'));
    if (sections.size() != 3)
        return Reading::Impossible;
    const QString day = digitsOf(sections.at(0));
    const QString month = digitsOf(sections.at(1));
    const QString year = digitsOf(sections.at(2));
    if (day.contains(QLatin1Char('x')) || month.contains(QLatin1Char('x')) ||
        year.contains(QLatin1Char('x')))
        return Reading::Impossible;
    // A year is written whole: "24" is not taken for 2024 or for 0024.
    if (day.isEmpty() || month.isEmpty() || year.size() != 4)
        return Reading::Unfinished;
    const QDate read(year.toInt(), month.toInt(), day.toInt());
    if (!read.isValid())
        return Reading::Impossible;
    if (date)
        *date = read;
    return Reading::Date;
}

QString DateField::refusal(const QString &text)
{
    switch (read(text)) {
    case Reading::Date:
        return {};
    case Reading::Unfinished:
        return QStringLiteral("Дата \"%1\" введена не полностью: введите день, месяц и год "
                              "в виде ДД.ММ.ГГГГ.")
            .arg(text);
    case Reading::Impossible:
        break;
    }
    return QStringLiteral("Даты \"%1\" не существует: введите день, месяц и год в виде ДД.ММ.ГГГГ.")
        .arg(text);
}

DateField::DateField(UserInterface &ui, const QDate &date, QWidget *parent)
    : QLineEdit(parent)
    , m_ui(ui)
{
    setInputMask(dateMask);
    setDate(date);
    QAction *dropDown = addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("CalendarButton"));
    dropDown->setToolTip(QStringLiteral("Календарь (F4)"));
    connect(dropDown, &QAction::triggered, this, &DateField::showCalendar);
    connect(this, &QLineEdit::textEdited, this, [this] { m_refusalShown = false; });
}

DateField::~DateField() = default;

void DateField::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_refusalShown = false;
    setText(date.toString(dateFormat));
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT dateChanged(m_date);
}

bool DateField::acceptInput()
{
    // The text as shown, blanks included, so a message names what the user sees.
    const QString shown = displayText();
    QDate typed;
    if (read(shown, &typed) == Reading::Date) {
        setDate(typed); // "1_.3_.2024" is shown as 01.03.2024
        return true;
    }
    if (!m_refusalShown) {
        m_refusalShown = true;
        m_ui.showMessage(window(), refusal(shown), UserInterface::Icon::Warning,
                         QStringLiteral("Ошибка"));
    }
    setFocus(Qt::OtherFocusReason);
    return false;
}

void DateField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A date half typed over an old one would be a third date nobody meant:
    // entered from the keyboard, the field starts a new one.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
        selectAll();
}

void DateField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The calendar, a menu or a message box taking the focus for a moment
    // does not leave the field.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // A window closing ("Отмена", Esc) takes nothing and asks nothing.
    if (!window()->isVisible())
        return;
    m_refusalShown = false;
    acceptInput();
}

void DateField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateField::showCalendar()
{
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("CalendarPopup"));
        m_popup->setFrameShape(QFrame::Box);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("Calendar"));
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateField::calendarChosen);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateField::calendarChosen);
    }
    // The calendar opens on the typed date when there is one.
    QDate shown = m_date;
    read(displayText(), &shown);
    m_calendar->setSelectedDate(shown);
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateField::calendarChosen(const QDate &date)
{
    m_popup->hide();
    setDate(date);
    setFocus(Qt::PopupFocusReason);
}
