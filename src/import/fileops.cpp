#include "import/fileops.h"

#include <memory>

namespace import {

FileOps platformFileOps()
{
    FileOps ops;
    // One listing of the state directory for the whole import, made when
    // the first earlier file is about to go; files written after it can only
    // be missed, which sends a mere copy to the trash, never loses one.
    ops.keeper = [](const QString& stateDir) {
        return std::make_unique<platform::KeepSafe>(stateDir);
    };
    return ops;
}

} // namespace import
