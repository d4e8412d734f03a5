#include "ui/filedrag.h"

#include "platform/files.h"
#include "platform/listing.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

namespace ui {

namespace {

// Whether a drag may carry the file: an ordinary file of the directory
// itself, not hidden. Whoever takes the drop reads what the address leads
// to, and a program that uploads what is dropped on it would send the
// private file a planted link points to; a FIFO or device would hold it up
// or never end.
[[nodiscard]] bool draggable(const QString& path)
{
    return platform::statFile(path).size >= 0 && !platform::isHiddenOrSystem(path);
}

} // namespace

QStringList slotFiles(const QString& stateDir, const QString& gameId, int slot)
{
    QStringList files;
    if (gameId.isEmpty())
        return files;
    for (const QString& name :
         {sstates::stateFileName(gameId, slot), sstates::thumbnailFileName(gameId, slot)}) {
        const QString path = sstates::statePath(stateDir, name);
        if (draggable(path))
            files.append(path);
    }
    return files;
}

QStringList gameFilesIn(const QString& stateDir, const QString& gameId)
{
    QStringList files;
    if (gameId.isEmpty())
        return files;
    for (const QString& name : sstates::listStateFiles(stateDir).names) {
        const QString path = sstates::statePath(stateDir, name);
        if (sstates::gameIdOf(name) == gameId && draggable(path))
            files.append(path);
    }
    return files;
}

QMimeData* fileDragData(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

void dragFilesOut(QWidget* source, const QStringList& paths, const QImage& picture)
{
    if (paths.isEmpty())
        return;
    auto* drag = new QDrag(source);
    drag->setMimeData(fileDragData(paths));
    // Half the box's size: the pointer's spot stays in view beside it.
    if (!picture.isNull())
        drag->setPixmap(QPixmap::fromImage(
            picture.scaled(picture.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Copy alone: a file manager would otherwise move the states out of the
    // emulator's directory whenever the player holds Shift or drops on the
    // same disk.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool acceptAsCopy(QDropEvent& event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

} // namespace ui
