#pragma once
// The game list's model: the IDs List2 shows. It changes by the steps the
// catalogue's watch reports, a few rows at a time, so that the view keeps its
// selection and scroll position and the window never stalls on a long list.

#include "sstates/catalogue.h"
#include "sstates/titles.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <deque>

namespace ui {

class GameListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // The view asks for every row's index whenever it lays the list out;
    // the base class's checks, through rowCount() and columnCount(), cost
    // more than the index itself.
    [[nodiscard]] QModelIndex index(int row, int column = 0,
                                    const QModelIndex& parent = {}) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // The names the player gave a game's states, one a line: what typing
    // finds a game by after its ID and title.
    static constexpr int kStateNamesRole = Qt::UserRole + 1;

    [[nodiscard]] const QStringList& ids() const { return m_ids; }
    void setIds(const QStringList& ids);

    // A row's tooltip and accessible description are its game's title;
    // a game without one has neither.
    [[nodiscard]] QString title(const QString& gameId) const { return m_titles.title(gameId); }
    [[nodiscard]] const sstates::Titles& titles() const { return m_titles; }
    void setTitles(sstates::Titles titles);
    // Every game's state names, by game ID, read once off the window's
    // thread; one game's again when the player names a state of it.
    void setStateNames(QHash<QString, QStringList> names) { m_stateNames = std::move(names); }
    void setStateNames(const QString& gameId, const QStringList& names);

    // Steps from the list as it will be once every queued step is applied.
    void queue(const sstates::ListEdits& edits);
    [[nodiscard]] bool hasQueued() const { return !m_queued.empty(); }
    // True while rows are being removed: the views then move their
    // selections themselves.
    [[nodiscard]] bool removingRows() const { return m_removing; }
    // Applies queued steps, a run of at most `rows` rows at a time, until
    // none is left or `budgetMs` has passed.
    void applyQueued(int rows, int budgetMs);

  private:
    QStringList m_ids;
    sstates::Titles m_titles;
    QHash<QString, QStringList> m_stateNames;
    std::deque<sstates::ListEdit> m_queued;
    int m_at = 0; // where the first queued step applies
    bool m_removing = false;
};

} // namespace ui
