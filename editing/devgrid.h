#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QTableView>

class TOraQuery;
class UserInterface;

// The fields of a grid row that the device dialog starts from.
struct DeviceRow
{
    qint64 devId = 0;
    QDateTime insDate;
    QString invNum;
    QString utlFlag; // "+" for a written-off device
    QString model;
    QString shipId; // "" when the unit has none
};

// The devices of one type at a workstation, as the grid's query returns them.
class DevGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title; // "heading | own title"
        int width;     // 0: hidden
        bool large;    // the written-off mark, drawn large
    };

    static const QColor writtenOffColour;
    static QFont gridFont();

    DevGridModel(int devType, TOraQuery &query, QObject *parent = nullptr);

    static QList<Column> columnsFor(int devType);
    int devType() const { return m_devType; }
    const QList<Column> &columns() const { return m_columns; }

    // Around reopening the query.
    void beginRequery();
    void endRequery();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The row the narrow column on the left points at (-1: none).
    void setMarkedRow(int row, bool focused);

    QVariant field(int row, const QString &name) const;
    bool writtenOff(int row) const;
    DeviceRow deviceRow(int row) const;

private:
    int fieldIndex(const QString &name) const;

    int m_devType;
    TOraQuery &m_query;
    QList<Column> m_columns;
    QStringList m_fieldNames; // upper case, as the query returned them
    int m_rows = 0;
    int m_markedRow = -1;
    bool m_markFocused = false;
};

// A device grid of the workstation editor: read-only, whole rows, two-level
// titles, columns stretched to the width, a find dialog (Ctrl+F, F3 for
// the next match). Space, Delete and Insert are handed to the editor; Tab
// enters and leaves the grid, the arrows move inside it.
class DevGrid : public QTableView
{
    Q_OBJECT
public:
    DevGrid(DevGridModel &model, UserInterface &ui, QWidget *parent = nullptr);

    DevGridModel &deviceModel() const { return m_model; }
    int devType() const { return m_model.devType(); }
    // The current row, or -1 when the grid has no rows.
    int currentRowIndex() const;
    // Makes the device's row the current one; false when it is not listed.
    bool selectDevice(qint64 devId);
    // The shade of the current row over its own colour.
    static QColor currentRowColour(const QColor &own, bool focused);
    // Asks for a text and moves to the next row that shows it.
    void findText();
    bool findNext();
    void fitColumns();

Q_SIGNALS:
    void openRequested(DevGrid *grid);
    void deleteRequested(DevGrid *grid);
    void addRequested(DevGrid *grid);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCurrentRow();

    DevGridModel &m_model;
    UserInterface &m_ui;
    QString m_searchText;
};
