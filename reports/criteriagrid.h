#pragma once

#include <QList>
#include <QTableWidget>

// A grid of the report window from which several rows are highlighted: with
// Ctrl or Shift and the mouse, and with the Insert key, which highlights the
// current row and moves on to the next one.
class CriteriaGrid : public QTableWidget
{
    Q_OBJECT
public:
    CriteriaGrid(const QString &name, const QStringList &titles, QWidget *parent);

    // Replaces the rows; each row is its column texts.
    void setRows(const QList<QStringList> &rows);
    // The highlighted rows, in grid order.
    QList<int> highlightedRows() const;
    // The column's text in each highlighted row, in grid order.
    QStringList highlightedTexts(int column) const;
    void highlightAll();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
