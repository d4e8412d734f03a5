#include "import/fileops.h"

#include <memory>

namespace import {

FileOps platformFileOps(std::function<bool(const QString& path)> keptElsewhere)
{
    FileOps ops;
    ops.inVersions = keptElsewhere;
    // One listing of the state directory for the whole import, made when
    // the first earlier file is about to go; files written after it can only
    // be missed, which sends a mere copy to the trash, never loses one.
    ops.trashRule = [keptElsewhere = std::move(keptElsewhere)](const QString& stateDir) {
        auto rule = std::make_unique<platform::TrashRule>(stateDir);
        if (keptElsewhere)
            rule->setKeptElsewhere(keptElsewhere);
        return rule;
    };
    return ops;
}

} // namespace import
