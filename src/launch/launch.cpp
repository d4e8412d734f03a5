#include "launch/launch.h"

#include "ui/platform.h"

namespace launch {

void LaunchSlot(Platform&, const QString&, const QString&, int) {}

void LaunchAllSlots(Platform&, const QString&, const QString&) {}

} // namespace launch
