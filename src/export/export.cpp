#include "export/export.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "store/names.h"

#include <QStringList>

namespace exporting {

using platform::Failure;
using platform::kLineBreak;
using platform::Platform;

namespace {

// Every picture goes out as a 24-bit BMP of the box's own pixels: Qt's writer
// keeps palette images at their depth and writes 32-bit ones as 24-bit.
Failure writeSlotBmp(const QImage& image, const QString& path)
{
    return platform::writeBmp(image.convertToFormat(QImage::Format_RGB32), path);
}

} // namespace

void SaveSlotImage(Platform& platform, QWidget* owner, const QImage& slotImage)
{
    platform::SaveDialogRequest request;
    request.owner = owner;
    request.filter = QStringLiteral("BMP FIles (*.bmp)|*.bmp");
    request.title = QStringLiteral("Save Image As...");
    const QString path = platform.saveDialog(request);
    if (path.isEmpty())
        return;
    const Failure written = writeSlotBmp(slotImage, path);
    if (written.failed())
        platform.messageBox(QStringLiteral("The picture could not be saved:") + kLineBreak +
                            written.reason);
}

void DeleteSlotState(Platform& platform, const QString& stateDir, const QString& gameId, int slot,
                     const std::function<void()>& refresh)
{
    // Both files are tried whatever happens to the first; only the most
    // recent failure counts, and only a missing file is worth a message.
    Failure record;
    record.record(
        platform::deleteFile(store::statePath(stateDir, store::stateFileName(gameId, slot))));
    record.record(
        platform::deleteFile(store::statePath(stateDir, store::thumbnailFileName(gameId, slot))));
    refresh();
    if (record.code == platform::failure::kFileNotFound)
        platform.messageBox(QStringLiteral("One of the file's not found"));
}

void ExportAllSlots(Platform& platform, const QString& stateDir, const QString& gameId,
                    const std::array<QImage, 5>& slotImages)
{
    QString report;
    QStringList failed;
    for (int k = 1; k <= store::kSlotCount; ++k) {
        if (!platform::fileExists(
                store::statePath(stateDir, store::thumbnailFileName(gameId, k)))) {
            report += QStringLiteral("Slot %1 state unavailable ").arg(k) + kLineBreak;
            continue;
        }
        // A failed write keeps any earlier file whole; the other slots go on.
        const Failure written = writeSlotBmp(
            slotImages[k - 1], store::statePath(stateDir, store::exportFileName(gameId, k)));
        if (written.failed())
            failed.append(written.reason);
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
        platform.messageBox(message);
}

} // namespace exporting
