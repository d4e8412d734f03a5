#pragma once
// The file operations of the commands: tests, copies, deletions, the trash
// and image writes. Every file the program creates or replaces is written
// beside its target and renamed over it (replaceFile), so a failure leaves
// the previous file whole; what a command replaces or removes and exists
// nowhere else goes to the system's trash (TrashRule, Change).

#include "platform/failure.h"
#include "platform/identity.h"

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QFileDevice;
class QImage;
class QSaveFile;

namespace platform {

// The beginning of the hidden names of files the program writes beside their
// targets before they take their places.
inline const QString kWorkPrefix = QStringLiteral(".vorlin-");

// The largest file a copy takes: real states are a few megabytes.
inline constexpr qint64 kMaxCopyBytes = 64 * 1024 * 1024;

// Anything at path: a file, a directory, or a link, dangling or not.
[[nodiscard]] bool anythingAt(const QString& path);
// The bytes free to this user on the file system of path, or -1 when the
// system does not tell.
[[nodiscard]] qint64 freeBytes(const QString& path);
// A link at path, whatever it leads to: a symbolic link, or on Windows a
// junction too.
[[nodiscard]] bool isLink(const QString& path);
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
// Writes the image as a BMP file, replacing an existing file whole or
// leaving it untouched; like copyFile, never through a symbolic link. When
// madeFrom names a file (the thumbnail the image was drawn from), the BMP is
// readable by no one who could not read that file.
[[nodiscard]] Failure writeBmp(const QImage& image, const QString& path,
                               const QString& madeFrom = QString());

// Whether the files at two paths hold the same bytes: sizes first, then the
// content, compared as opaque bytes. CopyFinder, below, is the search of a
// directory for such a file.
[[nodiscard]] bool sameContent(const QString& a, const QString& b);

// Compares the bytes of an open file, read on from where it stands, with
// bytes given piece by piece; the program's one byte comparison: both
// sameContent, every candidate of CopyFinder and the import's pack entries
// come down to it.
class ByteComparison {
  public:
    explicit ByteComparison(QIODevice& file);
    // The next piece of the other bytes.
    void feed(const char* data, qint64 size);
    // Whether every piece so far matched.
    [[nodiscard]] bool matching() const { return m_matching; }
    // Whether every piece matched and the file holds nothing more.
    [[nodiscard]] bool same();

  private:
    QIODevice* m_file;
    QByteArray m_buffer;
    bool m_matching = true;
};

// Whether two open files hold the same bytes from where each stands to its
// end.
[[nodiscard]] bool sameContent(QIODevice& a, QIODevice& b);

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
class CopyFinder {
  public:
    // More files of one size than a search compares. Each costs an open and
    // a read the first time; a launch's searches stay within milliseconds.
    static constexpr int kMaxCompared = 1000;

    explicit CopyFinder(const QString& dir);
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
        qint64 size;
        FileId id; // as listed, where the listing tells it
        // A hash of a few bytes from the middle, taken the first time the
        // entry is compared, so that later searches open only the files
        // that may match. Stale at worst, which only makes a copy missed.
        mutable std::optional<size_t> sample;
    };
    // The ordinary files of the directory, with their sizes.
    [[nodiscard]] static std::vector<Entry> list(const QString& dir);
    // The name of the copy of path find() returns, the system's part: what
    // the listing tells of each file, and how a file is opened and compared.
    [[nodiscard]] QString findCopy(const QString& path) const;
    // The likely places first, then the files of the listing with that size
    // where there are few; same(name, entry) compares one file, entry when
    // it is listed, and is never true of the file itself, whose entries
    // itself tells.
    [[nodiscard]] QString
    search(const QString& name, qint64 size,
           const std::function<bool(const QString& name, const Entry* listed)>& same,
           const std::function<bool(const Entry& e)>& itself) const;
    // The names of the files that the likely places of a file of that name
    // are, from the copies found so far.
    [[nodiscard]] QStringList likelyCopies(const QString& name) const;
    QString m_dir;
    std::vector<Entry> m_entries;
    // The copies found so far: a file's name, and its copy's.
    mutable std::vector<std::pair<QString, QString>> m_found;
};

// One search with CopyFinder.
[[nodiscard]] QString findCopyOf(const QString& path, const QString& dir);

// The rule for the old files a change of one directory replaces or removes,
// so that it destroys the only copy of nothing: an old file whose bytes exist
// nowhere else (in no other file of the directory, nor where
// setKeptElsewhere says) goes to the system's trash; one whose bytes are held
// elsewhere is replaced or removed without it. copy() and remove() are each
// a Change of their own.
class TrashRule {
  public:
    explicit TrashRule(const QString& dir);
    // Copies source over target (copyFile); target's old content goes by the
    // rule.
    [[nodiscard]] Failure copy(const QString& source, const QString& target);
    // Removes path when it exists; nothing to do is no failure. besides
    // names files that go too, in changes of their own: none of them is a
    // copy of path.
    [[nodiscard]] Failure remove(const QString& path, const QStringList& besides = {});
    // The names of the files moved to the trash so far, in order.
    [[nodiscard]] const QStringList& trashed() const { return m_trashed; }
    // Whether the old file at path must go to the trash before it goes;
    // besides names the files of the same change, which are no copy.
    [[nodiscard]] bool onlyCopy(const QString& path, const QStringList& besides = {});
    // Another place that may hold a file's bytes: a file it says it holds
    // exists elsewhere, and is replaced or removed without the trash.
    void setKeptElsewhere(std::function<bool(const QString& path)> kept)
    {
        m_keptElsewhere = std::move(kept);
    }

