#pragma once
// What the system's own save dialog needs beyond what Qt asks of it.

#include <QString>

namespace platform {

// Whether the system's dialog titled title has the keyboard focus now. Where
// it does, and the focus is in its name box still holding the proposed name
// with no part of it selected, the whole name is selected first, so that a
// name typed replaces the proposal instead of going in front of it: Windows'
// own dialog opens so, Wine's with the caret before the name. Elsewhere,
// where Qt's own widgets stand in for the system's dialog, there is nothing
// to wait for: true at once.
[[nodiscard]] bool selectProposedName(const QString& title, const QString& name);

} // namespace platform
