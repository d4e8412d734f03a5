#pragma once
// The import's way into the state directory for the running program: the
// program's own changes of a slot's files, and the system's trash.

#include "import/import.h"

#include <functional>

namespace import {

// keptElsewhere, where given, says which files of the state directory hold
// bytes kept somewhere else too (the folder of earlier versions): those are
// replaced or removed without the trash, as by any other command. It is
// called on the import's thread.
[[nodiscard]] FileOps platformFileOps(std::function<bool(const QString& path)> keptElsewhere = {});

} // namespace import
