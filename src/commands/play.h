#pragma once
// Starting the emulator for a front-end or a shortcut (vorlin --play) and
// keeping every state it saves while it runs, with no window: as the window
// keeps them, so that a game started elsewhere loses no overwritten state.

#include "history/history.h"
#include "sstates/lookcost.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace commands {

// How long --play waits between looks at the state directory: as often as
// the window's watch looks (sstates::LookCost), sooner for a state caught
// while it was written, and after a take-in that failed twice as long as
// the last, up to a minute, so that a full or read-only disk is not tried
// again and again.
class LookPace {
  public:
    static constexpr int kLookMs = sstates::LookCost::kLookMs;
    static constexpr int kRetryMs = 350; // a state caught while it was written
    static constexpr int kFailedLookMs = 1000;
    static constexpr int kLongestLookMs = sstates::LookCost::kLongestMs;

    // The wait before the next look, after one with this result that took ms.
    [[nodiscard]] int after(const history::TakeIn& result, qint64 ms);

  private:
    sstates::LookCost m_cost;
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
