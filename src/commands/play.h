#pragma once
// Starting the emulator for a front-end or a shortcut (vorlin --play) and
// keeping every state it saves while it runs, with no window: as the window
// keeps them, so that a game started elsewhere loses no overwritten state.

#include "history/history.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace commands {

// How long the keeper waits between looks at the state directory, by the
// rules the window's keeper follows. A state written in place changes no
// listing, so the directory is looked at every half second, so that saves a
// second apart are each seen; or, where a look costs more than 5 ms, a
// hundred times what it costs, so that looking takes at most one percent of
// a core. The cost is the cheapest of the last few looks that found nothing
// new: one that wrote versions, or waited for a busy disk, says nothing of
// what looking costs. After a take-in that failed the next waits twice as
// long as the last, up to a minute: a full or read-only disk is not tried
// again and again.
class LookPace {
  public:
    static constexpr int kLookMs = 500;
    static constexpr int kLookCostShare = 100;
    static constexpr int kLongestLookMs = 60000;
    static constexpr int kRetryMs = 350; // a state caught while it was written
    static constexpr int kFailedLookMs = 1000;
    static constexpr int kLooksCounted = 4;

    // The wait before the next look, after one with this result that took ms.
    [[nodiscard]] int after(const history::TakeIn& result, qint64 ms);

  private:
    std::array<qint64, kLooksCounted> m_costs{};
    size_t m_counted = 0;
    int m_failedInTurn = 0;
};

struct PlaySetup {
    QStringList emulatorDirs; // sstates::emulatorDirectories()
    QStringList arguments;    // the emulator's, passed on untouched
    QString noticeDir;        // playNoticeDir()
};

// How Play talks: a failure that stops the game is shown in a box (a
// front-end shows no console) and written to standard error; what does not
// stop it is written to standard error only.
struct PlayVoice {
    std::function<void(const QString&)> box;
    std::function<void(const QString&)> warn;
};

// Starts the emulator found as a launch finds it, in its folder, with the
// arguments; then takes in what the state directory holds, keeps each state
// it saves while it runs and, once it has ended, the last of them. Versions
// that cannot be kept never stop the game: why is said on standard error
// and left for the window. Returns the emulator's exit code, or one of
// kExitNoEmulator and kExitNotStarted.
[[nodiscard]] int Play(const PlaySetup& setup, const PlayVoice& voice);

} // namespace commands
