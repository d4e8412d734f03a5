#pragma once
// Drives the window as the user does, by the controls' names: select a game,
// run a menu item or a button, read the game list, the status box and what
// a slot box paints, and answer the real message boxes and dialogs it opens.
// The test platform answers messages without any box at all.

#include "ui/form1.h"
#include "ui/versions.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace window {

// Starts the window and waits until it is shown and has the keyboard.
[[nodiscard]] inline bool startActive(ui::Form1& form)
{
    if (!form.start() || !QTest::qWaitForWindowExposed(&form))
        return false;
    // Xvfb has no window manager to hand the window the focus.
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

inline QListView* gameList(const ui::Form1& form)
{
    return form.findChild<QListView*>(QStringLiteral("List2"));
}

// The game IDs the list shows, in its order.
inline QStringList listed(const ui::Form1& form)
{
    const QAbstractItemModel* model = gameList(form)->model();
    QStringList ids;
    for (int r = 0; r < model->rowCount(); ++r)
        ids.append(model->index(r, 0).data().toString());
    return ids;
}

inline QModelIndex gameIndex(const ui::Form1& form, const QString& id)
{
    const QAbstractItemModel* model = gameList(form)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == id)
            return model->index(r, 0);
    }
    return {};
}

// Selects the game as a click on its entry does; false when it is not listed.
inline bool selectGame(const ui::Form1& form, const QString& id)
{
    const QModelIndex index = gameIndex(form, id);
    if (!index.isValid())
        return false;
    gameList(form)->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

// Runs a menu item or a button of the window by its name; false when the
// window has none of that name.
inline bool trigger(ui::Form1& form, const QString& control)
{
    if (auto* action = form.findChild<QAction*>(control))
        action->trigger();
    else if (auto* button = form.findChild<QPushButton*>(control))
        button->click();
    else
        return false;
    return true;
}

inline QString statusText(const ui::Form1& form)
{
    return form.findChild<QLineEdit*>(QStringLiteral("txtStatus"))->text();
}

inline QWidget* slotBox(const ui::Form1& form, int slot)
{
    static const char* const names[] = {"slot1", "slot2", "slot3", "slot4", "Slot5"};
    return form.findChild<QWidget*>(QString::fromLatin1(names[slot - 1]));
}

// The entries of a slot's Earlier versions, without the closing line of
// what the game's versions take and the separator before it.
inline QList<QAction*> versionEntries(const QMenu* menu)
{
    QList<QAction*> entries = menu->actions();
    if (!entries.isEmpty() && entries.back()->objectName() == ui::Versions::kGameBytesName) {
        entries.removeLast();
        if (!entries.isEmpty() && entries.back()->isSeparator())
            entries.removeLast();
    }
    return entries;
}

// What the box paints, at the box's own density.
inline QImage painted(const QWidget* box)
{
    return const_cast<QWidget*>(box)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The games whose entries the list paints as selected, read from a grab of
// its viewport: what the player sees, whatever the selection model holds.
// The styles mark a selection in colours of their own (the Windows one, in a
// window without the focus, a faint grey, not the palette's highlight): an
// entry counts as painted selected where its background is not the list's.
inline QStringList paintedSelected(const ui::Form1& form)
{
    QListView* list = gameList(form);
    const QWidget* viewport = list->viewport();
    const QImage shown = painted(viewport);
    const qreal dpr = shown.devicePixelRatio();
    const QRgb background = viewport->palette().color(viewport->backgroundRole()).rgb();
    const QAbstractItemModel* model = list->model();
    QStringList ids;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        const QRect rect = list->visualRect(index);
        if (!viewport->rect().contains(rect.center()))
            continue;
        // Past the end of the ID and inside a frame drawn round the entry.
        const QPoint at(qRound((rect.right() - 4) * dpr), qRound(rect.center().y() * dpr));
        if (shown.pixel(at) != background)
            ids.append(index.data().toString());
    }
    return ids;
}

// Runs `answer` on the next modal window of type T (a QMessageBox, a
// QFileDialog) once it is up, from inside its own event loop. Gives up after
// ten seconds, so a window that never came cannot answer a later test's.
template <typename T> void whenModal(std::function<void(T*)> answer)
{
    auto* poll = new QTimer(qApp);
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, since, answer = std::move(answer)] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal && since->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete since;
        if (modal)
            answer(modal);
    });
    poll->start(10);
}

// Drops the files on the window at `at` as a file manager does: the drag
// enters the widget there that takes drops, the deepest as Qt chooses it,
// and is dropped on it. Whether the drop was taken.
// What a drop offers and what the window made of it.
struct DropOffer {
    Qt::DropActions actions = Qt::CopyAction;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // Shift proposes a move
    Qt::DropAction taken = Qt::IgnoreAction;          // set by dropFiles
};

inline bool dropFiles(QWidget& window, const QStringList& paths, QPoint at,
                      DropOffer* offer = nullptr)
{
    DropOffer plain;
    DropOffer& o = offer ? *offer : plain;
    QWidget* target = window.childAt(at);
    if (!target)
        target = &window;
    while (target != &window && !target->acceptDrops())
        target = target->parentWidget();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    const QPoint local = target->mapFrom(&window, at);
    QDragEnterEvent enter(local, o.actions, &mime, Qt::LeftButton, o.modifiers);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(local), o.actions, &mime, Qt::LeftButton, o.modifiers);
    QApplication::sendEvent(target, &dropped);
    o.taken = dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    return dropped.isAccepted();
}

} // namespace window
