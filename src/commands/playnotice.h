#pragma once
// What a game started with --play could not keep, left for the window to
// say once at its next start. Kept outside the emulator's folder, which may
// be the very place that cannot be written.

#include "platform/failure.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace commands {

struct PlayNotice {
    QDateTime when; // when the versions could not be kept
    QString reason; // why, for the player
};

// The folder of the user's data that holds the notices.
[[nodiscard]] QString playNoticeDir();

// Leaves the notice for the state directory, replacing one left before.
[[nodiscard]] platform::Failure leavePlayNotice(const QString& noticeDir, const QString& stateDir,
                                                const PlayNotice& notice);
// The notice left for the state directory, taken away so that it is said
// once; nothing when there is none.
[[nodiscard]] std::optional<PlayNotice> takePlayNotice(const QString& noticeDir,
                                                       const QString& stateDir);

// The window's status line for it; the reason goes in its tooltip.
[[nodiscard]] QString playNoticeStatus(const PlayNotice& notice);

} // namespace commands
