#include "thumbnail/slotview.h"

#include "platform/files.h"
#include "sstates/names.h"
#include "sstates/statedir.h"
#include "thumbnail/decoder.h"

#include <QFileInfo>

namespace thumbnail {

QImage placeholder(int slot, Placeholder kind)
{
    // Loaded on first use and kept: a refresh shows them again and again.
    static std::array<QImage, 5> freeSlots;
    static std::array<QImage, 5> noPictures;
    const bool free = kind == Placeholder::FreeSlot;
    // A reference into the cache, so the assignment below fills it; at() throws for a slot outside
    // 1 to 5.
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
    const sstates::StateDir dir(stateDir);
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        const QString stateName = sstates::StateDir::stateName(gameId, k);
        const QString path = dir.picturePath(stateName);
        std::optional<QImage> image;
        if (platform::fileExists(path))
            image = readThumbnail(path);
        view.showsThumbnail[k - 1] = image.has_value();
        const QString state = dir.filePath(stateName);
        platform::FileStat& file = view.states[k - 1];
        file.name = stateName;
        // Followed through a link, as the emulator follows it.
        if (platform::fileExists(state)) {
            const QFileInfo info(state);
            // Qt gives a time of exactly 0, the very start of 1970 (which
            // unpackers and sync tools set), as no time at all; the state
            // exists, so that is its time.
            const QDateTime saved = info.lastModified();
            file.size = info.size();
            file.modified = saved.isValid() ? saved.toMSecsSinceEpoch() * 1000 : 0;
        }
        const Placeholder kind = file.exists() ? Placeholder::NoPicture : Placeholder::FreeSlot;
        view.pictures[k - 1] = image ? *image : placeholder(k, kind);
    }
    return view;
}

} // namespace thumbnail
