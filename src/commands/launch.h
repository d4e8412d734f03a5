#pragma once
// Starting the emulator on one slot or on all slots of a game, by copying the
// states under the launch ID the emulator offers when it boots without a game.

#include <QString>
#include <QStringList>

namespace history {
class SharedFolder;
}
namespace sstates {
class Titles;
}

namespace commands {

class Prompt;

// Where a launch works: the state directory, and the directories the
// emulator is looked for in first (sstates::emulatorDirectories).
struct Places {
    QString stateDir;
    QStringList emulatorDirs;
};

// Both work in the state directory and start the emulator found first in
// the emulator's directories, or then on PATH (sstates::findEmulator), in the
// directory where it was found. Where there is none they copy nothing and
// say where they looked. They keep the launch ID's states as earlier versions
// first, in `versions`, the window's folder of them; with none given, in a
// folder of their own. A message that names one of the game's files gives
// the game's title after it where `titles` knows one.

// Copies slot `slot` of `gameId` to the launch ID's first slot, tells the user
// to press F3, starts the emulator; then reports a file that was not found.
void LaunchSlot(Prompt& prompt, const Places& places, const QString& gameId, int slot,
                history::SharedFolder* versions = nullptr, const sstates::Titles* titles = nullptr);

// Copies every present slot of `gameId` to the same slot of the launch ID,
// names the missing slots and any copy that failed, starts the emulator.
void LaunchAllSlots(Prompt& prompt, const Places& places, const QString& gameId,
                    history::SharedFolder* versions = nullptr,
                    const sstates::Titles* titles = nullptr);

} // namespace commands
