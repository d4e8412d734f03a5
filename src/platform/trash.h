#pragma once
// The system's trash, and the way back out of it for a change that could
// not be made whole.

#include "platform/failure.h"

#include <QString>

namespace platform {

// Where a file went in the trash: enough to put it back.
struct Trashed {
    QString original; // where it was
    QString inTrash;  // where it is now
    QString info;     // the trash's record of it, when the trash keeps one
};

// Moves the file (or link) at path into the trash, in bounded time: 53 when
// there is nothing there, failure::kTrashRefused with the reason when the
// trash cannot take it, which leaves it where it was and leaves nothing in
// the trash. where, when given, says where it went.
[[nodiscard]] Failure trashFile(const QString& path, Trashed* where = nullptr);

// Puts a file moved to the trash back where it was, unless something else
// has taken its place meanwhile.
[[nodiscard]] Failure restoreFromTrash(const Trashed& trashed);

} // namespace platform
