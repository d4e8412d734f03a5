#include "ui/gamelist.h"

#include "sstates/titles.h"
#include "ui/gamelistmodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ui {

GameList::GameList(QWidget* parent)
    : QListView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::clicked, this, [this] {
        if (m_pressOnSelected)
            emit selectedClicked();
        m_pressOnSelected = false;
    });
}

QString GameList::selectedGameId() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

QItemSelectionModel::SelectionFlags GameList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void GameList::keyboardSearch(const QString& search)
{
    // Keys within the desktop's interval add to the text; a pause begins it
    // again.
    const bool goesOn = !search.isEmpty() && m_lastKey.isValid() &&
                        m_lastKey.elapsed() <= QApplication::keyboardInputInterval();
    m_lastKey.start();
    m_typed = goesOn ? m_typed + search : search;
    // One key again and again steps through the games it begins, as it does
    // through the IDs.
    const bool sameKey = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
    const QString wanted = sameKey ? QString(m_typed.back()) : m_typed;
    QAbstractItemModel* games = model();
    // What an ID begins with is found as it always was.
    if (wanted.isEmpty() || !games || games->rowCount() == 0 ||
        !games
             ->match(games->index(0, 0), Qt::DisplayRole, wanted, 1,
                     Qt::MatchStartsWith | Qt::MatchWrap)
             .isEmpty()) {
        QListView::keyboardSearch(search);
        return;
    }
    // A longer text may still fit the game found so far; a new one, or the
    // same key again, looks on from the next game.
    const QModelIndex current = currentIndex();
    const int from = !current.isValid() ? 0 : current.row() + (goesOn && !sameKey ? 0 : 1);
    if (const QModelIndex found = findByTitle(wanted, from); found.isValid())
        setCurrentIndex(found);
}

QModelIndex GameList::findByTitle(const QString& typed, int from) const
{
    const QAbstractItemModel* games = model();
    const int rows = games->rowCount();
    // Titles first, then the names of states, held in memory by the model.
    for (const int role : {int(Qt::AccessibleDescriptionRole), GameListModel::kStateNamesRole}) {
        for (int i = 0; i < rows; ++i) {
            const QModelIndex index = games->index((from + i) % rows, 0);
            if (sstates::titleWordStartsWith(index.data(role).toString(), typed))
                return index;
        }
    }
    return {};
}

bool GameList::viewportEvent(QEvent* event)
{
    // Whether a press falls on the game already selected, before the press
    // selects anything.
    if (event->type() == QEvent::MouseButtonPress && selectionModel()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex at = indexAt(me->position().toPoint());
        m_pressOnSelected =
            me->button() == Qt::LeftButton && at.isValid() && selectionModel()->isSelected(at);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        break;
    case QEvent::MouseMove:
        // Nor does a drag with another button held.
        if (static_cast<QMouseEvent*>(event)->buttons() & ~Qt::MouseButtons(Qt::LeftButton))
            return true;
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void GameList::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->position().toPoint();
    m_dragFrom = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(m_pressedAt))
                                                   : QPersistentModelIndex();
    QListView::mousePressEvent(event);
}

void GameList::mouseMoveEvent(QMouseEvent* event)
{
    // Held on a game, the pointer takes that game along: sliding over the
    // rows on the way out must not select another one.
    if (!m_dragFrom.isValid() || !(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressedAt).manhattanLength() <
        QApplication::startDragDistance())
        return;
    const QString id = m_dragFrom.data().toString();
    m_dragFrom = QPersistentModelIndex();
    emit dragStarted(id);
}

void GameList::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the menu key of keyboards without one; neither reaches
    // the widget as a menu event on every desktop.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || event->key() == Qt::Key_Menu) {
        event->accept();
        requestMenuOfSelected();
        return;
    }
    QListView::keyPressEvent(event);
}

void GameList::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        requestMenuOfSelected();
        return;
    }
    // The game under the pointer, selected or not: the right button selects
    // nothing.
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (at.isValid())
        emit menuRequested(at.data().toString(), event->globalPos());
}

void GameList::requestMenuOfSelected()
{
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return;
    scrollTo(rows.first());
    const QRect row = visualRect(rows.first());
    emit menuRequested(rows.first().data().toString(), viewport()->mapToGlobal(row.bottomLeft()));
}

} // namespace ui
