#pragma once
// The About message.

#include <QString>

namespace commands {
class Prompt;
}

namespace commands {

[[nodiscard]] QString aboutText();
void ShowAbout(commands::Prompt& prompt);

} // namespace commands
