#pragma once
// What the shared part of starting a program (process.cpp) and the system's
// own part (process_posix.cpp, process_win.cpp) take from each other.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace platform {

// The running program's environment, "NAME=value" each.
[[nodiscard]] std::vector<std::string> currentEnvironment();
// What a started program gets: the environment kept, else the current one.
[[nodiscard]] std::vector<std::string> childEnvironment();
// A program that could not be started, with the system's reason.
[[nodiscard]] Failure startFailure(const QString& program, const QString& reason);
// Starts program (absolute, an existing file) detached in dir (absolute, or
// empty for ours), in the child environment.
[[nodiscard]] Failure startDetached(const QString& program, const QStringList& arguments,
                                    const QString& dir);

} // namespace platform
