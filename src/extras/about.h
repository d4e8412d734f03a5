#pragma once
// The About message.

#include <QString>

class Platform;

namespace extras {

[[nodiscard]] QString aboutText();
void ShowAbout(Platform& platform);

} // namespace extras
