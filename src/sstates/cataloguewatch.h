#pragma once
// Keeping the game list in step with the state directory while the program
// runs.

#include "sstates/cataloguediff.h"

#include <QDateTime>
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
    struct File {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        qint64 stamp = 0; // platform::FileStat's
        [[nodiscard]] bool operator==(const File& o) const
        {
            return exists == o.exists && size == o.size && modified == o.modified &&
                   stamp == o.stamp;
        }
    };
    std::array<File, 10> files; // state and thumbnail, slot 1 to 5
    [[nodiscard]] bool operator==(const GameFiles& o) const { return files == o.files; }
    [[nodiscard]] bool operator!=(const GameFiles& o) const { return !(*this == o); }
};
[[nodiscard]] GameFiles gameFiles(const QString& stateDir, const QString& gameId);

// Watches the state directory and reports what changed in the game list.
// It follows the directory's path: one moved away and another made in its
// place is watched in its place. Where the system has no watch to give, it
// looks at the directory every couple of seconds instead.
// Changes are gathered until the directory has been quiet for a moment (or
// for at most a little longer during a long burst, such as an unzip of
// hundreds of files), then the directory is read again off the owner's thread
// and compared there with the list reported last; the owner's thread only
// receives the steps.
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
    void keepListed(const QString& gameId);

    static constexpr int kQuietMs = 100;
    static constexpr int kLongestWaitMs = 400;
    // How often the directory is looked at where the system sets no watch.
    static constexpr int kPollMs = 2000;

  signals:
    // The list went from the one reported last to `ids` by `edits`.
    void listChanged(const sstates::ListEdits& edits, const QStringList& ids);
    // The files of the game set by setGame() changed.
    void gameChanged();
    // The directory was read again after a change, once it had been quiet.
    void settled();

  private:
    struct Result {
        QStringList ids;
        ListEdits edits;
        int shownVersion = 0; // of the list the steps start from
        int keptVersion = 0;  // of the games kept listed
        QString gameId;
        GameFiles game;
    };

    void noticeChange();
    void startReading();
    void finishReading();
    void watchGameFiles();

    const QString m_stateDir;
    QStringList m_shown;
    QStringList m_keptListed;
    int m_keptVersion = 0;
    int m_shownVersion = 0;
    QString m_gameId;
    GameFiles m_gameSeen;
    QThread m_watchThread;
    // Lives in m_watchThread, where the system's watch is made as its child.
    QObject* m_watchHome = nullptr;
    // The part that keeps the system's watch on the state directory, a
    // child of m_watchHome: reached only through calls queued to its thread.
    QObject* m_follower = nullptr;
    QTimer* m_quiet = nullptr;
    QTimer* m_longest = nullptr;
    QFutureWatcher<Result> m_reader;
    bool m_reading = false;
    bool m_changedWhileReading = false;
};

} // namespace sstates
