#pragma once
// How the program's messages are written, shared with the web view's module.

#include <QString>

namespace platform {

// The line break within a message's text.
inline const QString kLineBreak = QStringLiteral("\r\n");

// Characters that move the cursor or end the line where a text is shown
// (controls), or make it read as another text (the direction overrides and
// marks): no name a player gives or a pack brings may hold one.
[[nodiscard]] inline bool isStrangeCharacter(char16_t u)
{
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x061c || u == 0x200e || u == 0x200f ||
           (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace platform
