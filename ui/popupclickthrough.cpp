#include "popupclickthrough.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QMouseEvent>

namespace {

class PopupClickThrough : public QObject
{
public:
    explicit PopupClickThrough(QComboBox *combo)
        : QObject(combo)
        , m_combo(combo)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto *popup = static_cast<QWidget *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF global = mouse->globalPosition();
        if (popup->rect().contains(popup->mapFromGlobal(global.toPoint())))
            return false;
        QWidget *window = m_combo->window();
        QWidget *target = window->childAt(window->mapFromGlobal(global.toPoint()));
        // A click on the box itself keeps Qt's own behaviour (the arrow
        // opens and closes the list).
        if (!target || target == m_combo || m_combo->isAncestorOf(target))
            return false;
        if (popup == m_combo->view()->window())
            m_combo->hidePopup();
        else
            popup->hide();
        for (QWidget *w = target; w && w != window; w = w->parentWidget()) {
            if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                w->setFocus(Qt::MouseFocusReason);
                break;
            }
        }
        // Qt drops the release that follows a press which closed a list, so
        // a button (or tick box) clicked is clicked here; anything else gets
        // the press where it was aimed (the cursor's place in a text).
        if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            if (button->isEnabled() && mouse->button() == Qt::LeftButton)
                button->click();
            return true;
        }
        QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(global), global,
                          mouse->button(), mouse->buttons(), mouse->modifiers());
        QApplication::sendEvent(target, &press);
        return true;
    }

private:
    QComboBox *m_combo;
};

} // namespace

void passClicksThrough(QComboBox *combo)
{
    auto *filter = new PopupClickThrough(combo);
    // Installed after the lists' own filters, so this one sees a click first.
    combo->view()->window()->installEventFilter(filter);
    // An inline completion has no list of its own.
    if (QCompleter *completer = combo->completer()) {
        if (QAbstractItemView *popup = completer->popup())
            popup->installEventFilter(filter);
    }
}
