#pragma once

#include <QHeaderView>

// Column titles on two levels. A title written "heading | own title" shows
// its own title over its column, and the heading (taken from the first
// visible column) is drawn once, above all the columns together.
class TwoLevelHeader : public QHeaderView
{
    Q_OBJECT
public:
    static const QString separator;

    explicit TwoLevelHeader(QWidget *parent = nullptr);

    // The parts of a title; a title without separator has no heading.
    static QString headingOf(const QString &title);
    static QString ownTitleOf(const QString &title);

    // The heading drawn above the columns.
    QString heading() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QString title(int logicalIndex) const;
    int levelHeight() const;
};
