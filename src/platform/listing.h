#pragma once
// The ordinary files directly in one directory, with their sizes and times,
// in one pass: what the system's listing gives without a further look at
// each file where it can (Windows), and one stat a file where it cannot.

#include <QString>

#include <functional>

namespace platform {

struct ListedFile {
    QString name;
    qint64 size = 0;
    qint64 modified = 0; // microseconds since the epoch, UTC
};

// Calls f for every ordinary file directly in dir: no links, no
// directories, no FIFOs or devices. A name that is no text the system would
// take back (bytes that are not UTF-8) is left out.
void forEachFile(const QString& dir, const std::function<void(const ListedFile&)>& f);
// The same of one file: its size and time when path is an ordinary file
// (not followed when a link), size -1 otherwise. The name is left empty.
[[nodiscard]] ListedFile statFile(const QString& path);

} // namespace platform
