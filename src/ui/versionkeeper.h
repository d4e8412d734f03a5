#pragma once
// Keeps the earlier versions of every slot while the program runs: every
// state there is when the window has first been drawn, and each one the
// emulator writes, once the directory has settled or, for a state written in
// place (which the system's watch of a directory does not report), at the
// next look. The work is done off the window's thread, so that the window
// never waits for a copy.

#include "history/history.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <array>
#include <memory>

class QMenu;
class QTimer;

namespace ui {

class VersionKeeper : public QObject {
    Q_OBJECT

  public:
    explicit VersionKeeper(const QString& stateDir, QObject* parent = nullptr);
    // Waits for a take-in under way.
    ~VersionKeeper() override;

    // Takes in whatever is new in the directory; a request while one runs
    // makes one more after it.
    void takeIn();

    // Fills menu with the slot's earlier versions, newest first; choosing
    // one calls restore with it.
    void fillMenu(QMenu* menu, const QString& stateName,
                  const std::function<void(const history::Version&)>& restore) const;
    // Brings the version back into the slot of stateName.
    [[nodiscard]] platform::Failure restore(const history::Version& version,
                                            const QString& stateName) const;

    // A take-in under way or asked for has finished.
    [[nodiscard]] bool idle() const { return !m_running && !m_again; }

    // A state that changed while it was copied is taken again this long after.
    static constexpr int kRetryMs = 350;
    // After a take-in that failed the next waits twice as long as the last,
    // up to kLongestLookMs: a full or read-only disk is not tried again and
    // again.
    static constexpr int kFailedLookMs = 1000;
    // How often the directory is looked at (a state written in place changes
    // no listing, so no watch tells of it): every half second, so that saves
    // a second apart are each seen, or, where a look takes longer than 5 ms
    // (some 2,500 files), a hundred times that, so that looking costs at most
    // one percent of a core. The cost is the cheapest of the last few looks
    // that found nothing new: a take-in that writes versions, or a look that
    // waited for a busy disk or processor, says nothing of what looking costs,
    // and would space the next looks so far apart that saves go unseen.
    static constexpr int kLookMs = 500;
    static constexpr int kLookCostShare = 100;
    static constexpr int kLongestLookMs = 60000;
    static constexpr int kLooksCounted = 4;

  signals:
    // Versions cannot be kept, and why; said once.
    void notKept(const QString& reason);
    // Versions are left for later while the disk is nearly full (said once
    // each time it fills), and taken again once there is room.
    void nearlyFull(bool full);
    // A take-in has finished.
    void tookIn();

  private:
    struct Took {
        history::TakeIn result;
        qint64 ms = 0;
    };

    void start();
    void finished();
    // How long the next look waits after the take-ins that failed in turn.
    [[nodiscard]] qint64 failedWaitMs() const;

    const QString m_stateDir;
    // One take-in at a time, on a thread of low priority.
    QThreadPool m_pool;
    QFutureWatcher<Took> m_work;
    // Used by the take-in under way only.
    std::unique_ptr<history::Folder> m_folder;
    QTimer* m_look = nullptr;
    // The times of the last looks that found nothing new, in turn, and how
    // many have been counted.
    std::array<qint64, kLooksCounted> m_lookCosts{};
    size_t m_looksCounted = 0;
    bool m_running = false;
    bool m_again = false;
    bool m_nearlyFull = false;
    int m_failedInTurn = 0; // take-ins that failed since the last that did not
    QElapsedTimer m_sinceFailed;
    QString m_notKept; // why versions cannot be kept, once a take-in failed
};

} // namespace ui
