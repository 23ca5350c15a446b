#pragma once

#include <QHeaderView>

#include <vector>

class QLineEdit;

// Column titles with a row of filter cells under them, one text cell per
// column. Enter in a cell applies the filter; the header only reports it.
class FilterHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit FilterHeader(QWidget *parent = nullptr);

    void setFilterCellCount(int count);
    QLineEdit *filterCell(int column) const;
    QString filterText(int column) const;
    void clearFilterCells();

    QSize sizeHint() const override;
    // Keeps the cells under their titles when columns resize or scroll.
    void placeCells();

Q_SIGNALS:
    void filterApplied();

protected:
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cellHeight() const;

    std::vector<QLineEdit *> m_cells;
};
