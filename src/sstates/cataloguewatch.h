#pragma once
// The state directory's one watch while the program runs: the game list kept
// in step with it, and the earlier versions told when to take states in.

#include "platform/listing.h"
#include "sstates/cataloguediff.h"
#include "sstates/lookcost.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>

class QTimer;

namespace sstates {

// What the slot view shows of a game depends on: whether each of its files
// exists, its size and time of change, and which file it is (another moved
// in with the old one's size and time is still another picture).
struct GameFiles {
    // State and thumbnail, slot 1 to 5; a link to a file is described by
    // what it leads to, as the slot view reads it.
    std::array<platform::FileStat, 10> files;
    [[nodiscard]] bool operator==(const GameFiles& o) const { return files == o.files; }
    [[nodiscard]] bool operator!=(const GameFiles& o) const { return !(*this == o); }
};
[[nodiscard]] GameFiles gameFiles(const QString& stateDir, const QString& gameId);

// What tells one look at the directory's files from another: every file's
// name, size and times, in whatever order the system lists them. One
// number, not the files' list, which for a large directory would be
// megabytes held for as long as the program runs.
[[nodiscard]] size_t filesFingerprint(const QString& dir);

// The one watch of the state directory: it reports what changed in the game
// list and in the shown game's files, and tells the keeping of versions when
// a state may have been written. It follows the directory's path: one moved
// away and another made in its place is watched in its place. Where the
// system has no watch to give, it looks at the directory every couple of
// seconds instead.
// Changes are gathered until the directory has been quiet for a moment (or
// for at most a little longer during a long burst, such as an unzip of
// hundreds of files), then the directory is read again off the owner's thread
// and compared there with the list reported last; the owner's thread only
// receives the steps.
// A state the emulator writes in place changes no listing, so the system's
// watch of a directory does not tell of it: the files' sizes and times are
// looked at now and then as well, off the owner's thread.
class CatalogueWatch : public QObject {
    Q_OBJECT

  public:
    // `shown` is the game list as read at start-up.
    CatalogueWatch(const QString& stateDir, const QStringList& shown, QObject* parent = nullptr);
    // Waits for a reading under way, which takes no longer than one listing.
    ~CatalogueWatch() override;

    // The game whose slots are shown: a change of its files is reported by
    // gameChanged(). Its present files are taken as seen.
    void setGame(const QString& gameId);

    // Gathered changes are read at once instead of after the quiet moment.
    void checkNow();

    // The owner has shown `ids` by other means; the next report starts from
    // them.
    void setShown(const QStringList& ids);

    // A game listed on, files or not, until the watch ends.
    void holdInList(const QString& gameId);

    static constexpr int kQuietMs = 100;
    static constexpr int kLongestWaitMs = 400;
    // How often the directory is looked at where the system sets no watch.
    static constexpr int kPollMs = 2000;
    // How often the files' sizes and times are looked at, at the least.
    static constexpr int kLookMs = LookCost::kLookMs;

  signals:
    // The list went from the one reported last to `ids` by `edits`.
    void listChanged(const sstates::ListEdits& edits, const QStringList& ids);
    // The files of the game set by setGame() changed.
    void gameChanged();
    // The directory was read again after a change, once it had been quiet.
    void settled();
    // The files' sizes and times were looked at; changed: one of them, or
    // which files there are, differs from the look before.
    void looked(bool changed);

  private:
    struct Result {
        QStringList ids;
        ListEdits edits;
        int shownVersion = 0; // of the list the steps start from
        int heldVersion = 0;  // of the games held in the list
        QString gameId;
        GameFiles game;
    };

    struct Look {
        size_t fingerprint = 0;
        qint64 ms = 0;
    };

    void noticeChange();
    void startLook();
    void finishLook();
    void startReading();
    void finishReading();
    void watchGameFiles();

    const QString m_stateDir;
    QStringList m_shown;
    QStringList m_heldInList;
    int m_heldVersion = 0;
    int m_shownVersion = 0;
    QString m_gameId;
    GameFiles m_gameSeen;
    QThread m_watchThread;
    // Lives in m_watchThread, where the system's watch is made as its child.
    QObject* m_watchHome = nullptr;
    // The part that keeps the system's watch on the state directory, a
    // child of m_watchHome: reached only through calls queued to its thread.
    QObject* m_systemWatch = nullptr;
    QTimer* m_quiet = nullptr;
    QTimer* m_longest = nullptr;
    QFutureWatcher<Result> m_reader;
    bool m_reading = false;
    bool m_changedWhileReading = false;
    QTimer* m_look = nullptr;
    QFutureWatcher<Look> m_looker;
    bool m_lookedBefore = false;
    size_t m_fingerprint = 0; // of the last look
    LookCost m_lookCost;
};

} // namespace sstates
