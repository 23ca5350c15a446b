#pragma once

#include <QAbstractTableModel>
#include <QTimer>

class ArmListState;
class TOraQuery;

// The workstation list as the grid sees it: the rows of the list query.
// The first batch is shown at once; the rest is read while the program is
// otherwise idle, a slice at a time, so the whole list is soon held in
// memory and the statement (with the snapshot or server cursor it holds) is
// let go. A view that needs rows sooner reads them at once.
// Titles carry the sort markers of the list state.
class ArmListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int fetchBatch = 200;
    // Rows read per round trip while idle, and the time one slice may take
    // before the program turns back to the user.
    static constexpr int idleBatch = 2000;
    static constexpr int idleSliceMs = 15;

    ArmListModel(TOraQuery &query, const ArmListState &state, QObject *parent = nullptr);

    // Around every reopening of the query: the view forgets its rows before
    // the query changes and learns the new ones after it is open again.
    void beginRequery();
    void endRequery();
    // Between beginRequery and endRequery: the list is read from another query.
    void setQuery(TOraQuery &query) { m_query = &query; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The first field (ARMID) of a row, reading further rows if needed.
    QVariant armId(int row) const;
    // Reads rows until row exists or the result ends; false past the end.
    bool fetchUpTo(int row);
    // Reads every row that remains.
    void fetchAll();
    // Whether rows remain to be read while idle.
    bool isReadingAhead() const { return m_idleReader.isActive(); }
    // Called when the sort markers change, so the titles are redrawn.
    void markersChanged();

    static QString title(int column);

Q_SIGNALS:
    // Reading further rows failed; the list keeps the rows it has.
    void fetchFailed(const QString &serverText);

private:
    void takeFetchedRows();
    void readWhileIdle();
    void readFailed(const QString &serverText);

    TOraQuery *m_query;
    const ArmListState &m_state;
    bool m_listed = false;
    int m_rows = 0;
    QTimer m_idleReader;
};
