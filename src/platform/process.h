#pragma once
// Starting another program.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

namespace platform {

// Starts the program detached, with no shell; 53 when it does not exist.
[[nodiscard]] Failure startProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingDir);

// The directory of the running program's executable, before the application
// object exists; empty where the system does not tell.
[[nodiscard]] QString programDirectory();

} // namespace platform
