#include "thumbnail/slotview.h"

#include "platform/files.h"
#include "store/names.h"
#include "thumbnail/decoder.h"

#include <QFileInfo>

namespace thumbnail {

QImage placeholder(int slot)
{
    // Loaded on first use and kept: a refresh shows them again and again.
    static std::array<QImage, 5> loaded;
    QImage& image = loaded.at(slot - 1);
    if (image.isNull()) {
        image = QImage(QStringLiteral(":/vorlin/freeslot%1.png").arg(slot))
                    .convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

SlotView readSlotView(const QString& stateDir, const QString& gameId)
{
    SlotView view;
    for (int k = 1; k <= store::kSlotCount; ++k) {
        const QString path = store::statePath(stateDir, store::thumbnailFileName(gameId, k));
        view.hasThumbnail[k - 1] = platform::fileExists(path);
        std::optional<QImage> image;
        if (view.hasThumbnail[k - 1])
            image = readThumbnail(path);
        view.showsThumbnail[k - 1] = image.has_value();
        view.pictures[k - 1] = image ? *image : placeholder(k);
        const QString state = store::statePath(stateDir, store::stateFileName(gameId, k));
        if (platform::fileExists(state)) {
            const QFileInfo info(state);
            view.states[k - 1] = {true, info.lastModified(), info.size()};
        }
    }
    return view;
}

} // namespace thumbnail
