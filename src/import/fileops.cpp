#include "import/fileops.h"

#include <memory>

namespace import {

FileOps platformFileOps(std::function<bool(const QString& path)> keptElsewhere)
{
    FileOps ops;
    // One listing of the state directory for the whole import, made when
    // the first earlier file is about to go; files written after it can only
    // be missed, which sends a mere copy to the trash, never loses one.
    ops.keeper = [keptElsewhere = std::move(keptElsewhere)](const QString& stateDir) {
        auto keep = std::make_unique<platform::KeepSafe>(stateDir);
        if (keptElsewhere)
            keep->setKeptElsewhere(keptElsewhere);
        return keep;
    };
    return ops;
}

} // namespace import
