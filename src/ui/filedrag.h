#pragma once
// Files dragged out of the window, to a file manager or another program: a
// slot's state and picture, or every file of a game. Always as copies: the
// state directory loses nothing to a drag.

#include <QImage>
#include <QString>
#include <QStringList>

class QDropEvent;
class QMimeData;
class QWidget;

namespace ui {

// The slot's state file and its picture, those of them that are ordinary
// files of the directory itself: no links, wherever they point, no FIFOs or
// devices, nothing hidden.
[[nodiscard]] QStringList slotFiles(const QString& stateDir, const QString& gameId, int slot);
// Every such file of the game in the state directory, in listing order: the
// game list's files of the game, less the links it counts too. A sync
// engine's conflict copy of one of them is none (the listing leaves it out).
[[nodiscard]] QStringList gameFilesIn(const QString& stateDir, const QString& gameId);

// What a drag of those files carries: their addresses and nothing else. The
// caller owns it (a QDrag takes it over).
[[nodiscard]] QMimeData* fileDragData(const QStringList& paths);

// Drags the files out from `source`, offering the copy alone, with the
// picture beside the pointer, and returns once they are dropped or the drag
// is given up. Nothing happens when there are no files.
void dragFilesOut(QWidget* source, const QStringList& paths, const QImage& picture = {});

// Takes files dropped onto the window as a copy, whatever the source
// proposes: a source that offers a move deletes its files once the drop is
// done, and would lose a pack that has not been read yet. False, and the
// drop refused, where the source does not offer a copy.
bool acceptAsCopy(QDropEvent& event);

} // namespace ui
