// The five-slot view of the selected game.

#include "store/names.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"
#include "ui/platform.h"

bool Form1::DrawThumbnail(const QString& path, int slot)
{
    // A file that cannot be read or is too short leaves the box as it was.
    std::optional<QImage> image = readThumbnail(path);
    if (!image)
        return false;
    setSlotImage(slotBoxFor(slot), *image);
    return true;
}

void Form1::RefreshSlotView()
{
    setStatusText(QStringLiteral("Please wait, drawing images..."));
    // Shows the status text before the drawing. A selection made meanwhile
    // refreshes first; this one then reads the selection afresh, so both end
    // on the game selected last.
    m_platform.processPendingEvents();
    const QString id = selectedGameId();
    for (int k = 1; k <= store::kSlotCount; ++k)
        m_thumbnailNames[k - 1] = store::thumbnailFileName(id, k);
    for (int k = 1; k <= store::kSlotCount; ++k) {
        const QString path = store::statePath(m_programDir, m_thumbnailNames[k - 1]);
        // An unreadable or short thumbnail shows as a free slot, like a
        // missing one, and the other slots are still drawn.
        if (!m_platform.fileExists(path) || !DrawThumbnail(path, k))
            setSlotImage(k, placeholderImage(k));
    }
    setStatusText(QStringLiteral("Ready"));
}
