/*
 * Serves the rows by role and brings them up to date by playing queued keep, remove and insert
 * steps against them. queue() appends steps and applyQueued() consumes them from the front, with
 * m_at marking how far down the list they have got. Both outlast a call, so one long edit can be
 * spread over several; setIds() drops them along with the old rows.
 */
#include "ui/gamelistmodel.h"

#include "ui/slottip.h"

#include <QElapsedTimer>

#include <algorithm>

namespace ui {

QModelIndex GameListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || row >= m_ids.size() || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

int GameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant GameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        const QString title = m_titles.title(m_ids[index.row()]);
        if (title.isEmpty())
            return {};
        return role == Qt::ToolTipRole ? plainToolTip(title) : title;
    }
    if (role == kStateNamesRole)
        return m_stateNames.value(m_ids[index.row()]).join(u'\n');
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_ids[index.row()];
}

void GameListModel::setTitles(sstates::Titles titles)
{
    m_titles = std::move(titles);
    // With no rows the last index would be row -1, so nothing is announced.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1),
                         {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void GameListModel::setStateNames(const QString& gameId, const QStringList& names)
{
    if (names.isEmpty())
        m_stateNames.remove(gameId);
    else
        m_stateNames.insert(gameId, names);
}

void GameListModel::setIds(const QStringList& ids)
{
    beginResetModel();
    m_ids = ids;
    // Steps still waiting were counted against the old rows and would hit the wrong ones.
    m_queued.clear();
    m_at = 0;
    endResetModel();
}

void GameListModel::queue(const sstates::ListEdits& edits)
{
    m_queued.insert(m_queued.end(), edits.begin(), edits.end());
}

// From A B C D, keep 1, remove 2, insert X moves m_at to 1, takes out B and C, and puts X at 1,
// giving A X D.
void GameListModel::applyQueued(int rows, int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_queued.empty() && clock.elapsed() < budgetMs) {
        sstates::ListEdit& e = m_queued.front();
        // The steps were made for the list as the watch last reported it;
        // a step beyond its end could only come of a fault, and is cut.
        const int room = int(m_ids.size()) - m_at;
        if (e.kind == sstates::ListEdit::Keep) {
            m_at += std::min(e.count, room);
            e.count = 0;
        } else if (e.kind == sstates::ListEdit::Remove) {
            // Removing 250 with rows at 100 goes 100, 100, 50, while m_at stays put because later
            // rows move up to it.
            const int n = std::min({e.count, rows, room});
            if (n > 0) {
                m_removing = true;
                beginRemoveRows({}, m_at, m_at + n - 1);
                m_ids.remove(m_at, n);
                endRemoveRows();
                m_removing = false;
            }
            e.count = n > 0 ? e.count - n : 0;
        } else {
            const int n = std::min(int(e.ids.size()), rows);
            if (n > 0) {
                beginInsertRows({}, m_at, m_at + n - 1);
                // Opens the gap in one go, so the rows below shift once, not once for each ID.
                m_ids.insert(m_at, n, QString());
                std::copy(e.ids.cbegin(), e.ids.cbegin() + n, m_ids.begin() + m_at);
                endInsertRows();
                m_at += n;
                e.ids.remove(0, n);
            }
            e.count = int(e.ids.size());
        }
        if (e.count == 0)
            m_queued.pop_front();
    }
    // The next steps queued count from the top of the list again.
    if (m_queued.empty())
        m_at = 0;
}

} // namespace ui
