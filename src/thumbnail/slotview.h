#pragma once
// The five slot pictures of a game: each slot's thumbnail, or the slot's
// placeholder where there is none to show. The window only shows them.

#include "platform/listing.h"

#include <QImage>
#include <QString>

#include <array>

namespace thumbnail {

struct SlotView {
    // Slot 1 to 5 at 0 to 4.
    std::array<QImage, 5> pictures;
    // Which pictures are the slot's thumbnail rather than its placeholder.
    std::array<bool, 5> showsThumbnail{};
    // Each slot's state file as the refresh found it, its time when the
    // emulator last wrote it; no stamp.
    std::array<platform::FileStat, 5> states;
};

// The slots of gameId in the state directory stateDir. A thumbnail
// that is missing, unreadable or too short shows as the slot's placeholder,
// "NO PICTURE" where the slot has a state and "FREE SLOT" where it has none;
// the other slots are read all the same.
[[nodiscard]] SlotView readSlotView(const QString& stateDir, const QString& gameId);

// What a slot with no picture to show says instead: that it holds no state,
// or that its state has no readable picture (so that a state imported
// without one is not taken for a failed import).
enum class Placeholder { FreeSlot, NoPicture };

// The placeholder picture of a slot, 128 x 96; each slot has its own.
[[nodiscard]] QImage placeholder(int slot, Placeholder kind = Placeholder::FreeSlot);

// The slot box a slot number paints: 1 to 5 their own, any other number 1.
[[nodiscard]] constexpr int slotBoxFor(int slotNumber)
{
    return slotNumber >= 1 && slotNumber <= 5 ? slotNumber : 1;
}

} // namespace thumbnail
