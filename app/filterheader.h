#pragma once

#include <QHeaderView>
#include <QStringList>

#include <vector>

class QLineEdit;

// Column titles with a row of filter cells under them, one text cell per
// column. Enter in a cell asks for the filter to be applied; the header only
// reports it. The list reads the cells at every refresh and tells the header
// what it applied, so Esc in a cell can put back the applied text.
class FilterHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit FilterHeader(QWidget *parent = nullptr);

    void setFilterCellCount(int count);
    QLineEdit *filterCell(int column) const;
    QString filterText(int column) const;
    void clearFilterCells();
    // The texts the list now shows filtered by; Esc in a cell puts its
    // applied text back.
    void setAppliedTexts(const QStringList &texts);
    QString appliedText(int column) const;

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
    QStringList m_applied;
};
