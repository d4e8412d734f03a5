#pragma once
// The parts of a copy the file operations share within this folder: the
// source, opened so that it cannot hold the copy up, and the permissions a
// new file may have.

#include "platform/failure.h"

#include <QFile>

namespace platform {

// The source of a copy, open for reading, with its permissions.
struct CopySource {
    QFile file;
    QFileDevice::Permissions permissions;
};

// 53 when the source is missing or no ordinary file, tested on the opened
// file; a source larger than kMaxCopyBytes is refused.
[[nodiscard]] Failure openCopySource(const QString& path, CopySource& source);

// Copies the rest of source into out, which becomes target, and narrows
// out's permissions to the source's.
[[nodiscard]] Failure copyInto(CopySource& source, const QString& sourcePath, QFileDevice& out,
                               const QString& target);

// A new file gets no bit its origin lacks. The owner keeps the right to
// write it, so that the program can replace its own copy later.
[[nodiscard]] bool narrowPermissions(QFileDevice& out, QFileDevice::Permissions origin);

// Who may read, write and run a file: the owner, the group, the others. The
// "user" bits Qt adds describe the running user (root reads everything) and
// would widen a copy.
inline constexpr QFileDevice::Permissions kWhoBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace platform
