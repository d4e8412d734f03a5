// The files that come into the window and go out of it: states dragged
// out, packs and state files dropped on it or downloaded and imported, a
// game's states saved as a pack.

#include "commands/pack.h"
#include "commands/prompt.h"
#include "import/import.h"
#include "sstates/statedir.h"
#include "ui/directoryfollower.h"
#include "ui/downloadpanel.h"
#include "ui/filedrag.h"
#include "ui/form1.h"
#include "ui/gamelist.h"
#include "ui/gamelistmodel.h"
#include "ui/packimport.h"
#include "ui/slotbox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScopedValueRollback>

namespace ui {

void Form1::downloadFinished(const QString& path)
{
    const QString saved = ui::downloadCompleteText(path);
    if (!import::isPack(path)) {
        m_platform.messageBox(saved);
        return;
    }
    // Asked once an import under way is done, so that a Yes is carried out.
    m_imports.run([this, saved, path](const ImportQueue::Done& done) {
        if (m_platform.question(tr("%1\r\n\r\nUnpack it into the state directory?").arg(saved)))
            importNow({path}, {}, done);
        else
            done();
    });
}

void Form1::DragSlotOut(int slot)
{
    dragOut(m_slotBoxes.at(slot - 1), slotFiles(m_places.stateDir, selectedGameId(), slot),
            slotImage(slot));
}

void Form1::DragGameOut(const QString& gameId)
{
    dragOut(m_gameList, gameFilesIn(m_places.stateDir, gameId), {});
}

void Form1::SaveStatesAsPack(const QString& gameId)
{
    // The slots' states and pictures: what a drag of the game carries besides
    // (pictures exported beside them) is no part of a pack.
    QStringList files = gameFilesIn(m_places.stateDir, gameId);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString& path) {
                                   const QString name = QFileInfo(path).fileName();
                                   return !sstates::StateDir::isStateName(
                                       sstates::StateDir::stateOf(name));
                               }),
                files.end());
    commands::SaveStatesAsPack(m_platform, this, gameId, m_games->title(gameId), files);
}

void Form1::dragOut(QWidget* source, const QStringList& paths, const QImage& picture)
{
    const QScopedValueRollback<bool> dragging(m_draggingOut, true);
    dragFilesOut(source, paths, picture);
}

void Form1::ImportPacks(const QStringList& paths, const QStringList& notTaken)
{
    m_imports.run([this, paths, notTaken](const ImportQueue::Done& done) {
        importNow(paths, notTaken, done);
    });
}

void Form1::importNow(const QStringList& paths, const QStringList& notTaken,
                      const ImportQueue::Done& done)
{
    importPacks(m_platform, this, paths, m_places.stateDir, sharedVersionsFolder(),
                m_games->titles(), notTaken, [this, done](const QStringList& games) {
                    if (!games.isEmpty())
                        m_follower->showGames(games);
                    done();
                });
}

bool Form1::takesDrop(const QMimeData* mime) const
{
    // Taken when anything dragged is a pack or a state file by its name;
    // the rest of it is named after the import.
    // Nor is a drag that began in the window: a drop back on it would take
    // the states in again over themselves.
    return !m_draggingOut && !m_imports.busy() && mime && mime->hasUrls() &&
           offersImport(mime->urls());
}

void Form1::takeDrop(const QMimeData* mime)
{
    const DroppedFiles dropped = sortDrop(mime->urls());
    // Run after the drop has been answered, so the dragging program is not
    // kept waiting for the whole import.
    QMetaObject::invokeMethod(
        this, [this, dropped] { ImportPacks(dropped.importable, dropped.notTaken); },
        Qt::QueuedConnection);
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(event->mimeData()))
        acceptAsCopy(*event);
}

void Form1::dropEvent(QDropEvent* event)
{
    if (takesDrop(event->mimeData()) && acceptAsCopy(*event))
        takeDrop(event->mimeData());
}

} // namespace ui
