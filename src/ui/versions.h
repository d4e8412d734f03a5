#pragma once
// The earlier versions of every slot while the program runs: every state
// there is when the window has first been drawn is taken in, and each one
// the emulator writes, once the directory's watch says that it has settled
// or that its look found a file changed in place. The slots' menus list
// them, and bring one back. Taking in is done off the window's thread, so
// that the window never waits for a copy.

#include "history/history.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLocale>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTimer;

namespace ui {

// A version's entry in a slot's Earlier versions, on one line: its name,
// where it was kept when that was not here, "played, " for a launch's
// progress, when it was saved (to the second) and how big it is:
// "before the last boss · deck · 4 Jan 2027 13:05:02 · 1.0 MB". The name
// and the machine are outside text, their '&' doubled so that none is taken
// for a shortcut's mark. Dates and sizes in the locale's own format.
[[nodiscard]] QString versionText(const history::Version& version,
                                  const QLocale& locale = QLocale());
// The same a line each, as plain text for the picture beside the hovered
// entry: the name, the machine, when, how big, and "played".
[[nodiscard]] QString versionCaption(const history::Version& version,
                                     const QLocale& locale = QLocale());

class Versions : public QObject {
    Q_OBJECT

  public:
    // Keeps versions in `folder`, which outlives it and which others (the
    // launch commands) may use between two take-ins.
    explicit Versions(history::SharedFolder& folder, QObject* parent = nullptr);
    // Waits for a take-in under way.
    ~Versions() override;

    // Takes in whatever is new in the directory; a request while one runs
    // makes one more after it.
    void takeIn();
    // The directory's watch has looked at its files: changed says whether
    // one differs from its last look. What is left for later while the disk
    // is nearly full is tried again at every look.
    void looked(bool changed);

    // Fills menu with the slot's earlier versions, newest first; choosing
    // one calls restore with it.
    void fillMenu(QMenu* menu, const QString& stateName,
                  const std::function<void(const history::Version&)>& restore) const;
    // The last entry of a filled menu, disabled: what the game's versions
    // take on disk. Left out while the folder holds nothing of the game.
    static inline const QString kGameBytesName = QStringLiteral("versionsOfGame");
    // A menu lists this many versions, and the older ones in a menu of
    // their own below them, filled as it opens, and so on.
    static constexpr size_t kMenuPage = 30;
    static inline const QString kOlderName = QStringLiteral("olderVersions");
    // The slot's newest launch progress that it has not taken, for its
    // tooltip; read when the tooltip is about to show, as a refresh of the
    // slots must not wait for the records.
    [[nodiscard]] std::optional<history::Version>
    progressNotBroughtHome(const QString& stateName) const;
    // The slot's newest version when another machine saved it after what
    // the slot holds, for its tooltip; read as the tooltip is about to show.
    [[nodiscard]] std::optional<history::Version> newerElsewhere(const QString& stateName) const;
    // The name of the state the slot holds, for its tooltip; read as the
    // tooltip is about to show.
    [[nodiscard]] QString nameOf(const QString& stateName) const;
    // Brings the version back into the slot of stateName.
    [[nodiscard]] platform::Failure restore(const history::Version& version,
                                            const QString& stateName) const;

    // A take-in under way or asked for has finished.
    [[nodiscard]] bool idle() const { return !m_running && !m_again; }

    // A state that changed while it was copied is taken again this long after.
    static constexpr int kRetryMs = 350;
    // After a take-in that failed the next waits twice as long as the last,
    // up to kLongestFailedWaitMs: a full or read-only disk is not tried
    // again and again.
    static constexpr int kFailedWaitMs = 1000;
    static constexpr int kLongestFailedWaitMs = 60000;

  signals:
    // Versions cannot be kept, and why; said once.
    void notKept(const QString& reason);
    // Versions are left for later while the disk is nearly full (said once
    // each time it fills), and taken again once there is room.
    void nearlyFull(bool full);
    // A take-in has finished.
    void tookIn();

  private:
    void addPage(QMenu* menu, const history::Folder& folder,
                 const std::shared_ptr<const std::vector<history::Version>>& versions, size_t from,
                 const std::function<void(const history::Version&)>& restore) const;
    void start();
    void finished();
    // How long the next take-in waits after those that failed in turn.
    [[nodiscard]] qint64 failedWaitMs() const;

    history::SharedFolder& m_folder;
    // One take-in at a time, on a thread of low priority.
    QThreadPool m_pool;
    QFutureWatcher<history::TakeIn> m_work;
    // The take-in asked for while failed ones have it wait.
    QTimer* m_later = nullptr;
    bool m_running = false;
    bool m_again = false;
    bool m_nearlyFull = false;
    int m_failedInTurn = 0; // take-ins that failed since the last that did not
    QElapsedTimer m_sinceFailed;
    QString m_notKept; // why versions cannot be kept, once a take-in failed
};

} // namespace ui
