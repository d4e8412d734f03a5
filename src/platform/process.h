#pragma once
// Starting another program.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

namespace platform {

// Starts the program detached, with no shell; 53 when it does not exist.
[[nodiscard]] Failure startProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingDir);

} // namespace platform
