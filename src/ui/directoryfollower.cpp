#include "ui/directoryfollower.h"

#include "sstates/catalogue.h"
#include "ui/gamelist.h"
#include "ui/gamelistmodel.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace ui {

DirectoryFollower::DirectoryFollower(const QString& stateDir, GameListModel& games, GameList& list,
                                     QObject* parent)
    : QObject(parent)
    , m_stateDir(stateDir)
    , m_games(games)
    , m_list(list)
{
    connect(m_list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DirectoryFollower::selectionChanged);
}

void DirectoryFollower::waitForFirstFrame(QWidget* window)
{
    m_window = window;
    m_window->installEventFilter(this);
}

void DirectoryFollower::follow()
{
    if (m_window)
        m_watchPending = true;
    else
        watch();
}

void DirectoryFollower::setGame(const QString& gameId)
{
    if (m_watch)
        m_watch->setGame(gameId);
}

bool DirectoryFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_watchPending) {
        if (event->type() == QEvent::Show)
            QTimer::singleShot(kWatchAtLatestMs, this, [this] { watchIfPending(); });
        // Once this paint has been handed to the display.
        if (event->type() == QEvent::Paint && m_window->windowHandle() &&
            m_window->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { watchIfPending(); });
    }
    return QObject::eventFilter(watched, event);
}

void DirectoryFollower::watchIfPending()
{
    if (!m_watchPending)
        return;
    m_watchPending = false;
    watch();
}

void DirectoryFollower::watch()
{
    delete m_watch;
    m_watch = new sstates::CatalogueWatch(m_stateDir, m_games.ids(), this);
    for (const QString& id : std::as_const(m_heldInList))
        m_watch->holdInList(id);
    // A game selected before the watch was set.
    if (const QString id = m_list.selectedGameId(); !id.isEmpty())
        m_watch->setGame(id);
    connect(m_watch, &sstates::CatalogueWatch::listChanged, this,
            [this](const sstates::ListEdits& edits, const QStringList&) {
                m_games.queue(edits);
                applyListSteps();
            });
    connect(m_watch, &sstates::CatalogueWatch::gameChanged, this,
            &DirectoryFollower::shownGameChanged);
    connect(m_watch, &sstates::CatalogueWatch::settled, this, &DirectoryFollower::settled);
    connect(m_watch, &sstates::CatalogueWatch::looked, this, &DirectoryFollower::looked);
    emit watching();
}

void DirectoryFollower::selectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected)
{
    // The selection model also reports a selection that merely moved with
    // the rows put in or taken out before it, selecting and deselecting
    // nothing: no game was chosen, and the slots shown stay right.
    if (selected.isEmpty() && deselected.isEmpty())
        return;
    if (!m_applyingSteps)
        emit shownGameChanged();
    else if (!m_games.removingRows())
        m_choseDuringSteps = true;
}

void DirectoryFollower::applyListSteps()
{
    // A few hundred rows at a time and a few milliseconds at most, then the
    // window's other events, until every step is applied.
    constexpr int kRowsAtOnce = 256;
    constexpr int kBudgetMs = 4;
    if (m_applyingSteps)
        return;
    // The game to keep selected: the one selected before the steps began,
    // unless the user has chosen another between two of them.
    const QString before = m_list.selectedGameId();
    if (m_keepSelected.isEmpty() || before != m_leftSelected)
        m_keepSelected = before;
    m_applyingSteps = true;
    m_choseDuringSteps = false;
    m_games.applyQueued(kRowsAtOnce, kBudgetMs);
    bool refresh = false;
    if (m_choseDuringSteps) {
        // Chosen while the rows went in: something the view's work calls ran
        // an event loop that delivered the user's choice (seen on Windows).
        // The choice stands, and its slots are drawn.
        m_keepSelected = m_list.selectedGameId();
        refresh = true;
    } else if (!m_keepSelected.isEmpty() && m_list.selectedGameId() != m_keepSelected) {
        // The selection follows its rows. Where the selected game's rows were
        // replaced (another spelling of its ID came or went) the view would
        // select a neighbour; the game is found again by its ID instead, and
        // where it is gone nothing is selected.
        const qsizetype row = m_games.ids().indexOf(m_keepSelected);
        QItemSelectionModel* selection = m_list.selectionModel();
        if (row >= 0) {
            selection->setCurrentIndex(m_games.index(int(row), 0),
                                       QItemSelectionModel::ClearAndSelect);
        } else if (!m_games.hasQueued()) {
            selection->clear();
            refresh = true;
        }
    }
    m_applyingSteps = false;
    m_leftSelected = m_list.selectedGameId();
    if (!m_games.hasQueued() || m_leftSelected == m_keepSelected)
        m_keepSelected.clear();
    // A selected game that is gone leaves its slots free.
    if (refresh)
        emit shownGameChanged();
    if (m_games.hasQueued())
        QTimer::singleShot(0, this, [this] { applyListSteps(); });
}

void DirectoryFollower::holdInList(const QString& gameId)
{
    if (gameId.isEmpty() || m_heldInList.contains(gameId))
        return;
    m_heldInList.append(gameId);
    if (m_watch)
        m_watch->holdInList(gameId);
}

void DirectoryFollower::showGames(const QStringList& imported)
{
    // Listed at once, so that the first imported game can be selected.
    constexpr int kAll = std::numeric_limits<int>::max();
    m_games.applyQueued(kAll, kAll);
    const QStringList listed =
        sstates::withGamesKept(sstates::readCatalogue(m_stateDir).gameIds, m_heldInList);
    m_games.queue(sstates::diffGameLists(m_games.ids(), listed));
    applyListSteps();
    m_games.applyQueued(kAll, kAll);
    if (m_watch)
        m_watch->setShown(listed);
    const auto first = std::find_if(listed.cbegin(), listed.cend(),
                                    [&](const QString& id) { return imported.contains(id); });
    if (first == listed.cend())
        return;
    const QModelIndex index = m_games.index(int(first - listed.cbegin()));
    m_list.scrollTo(index);
    m_list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

} // namespace ui
