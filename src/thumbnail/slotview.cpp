#include "thumbnail/slotview.h"

#include "platform/files.h"
#include "sstates/names.h"
#include "thumbnail/decoder.h"

#include <QFileInfo>

namespace thumbnail {

QImage placeholder(int slot, Placeholder kind)
{
    // Loaded on first use and kept: a refresh shows them again and again.
    static std::array<QImage, 5> freeSlots;
    static std::array<QImage, 5> noPictures;
    const bool free = kind == Placeholder::FreeSlot;
    QImage& image = (free ? freeSlots : noPictures).at(slot - 1);
    if (image.isNull()) {
        const QString name = free ? QStringLiteral(":/vorlin/freeslot%1.png")
                                  : QStringLiteral(":/vorlin/nopicture%1.png");
        image = QImage(name.arg(slot)).convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

SlotView readSlotView(const QString& stateDir, const QString& gameId)
{
    SlotView view;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        const QString path = sstates::statePath(stateDir, sstates::thumbnailFileName(gameId, k));
        std::optional<QImage> image;
        if (platform::fileExists(path))
            image = readThumbnail(path);
        view.showsThumbnail[k - 1] = image.has_value();
        const QString state = sstates::statePath(stateDir, sstates::stateFileName(gameId, k));
        if (platform::fileExists(state)) {
            const QFileInfo info(state);
            view.states[k - 1] = {true, info.lastModified(), info.size()};
        }
        const Placeholder kind =
            view.states[k - 1].exists ? Placeholder::NoPicture : Placeholder::FreeSlot;
        view.pictures[k - 1] = image ? *image : placeholder(k, kind);
    }
    return view;
}

} // namespace thumbnail
