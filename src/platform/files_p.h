#pragma once
// What the shared part of the file operations (files.cpp, change.cpp)
// and the system's own part (files_posix.cpp, files_win.cpp) take from each
// other.

#include "platform/copysource.h"
#include "platform/failure.h"

#include <QString>

namespace platform {

// A source refused for its size.
[[nodiscard]] Failure tooLarge(const QString& path);
// The system's words for a full disk.
[[nodiscard]] QString diskFullReason();
// Renames from over to, replacing a file there (never writing through a
// link there) in one step.
[[nodiscard]] Failure renameOver(const QString& from, const QString& to);

} // namespace platform
