#pragma once
// The parts of a copy the file operations share within this folder: the
// source, opened so that it cannot hold the copy up, with its permissions.

#include "platform/failure.h"
#include "platform/files.h"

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

} // namespace platform
