#pragma once
// Starting another program.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

namespace platform {

// Starts the program detached, with no shell, with the standard three
// descriptors only and the environment kept by keepChildEnvironment() (the
// program's own until then); 53 when it does not exist.
[[nodiscard]] Failure startProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingDir);

// The directory of the running program's executable, before the application
// object exists; empty where the system does not tell.
[[nodiscard]] QString programDirectory();

// Keeps the environment as it is now for every program started from here
// on. The web engine sets variables of its own (its sandbox switch, driver
// settings) that are no business of an emulator; the download panel calls
// this before it loads the engine. Later calls change nothing.
void keepChildEnvironment();

} // namespace platform
