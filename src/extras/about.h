#pragma once
// The About message.

#include <QString>

namespace platform {
class Platform;
}

namespace extras {

[[nodiscard]] QString aboutText();
void ShowAbout(platform::Platform& platform);

} // namespace extras
