#pragma once
// The ordinary files directly in one directory, with their sizes and times,
// in one pass: what the system's listing gives without a further look at
// each file where it can (Windows), and one stat a file where it cannot.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace platform {

// What the program knows of one file of a directory it reads: the one
// description of a file from every scan and stat of the state directory.
struct FileStat {
    QString name;
    qint64 size = -1;    // -1: no ordinary file there
    qint64 modified = 0; // microseconds since the epoch, UTC
    // Tells the file itself from another that takes its name with its size
    // and time (moved or copied in, as unzip and cp -p leave them), or from
    // itself written again: on POSIX of its inode and status change time, on
    // Windows its making, which a file taking the name within seconds of the
    // old one may inherit (the file system's tunnelling). Never negative.
    qint64 stamp = 0;
    [[nodiscard]] bool exists() const { return size >= 0; }
    // Two looks found the same file unchanged; the names are not compared.
    [[nodiscard]] bool operator==(const FileStat& o) const
    {
        return size == o.size && modified == o.modified && stamp == o.stamp;
    }
    [[nodiscard]] bool operator!=(const FileStat& o) const { return !(*this == o); }
};

// Calls f for every ordinary file directly in dir: no links, no
// directories, no FIFOs or devices. A name that is no text the system would
// take back (bytes that are not UTF-8) is left out.
void forEachFile(const QString& dir, const std::function<void(const FileStat&)>& f);
// The same of one file: its size and time when path is an ordinary file
// (not followed when a link), size -1 otherwise. The name is left empty.
[[nodiscard]] FileStat statFile(const QString& path);

// Calls f with the name of every file directly in dir that the game list
// takes, in bytes (UTF-8 on Windows): ordinary files and links to them, no
// hidden ones (on Windows none marked hidden or system either, nor a name
// that is no whole UTF-16 text). On POSIX one pass, with a further look at
// an entry only where the listing does not tell its type; on Windows Qt's
// listing and a look at each name's attributes. Returns the system's reason
// when dir cannot be opened (on Windows always empty), else empty.
[[nodiscard]] QString forEachFileName(const QString& dir,
                                      const std::function<void(const char* name, size_t size)>& f);

// Reads the whole content of an ordinary file of at most maxBytes into
// `into`, opened without waiting (a FIFO put in its place cannot hold the
// reader up); false when it is no ordinary file, is larger, or cannot be
// read. `into` keeps its room from one call to the next: a reader of many
// files of a few megabytes then maps no new memory for each, which would
// stall every other thread of the program a moment.
[[nodiscard]] bool readOrdinaryFile(const QString& path, qint64 maxBytes, QByteArray& into);

// Opens file at path for reading only if it is an ordinary file, checked on
// what was opened, without waiting: a FIFO bearing the name would block a
// plain open until some writer turned up, and a device may never end.
[[nodiscard]] bool openOrdinaryFile(QFile& file, const QString& path);

} // namespace platform
