#pragma once
// The file operations of the commands: tests, copies, deletions, the trash
// and image writes. Every file the program creates or replaces is written
// beside its target and renamed over it (replaceFile), so a failure leaves
// the previous file whole; what a command replaces or removes and exists
// nowhere else goes to the system's trash (KeepSafe).

#include "platform/failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QImage;
class QSaveFile;

namespace platform {

// The largest file a copy takes: real states are a few megabytes.
inline constexpr qint64 kMaxCopyBytes = 64 * 1024 * 1024;

// An ordinary file: exists, is no directory, is neither hidden nor (on
// Windows) a system file.
[[nodiscard]] bool fileExists(const QString& path);
// Hidden, or on Windows marked hidden or system by its attributes: a file
// the emulator's directory listing leaves out.
[[nodiscard]] bool isHiddenOrSystem(const QString& path);
// Replaces an existing target whole or leaves it untouched; 53 when the
// source is missing or no ordinary file, which is tested on the opened file,
// opened without waiting (a FIFO cannot hold the copy up). A source larger
// than kMaxCopyBytes is refused. The copy is readable by no one who could
// not read the source. A symbolic link at the target is replaced, never
// written through.
[[nodiscard]] Failure copyFile(const QString& source, const QString& target);
// Removes the file for good; 53 when there is no such file.
[[nodiscard]] Failure deleteFile(const QString& path);
// Moves the file to the system's trash; 53 when there is no such file,
// failure::kTrashRefused with the system's reason when the trash cannot take
// it (no trash on that file system, a read-only place), which leaves the
// file where it was.
[[nodiscard]] Failure moveToTrash(const QString& path);
// Writes the image as a BMP file, replacing an existing file whole or
// leaving it untouched; like copyFile, never through a symbolic link. When
// madeFrom names a file (the thumbnail the image was drawn from), the BMP is
// readable by no one who could not read that file.
[[nodiscard]] Failure writeBmp(const QImage& image, const QString& path,
                               const QString& madeFrom = QString());

// Whether two files hold the same bytes: sizes first, then the content,
// compared as opaque bytes.
[[nodiscard]] bool sameBytes(const QString& a, const QString& b);

// Finds, among the ordinary files directly in one directory, another file
// with exactly the bytes of a given one. The directory is listed once, with
// sizes, when the search is made; every search after that compares only the
// files listed with the wanted size, and compares them as they are on disk
// at that moment, so files changed since the listing are at worst missed,
// never taken for a copy. Symbolic links are not followed or counted.
//
// A search may miss a copy, never invent one: it is there to tell a mere
// copy from the only one, and a copy missed only goes to the trash. So its
// cost is bounded where many files share a size (every thumbnail has the
// same): the likely places are compared first, and the listing only when at
// most kMaxCompared other files have the wanted size.
class SameBytes {
  public:
    // More files of one size than a search compares. Each costs an open and
    // a read the first time; a launch's searches stay within milliseconds.
    static constexpr int kMaxCompared = 1000;

    explicit SameBytes(const QString& dir);
    // The path of another file in the directory with the bytes of path, or
    // the empty text when there is none or none was found.
    //
    // The likely places: files come in pairs, a state and its picture, whose
    // name is the state's with an ending. Where this search object found a
    // copy of one of a pair, the other's copy most likely lies beside that
    // copy under the same ending, and that file is compared first, whatever
    // the number of files of its size.
    [[nodiscard]] QString find(const QString& path) const;

  private:
    struct Entry {
        QString name;
        QByteArray native; // the name as the system spells it
        qint64 size;       // -1 until known
        // A hash of a few bytes from the middle, taken the first time the
        // entry is compared, so that later searches open only the files
        // that may match. Stale at worst, which only makes a copy missed.
        mutable std::optional<size_t> sample;
    };
    // The ordinary files of the directory, with their sizes.
    [[nodiscard]] static std::vector<Entry> list(const QString& dir);
    // The names of the files that the likely places of a file of that name
    // are, from the copies found so far.
    [[nodiscard]] QStringList likelyCopies(const QString& name) const;
    QString m_dir;
    std::vector<Entry> m_entries;
    // The copies found so far: a file's name, and its copy's.
    mutable std::vector<std::pair<QString, QString>> m_found;
};

// One search with SameBytes.
[[nodiscard]] QString findSameBytes(const QString& path, const QString& dir);

// Replaces and removes files of one directory without destroying the only
// copy of anything: an old file whose bytes exist in no other file of the
// directory goes to the system's trash; one that is a mere copy is replaced
// or removed as usual. A replacement is written beside its target first;
// only when it is complete does the old file go to the trash and the new
// one take its place, so a failed copy leaves the old file where it was and
// nothing in the trash. When the trash cannot take the old file, it stays as
// it was and the step fails with failure::kTrashRefused.
class KeepSafe {
  public:
    explicit KeepSafe(const QString& dir);
    // Copies source over target (copyFile), keeping target's old content.
    [[nodiscard]] Failure copy(const QString& source, const QString& target);
    // Removes path when it exists; nothing to do is no failure.
    [[nodiscard]] Failure remove(const QString& path);
    // The names of the files moved to the trash so far, in order.
    [[nodiscard]] const QStringList& trashed() const { return m_trashed; }

  private:
    // Whether the old file at path must go to the trash before it goes.
    [[nodiscard]] bool onlyCopy(const QString& path);
    QString m_dir;
    std::optional<SameBytes> m_search;
    QStringList m_trashed;
};

// Creates or replaces target: fill writes the content into the file beside
// it and says whether that worked; only then is it renamed over the target.
// A symbolic link at the target is replaced, never written through.
[[nodiscard]] Failure replaceFile(const QString& target,
                                  const std::function<Failure(QSaveFile&)>& fill);

} // namespace platform