  private:
    friend class Change;
    QString m_dir;
    std::optional<CopyFinder> m_search;
    std::function<bool(const QString&)> m_keptElsewhere;
    QStringList m_trashed;
};

// Files of one directory that change together, or not at all: a state and
// its picture. Every new file is written beside its target first, under a
// hidden name; commit() then moves the old files that exist nowhere else to
// the trash (TrashRule), every other old file or link aside under a
// hidden name beside it, and only then puts every new file in its place.
// When any step fails, every target is as it was: the new files already
// placed are taken out again and each old file is back, from beside it or
// from the trash. A directory at a target is never moved: no file takes its
// place. What was set aside is removed once the change is made, and what was
// written for a change never made is removed with it.
class Change {
  public:
    explicit Change(TrashRule& rule);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // Writes target's new content beside it through fill; target is
    // untouched. The new file gets target's permissions where it exists,
    // narrowed to origin's where origin is given.
    [[nodiscard]] Failure write(const QString& target,
                                const std::function<Failure(QFileDevice& out)>& fill,
                                std::optional<QFileDevice::Permissions> origin = std::nullopt);
    // Writes a copy of source beside target, as copyFile would make it.
    [[nodiscard]] Failure copy(const QString& source, const QString& target);
    // Target goes when the change is made; nothing there is no failure.
    void remove(const QString& target);
    // Files that go in other changes of the same command: none of them is a
    // copy of an old file this change replaces or removes.
    void goingBesides(const QStringList& paths) { m_besides = paths; }
    // Makes the change. On failure, failedTarget() names the file it is
    // about.
    [[nodiscard]] Failure commit();
    [[nodiscard]] const QString& failedTarget() const { return m_failedTarget; }
    // The names of the old files the committed change put in the trash.
    [[nodiscard]] const QStringList& trashed() const { return m_trashed; }

  private:
    struct Step;
    // Puts back the old files of the steps before end.
    void undo(size_t end);
    // Puts the old file of one step back where it was, taking out the new
    // file placed there.
    void putBack(Step& step);
    // Removes the old files moved aside, once the change is made.
    void dropSetAside();
    // Removes the new files that did not take their places, at once, so
    // that none is left while the caller tells the user why.
    void discard();
    // Counts the old files this change left in the trash, each once.
    void noteTrashed();
    TrashRule& m_rule;
    std::vector<Step> m_steps;
    QStringList m_besides;
    QString m_failedTarget;
    QStringList m_trashed;
};

// Who may read, write and run a file: the owner, the group, the others. The
// "user" bits Qt adds describe the running user (root reads everything) and
// would widen a copy.
inline constexpr QFileDevice::Permissions kWhoBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A new file gets no bit its origin lacks. The owner keeps the right to
// write it, so that the program can replace its own copy later.
[[nodiscard]] bool narrowPermissions(QFileDevice& out, QFileDevice::Permissions origin);
// Who may read, write and run what path names (followed when a link), of
// kWhoBits; none when nothing is there. On POSIX one stat: QFileInfo asks
// the system three more times for the running user's own rights.
[[nodiscard]] QFileDevice::Permissions permissionsAt(const QString& path);

// Makes one directory in an existing one, with no permission beyond
// `permissions` (the umask takes away what it takes from any). Windows keeps
// no such bits: there it is made as any directory is.
[[nodiscard]] bool makeDirectory(const QString& path, QFileDevice::Permissions permissions);
// Takes from the directory at path every permission beyond `permissions`.
// A link there is left as it is, and so is a directory that cannot be
// changed (another user's); on Windows, which keeps no such bits, all are.
void narrowDirectory(const QString& path, QFileDevice::Permissions permissions);

// Writes all of size bytes to out, or fails with the system's reason for
// path: a write that takes fewer bytes is asked again for the rest, so that
// a full disk is told as such and not as an unknown error.
[[nodiscard]] Failure writeAll(QFileDevice& out, const char* data, qint64 size,
                               const QString& path);

// Creates or replaces target through a new file under a hidden name beside
// it (kWorkPrefix), filled by fill and only then renamed over the target, so
// that a file that cannot be written whole is never seen under its name and
// nothing of it is left. A link at the target is replaced, never written
// through.
[[nodiscard]] Failure writeNewFile(const QString& target,
                                   const std::function<Failure(QFileDevice& out)>& fill);

// Creates or replaces target: fill writes the content into the file beside
// it and says whether that worked; only then is it renamed over the target.
// A symbolic link at the target is replaced, never written through.
[[nodiscard]] Failure replaceFile(const QString& target,
                                  const std::function<Failure(QSaveFile&)>& fill);

} // namespace platform
