/*
 * Gives an empty text, and showing the message does nothing.
 */
#include "extras/about.h"

#include "ui/platform.h"

namespace extras {

QString aboutText()
{
    return {};
}

void ShowAbout(Platform&) {}

} // namespace extras
