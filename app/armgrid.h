#pragma once

#include <QTableView>

class ArmListModel;
class FilterHeader;
class UserInterface;

// The workstation grid: read-only, whole rows, titles that set sort
// markers, a filter row under the titles and a text search (Ctrl+F, F3
// for the next match). Filtering and sorting are left to the server: the
// grid only reports that the filter or the markers changed.
class ArmGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int columnWidths[] = {60, 350, 250, 50};
    static constexpr int deptColumnMaxWidth = 800;

    ArmGrid(UserInterface &ui, QWidget *parent = nullptr);

    void setListModel(ArmListModel *model);
    FilterHeader *filterHeader() const { return m_header; }

    // The row of the selection, or -1 when the list is empty.
    int selectedRow() const;
    void selectRow(int row);

    // Asks for a text and moves to the next row that contains it.
    void findText();
    // Moves to the next row after the selection that contains the last text.
    bool findNext();
    QString searchText() const { return m_searchText; }

Q_SIGNALS:
    void keyDown(int key);
    void gridDoubleClicked();
    void filterApplied();
    void sortMarkerClicked(int column);

protected:
    // Keys that go further than the rows read so far (Ctrl+End, PgDn)
    // read the rows they need first.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitColumns();
    bool rowContains(int row, const QString &text) const;

    UserInterface &m_ui;
    FilterHeader *m_header = nullptr;
    ArmListModel *m_model = nullptr;
    QString m_searchText;
};
