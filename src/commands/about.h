#pragma once
// The About message.

#include <QString>

namespace commands {

class Prompt;

[[nodiscard]] QString aboutText();
void ShowAbout(Prompt& prompt);

} // namespace commands
