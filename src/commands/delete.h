#pragma once
// Deleting a slot's state and picture.

#include <QString>

#include <functional>

namespace history {
class SharedFolder;
}

namespace commands {

class Prompt;

// Removes the slot's state and thumbnail files, then calls refresh; a file
// whose bytes exist nowhere else (neither as an earlier version nor in
// another file of the directory) goes to the trash. Tells the user once
// when the last failure was a missing file.
// Where the trash cannot take a file, asks once whether to delete it for
// good; a file that could not be removed is named with the reason.
// `versions` is the window's folder of earlier versions; with none, the
// folder beside the state directory is read.
void DeleteSlotState(Prompt& prompt, const QString& stateDir, const QString& gameId, int slot,
                     const std::function<void()>& refresh,
                     history::SharedFolder* versions = nullptr);

} // namespace commands
