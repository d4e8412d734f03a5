#pragma once
// How the program's messages are written, shared with the web view's module.

#include <QString>

namespace platform {

// The line break within a message's text.
inline const QString kLineBreak = QStringLiteral("\r\n");

} // namespace platform
