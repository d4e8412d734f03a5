#pragma once
// Slot pictures written as BMP files, and deleting a slot's state.

#include <QImage>
#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace commands {
class Prompt;
}

namespace commands {

// Asks where to save and writes the slot's picture there as a BMP file,
// readable by no one who could not read madeFrom (the slot's thumbnail file)
// when that exists. A cancel does nothing; a failed write is shown with the
// path and the reason.
void SaveSlotImage(commands::Prompt& prompt, QWidget* owner, const QImage& slotImage,
                   const QString& madeFrom = QString());

// Moves the slot's state and thumbnail files to the trash, then calls
// refresh; tells the user once when the last failure was a missing file.
// Where the trash cannot take a file, asks once whether to delete it for
// good; a file that could not be removed is named with the reason.
void DeleteSlotState(commands::Prompt& prompt, const QString& stateDir, const QString& gameId,
                     int slot, const std::function<void()>& refresh);

// Writes the picture of every slot that has a thumbnail file as a BMP file
// beside the states, and reports the slots that have none. Files that cannot
// be written are named, with the system's reason, in the same message. A BMP
// is readable by no one who could not read its thumbnail file.
void ExportAllSlots(commands::Prompt& prompt, const QString& stateDir, const QString& gameId,
                    const std::array<QImage, 5>& slotImages);

} // namespace commands
