#include "ui/gamelist.h"

#include <QApplication>
#include <QMouseEvent>

namespace ui {

GameList::GameList(QWidget* parent)
    : QListView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

QItemSelectionModel::SelectionFlags GameList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

bool GameList::viewportEvent(QEvent* event)
{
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

} // namespace ui
