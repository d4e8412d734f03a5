#pragma once
// The import's way into the state directory for the running program: the
// program's own changes of a slot's files, and the system's trash.

#include "import/import.h"

namespace import {

[[nodiscard]] FileOps platformFileOps();

} // namespace import
