#pragma once
// Naming a slot's state: a line of the player's own, kept with the state's
// bytes among the earlier versions, so that it goes where the state goes.

#include <QString>

class QWidget;

namespace history {
class SharedFolder;
}

namespace commands {

class Prompt;

// Asks for a name for the state the slot holds, its current name filled in,
// and keeps what is typed; an empty line removes the name, and Cancel
// changes nothing. A name that cannot be kept is said with the reason.
// True when the name changed.
bool NameState(Prompt& prompt, history::SharedFolder& versions, const QString& gameId, int slot,
               QWidget* owner = nullptr);

} // namespace commands
