#pragma once
// The import's way into the state directory for the running program: the
// program's one write helper and the system's trash.

#include "import/import.h"

namespace import {

[[nodiscard]] FileOps platformFileOps();

} // namespace import
