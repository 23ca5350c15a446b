/*
 * Presents the rows of an open list query as a four-column table and pulls further rows in three
 * ways: Qt's fetchMore when the view scrolls, fetchUpTo when the grid needs a given row, and a
 * zero-interval timer that reads in time-limited slices. Each path ends in takeFetchedRows, which
 * announces new rows and stops the timer once the query has no more. m_rows is the count the view
 * has been told of and may trail the query's fetched count. beginRequery and endRequery must
 * bracket each reopening of the query.
 */
#include "armlistmodel.h"

#include "armliststate.h"
#include "dberror.h"
#include "toraquery.h"
#include "torasession.h"
#include "windowlook.h"

#include <QElapsedTimer>

#include <limits>

namespace {

// Indexed by ArmListState::Column; title gives an empty string for any other index.
const char *const titles[ArmListState::ColumnCount] = {"№ АРМ", "Филиал или отдел ТАРВИС",
                                                       "Ф.И.О. пользователя", "Кабинет"};

} // namespace

ArmListModel::ArmListModel(TOraQuery &query, const ArmListState &state, QObject *parent)
    : QAbstractTableModel(parent)
    , m_query(&query)
    , m_state(state)
{
    // A zero interval fires whenever the event queue is empty.
    m_idleReader.setInterval(0);
    connect(&m_idleReader, &QTimer::timeout, this, &ArmListModel::readWhileIdle);
}

QString ArmListModel::title(int column)
{
    if (column < 0 || column >= ArmListState::ColumnCount)
        return {};
    return QString::fromUtf8(titles[column]);
}

void ArmListModel::beginRequery()
{
    // The timer stops first so no slice reads from the query while it is being replaced.
    m_idleReader.stop();
    beginResetModel();
    m_listed = false;
    m_rows = 0;
}

void ArmListModel::endRequery()
{
    // A query that failed to open leaves the list empty and unlisted, so fetchUpTo, canFetchMore
    // and fetchMore leave it alone.
    m_listed = m_query->isOpen();
    m_rows = m_listed ? m_query->fetchedCount() : 0;
    endResetModel();
    // Idle reading starts only when the first open left rows unread.
    if (m_listed && m_query->canFetchMore())
        m_idleReader.start();
}

void ArmListModel::readWhileIdle()
{
    // The windows are repainted while a statement waits for the server; the
    // rest is read once it has answered.
    if (m_query->session() && m_query->session()->isWaitingForServer())
        return;
    QElapsedTimer slice;
    slice.start();
    try {
        // The clock is checked between batches, so a slice reads whole batches of 2000 and may run
        // past 15 ms by the length of its last batch.
        while (m_query->canFetchMore() && slice.elapsed() < idleSliceMs)
            m_query->fetchMore(idleBatch);
    } catch (const DbError &error) {
        readFailed(error.serverText());
        return;
    }
    // All rows read in the slice are announced in one insert.
    takeFetchedRows();
}

void ArmListModel::readFailed(const QString &serverText)
{
    // Idle reading ends for this result; rows read before the error are still announced, then the
    // signal carries the server's text.
    m_idleReader.stop();
    takeFetchedRows();
    Q_EMIT fetchFailed(serverText);
}

int ArmListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ArmListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ArmListState::ColumnCount;
}

QVariant ArmListModel::data(const QModelIndex &index, int role) const
{
    // Rows the query holds but the view hasn't been told of stay out of sight, keeping data
    // consistent with rowCount.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return TOraQuery::displayText(m_query->value(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        // Number and room are centred; the two text columns align left.
        if (index.column() == ArmListState::ArmIdColumn ||
            index.column() == ArmListState::RoomColumn)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return WindowLook::inputColour();
    default:
        return {};
    }
}

QVariant ArmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    QString text = title(section);
    // Example: with marks on ROOM then ARMID, the ARMID title gains its arrow and 2; with a single
    // mark no number is added.
    const ArmListState::Marker marker = m_state.marker(section);
    if (marker != ArmListState::Marker::None) {
        text += marker == ArmListState::Marker::Down ? QStringLiteral("▼") : QStringLiteral("▲");
        if (m_state.sortMarks().size() > 1)
            text += QString::number(m_state.markOrder(section));
    }
    return text;
}

bool ArmListModel::canFetchMore(const QModelIndex &parent) const
{
    // Only the flat table fetches, and an unlisted model never asks the query.
    return !parent.isValid() && m_listed && m_query->canFetchMore();
}

void ArmListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        m_query->fetchMore(fetchBatch);
    } catch (const DbError &error) {
        readFailed(error.serverText());
        return;
    }
    takeFetchedRows();
}

void ArmListModel::takeFetchedRows()
{
    if (!m_query->canFetchMore())
        m_idleReader.stop();
    const int fetched = m_query->fetchedCount();
    // With no new rows nothing is announced, which also keeps beginInsertRows from getting an
    // empty or backward range.
    if (fetched <= m_rows)
        return;
    beginInsertRows({}, m_rows, fetched - 1);
    m_rows = fetched;
    endInsertRows();
}

bool ArmListModel::fetchUpTo(int row)
{
    if (!m_listed)
        return false;
    try {
        while (row >= m_query->fetchedCount() && m_query->canFetchMore())
            m_query->fetchMore(row - m_query->fetchedCount() < fetchBatch ? fetchBatch : idleBatch);
    } catch (const DbError &error) {
        readFailed(error.serverText());
        // After an error the answer counts only rows already announced.
        return row < m_rows;
    }
    takeFetchedRows();
    return row < m_rows;
}

void ArmListModel::fetchAll()
{
    // The int maximum is never reached, so reading goes on until the query has no more rows or
    // fails.
    fetchUpTo(std::numeric_limits<int>::max());
}

QVariant ArmListModel::armId(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    // A row outside the announced range gives a null QVariant.
    return m_query->value(row, ArmListState::ArmIdColumn);
}

void ArmListModel::markersChanged()
{
    // Every title is refreshed, since removing one mark renumbers those after it.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ArmListState::ColumnCount - 1);
}
