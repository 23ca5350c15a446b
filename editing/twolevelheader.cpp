/*
 * Paints a horizontal header on two levels. Each section paints only its own title, in the lower
 * strip. paintEvent then paints one heading across the span of all visible sections, in the upper
 * strip. Titles come from the model's header data and are split at the separator. Only the first
 * visible section's heading is used, so the headings of other columns are never shown.
 */
#include "twolevelheader.h"

#include <QPainter>
#include <QStyleOptionHeader>

const QString TwoLevelHeader::separator = QStringLiteral(" | ");

TwoLevelHeader::TwoLevelHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

QString TwoLevelHeader::headingOf(const QString &title)
{
    // Example: "Disk | HDD" gives the heading "Disk"; a title without " | " gives an empty
    // heading.
    const int at = title.indexOf(separator);
    return at < 0 ? QString() : title.left(at);
}

QString TwoLevelHeader::ownTitleOf(const QString &title)
{
    const int at = title.indexOf(separator);
    // The whole three-character separator is skipped, so "Disk | HDD" gives "HDD". Without a
    // separator the title is returned whole.
    return at < 0 ? title : title.mid(at + separator.size());
}

QString TwoLevelHeader::title(int logicalIndex) const
{
    // With no model there is no header data, so the title is empty.
    if (!model())
        return {};
    return model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
}

QString TwoLevelHeader::heading() const
{
    // Walks the sections in visual order, so the heading follows the leftmost shown column after
    // columns are moved or hidden.
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (!isSectionHidden(logical))
            return headingOf(title(logical));
    }
    return {};
}

int TwoLevelHeader::levelHeight() const
{
    // Both levels use this height: one text line plus 6 pixels.
    return fontMetrics().height() + 6;
}

QSize TwoLevelHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // Only the height is replaced; the width stays the base class's.
    size.setHeight(2 * levelHeight());
    return size;
}

void TwoLevelHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The lower level only; the heading is painted across all sections.
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    // Keeps only the bottom levelHeight pixels of the section, leaving the top strip for the
    // heading.
    option.rect = rect.adjusted(0, rect.height() - levelHeight(), 0, 0);
    option.text = ownTitleOf(title(logicalIndex));
    option.textAlignment = Qt::AlignCenter;
    option.sortIndicator = QStyleOptionHeader::None;
    // Saving and restoring the painter keeps whatever the style changes from leaking into the next
    // section's painting.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

void TwoLevelHeader::paintEvent(QPaintEvent *event)
{
    // The base class paints every section first; the heading is painted over their empty upper
    // strips afterwards.
    QHeaderView::paintEvent(event);
    // left and right collect the viewport span from the first to the last visible section. left
    // stays -1 when no section is visible, and then nothing is drawn.
    int left = -1;
    int right = -1;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const int position = sectionViewportPosition(logical);
        if (left < 0)
            left = position;
        right = position + sectionSize(logical);
    }
    if (left < 0)
        return;
    QPainter painter(viewport());
    QStyleOptionHeader option;
    option.initFrom(this);
    // The heading covers everything above the lower level. For example, with a height of 40 and a
    // levelHeight of 20, it fills the top 20 pixels.
    option.rect = QRect(left, 0, right - left, height() - levelHeight());
    option.text = heading();
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = orientation();
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}
