#include "commands/export.h"

#include "commands/prompt.h"
#include "platform/files.h"
#include "sstates/names.h"

#include <QStringList>

namespace commands {

using platform::Failure;
using platform::kLineBreak;

namespace {

// Every picture goes out as a 24-bit BMP of the box's own pixels: Qt's writer
// keeps palette images at their depth and writes 32-bit ones as 24-bit.
Failure writeSlotBmp(const QImage& image, const QString& path, const QString& madeFrom)
{
    return platform::writeBmp(image.convertToFormat(QImage::Format_RGB32), path, madeFrom);
}

} // namespace

void SaveSlotImage(Prompt& prompt, QWidget* owner, const QImage& slotImage, const QString& madeFrom)
{
    commands::SaveDialogRequest request;
    request.owner = owner;
    request.filter = QStringLiteral("BMP FIles (*.bmp)|*.bmp");
    request.title = QStringLiteral("Save Image As...");
    const QString path = prompt.saveDialog(request);
    if (path.isEmpty())
        return;
    const Failure written = writeSlotBmp(slotImage, path, madeFrom);
    if (written.failed())
        prompt.messageBox(QStringLiteral("The picture could not be saved:") + kLineBreak +
                          written.message());
}

void ExportAllSlots(Prompt& prompt, const QString& stateDir, const QString& gameId,
                    const std::array<QImage, 5>& slotImages)
{
    QString report;
    QStringList failed;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        if (!platform::fileExists(
                sstates::statePath(stateDir, sstates::thumbnailFileName(gameId, k)))) {
            report += QStringLiteral("Slot %1 state unavailable ").arg(k) + kLineBreak;
            continue;
        }
        // A failed write keeps any earlier file whole; the other slots go on.
        const Failure written = writeSlotBmp(
            slotImages[k - 1], sstates::statePath(stateDir, sstates::exportFileName(gameId, k)),
            sstates::statePath(stateDir, sstates::thumbnailFileName(gameId, k)));
        if (written.failed())
            failed.append(written.message());
    }
    // One message: the unavailable slots as always, then the files that
    // could not be written, each with the system's reason.
    QString message = report;
    if (!failed.isEmpty()) {
        if (!message.isEmpty())
            message += kLineBreak;
        message += QStringLiteral("These pictures could not be written:") + kLineBreak +
                   failed.join(kLineBreak);
    }
    if (!message.isEmpty())
        prompt.messageBox(message);
}

} // namespace commands
