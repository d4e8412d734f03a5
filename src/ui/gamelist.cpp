#include "ui/gamelist.h"

#include <QMouseEvent>

namespace ui {

namespace {
bool leftButtonOnly(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton;
}
} // namespace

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

void GameList::mousePressEvent(QMouseEvent* event)
{
    if (leftButtonOnly(event))
        QListView::mousePressEvent(event);
    else
        event->accept();
}

void GameList::mouseReleaseEvent(QMouseEvent* event)
{
    if (leftButtonOnly(event))
        QListView::mouseReleaseEvent(event);
    else
        event->accept();
}

void GameList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (leftButtonOnly(event))
        QListView::mouseDoubleClickEvent(event);
    else
        event->accept();
}

void GameList::mouseMoveEvent(QMouseEvent* event)
{
    // A drag with another button held starts no selection either.
    if (event->buttons() == Qt::NoButton || event->buttons() == Qt::LeftButton)
        QListView::mouseMoveEvent(event);
    else
        event->accept();
}

} // namespace ui
