#include "windowlook.h"

#include "appcontext.h"
#include "dberror.h"
#include "userinterface.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QWidget>

namespace WindowLook {

namespace {

// Colours are set in every group so a window looks the same when inactive or disabled.
constexpr QPalette::ColorGroup allGroups[] = {QPalette::Active, QPalette::Inactive,
                                              QPalette::Disabled};

} // namespace

QColor windowColour()
{
    return {236, 237, 231};
}

QColor inputColour()
{
    return {254, 253, 237};
}

QColor requiredColour()
{
    return {166, 224, 137};
}

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // Set in pixels, not points, so the size does not follow the screen's dots per inch.
    font.setPixelSize(11);
    return font;
}

QFont arial(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    // A plain font leaves the weight unset, so it takes the weight of the
    // widget it is given to.
    if (bold)
        font.setBold(true);
    return font;
}

void installFontSubstitutions()
{
    const QStringList metricTwins = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                     QStringLiteral("DejaVu Sans")};
    // When a named family is absent, Qt tries these in the listed order.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), metricTwins);
    QFont::insertSubstitutions(QStringLiteral("Arial"), metricTwins);
}

void setWindowBackground(QWidget *window, const QColor &colour)
{
    QPalette palette = window->palette();
    for (const auto group : allGroups)
        palette.setColor(group, QPalette::Window, colour);
    window->setPalette(palette);
    // Without auto-fill a child widget does not paint its palette's Window colour and its parent
    // shows through.
    window->setAutoFillBackground(true);
}

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (const auto group : allGroups) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Window, colour);
        // Base, Window and Button together cover text inputs, frames and buttons.
        palette.setColor(group, QPalette::Button, colour);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setFieldLook(QWidget *widget, const QColor &colour, const QFont &font)
{
    QPalette palette = widget->palette();
    for (const auto group : allGroups) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    // Without a group these text colours apply to every group, so a disabled field keeps black
    // text too.
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    widget->setPalette(palette);
    widget->setFont(font);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);
    // Sized to the text given here, at a fixed place with no layout.
    label->adjustSize();
    return label;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &place)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // Not auto-default, so Enter in a dialog does not press whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace WindowLook

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // Every text is accepted, upper-cased in place.
    input = input.toUpper();
    return Acceptable;
}

bool runAction(UserInterface &ui, QWidget *parent, const std::function<void()> &action)
{
    try {
        // A statement may wait seconds for a lock another program holds.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard is destroyed while the exception unwinds, so the cursor is normal again before
        // the error box appears.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        action();
        return true;
    } catch (const DbError &error) {
        ui.showError(parent, error.serverText());
        return false;
    }
}

bool runAction(AppContext &context, QWidget *parent, const std::function<void()> &action)
{
    return runAction(context.ui(), parent, action);
}
