#pragma once
// Slot pictures written as BMP files.

#include <QImage>
#include <QString>

#include <array>

class QWidget;

namespace commands {

class Prompt;

// Asks where to save and writes the slot's picture there as a BMP file,
// readable by no one who could not read madeFrom (the slot's thumbnail file)
// when that exists. A cancel does nothing; a failed write is shown with the
// path and the reason.
void SaveSlotImage(Prompt& prompt, QWidget* owner, const QImage& slotImage,
                   const QString& madeFrom = QString());

// Writes the picture of every slot that has a thumbnail file as a BMP file
// beside the states, and reports the slots that have none. Files that cannot
// be written are named, with the system's reason, in the same message. A BMP
// is readable by no one who could not read its thumbnail file.
void ExportAllSlots(Prompt& prompt, const QString& stateDir, const QString& gameId,
                    const std::array<QImage, 5>& slotImages);

} // namespace commands
