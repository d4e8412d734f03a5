#include "import/fileops.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <optional>

namespace import {

FileOps platformFileOps()
{
    FileOps ops;
    ops.replace = [](const QString& target, const FileOps::Fill& fill) {
        const platform::Failure f =
            platform::replaceFile(target, [&](QSaveFile& out) -> platform::Failure {
                const QString why = fill(out);
                return why.isEmpty() ? platform::Failure{}
                                     : platform::Failure{platform::failure::kPathFileAccess, why};
            });
        return f.reason;
    };
    ops.trash = [](const QString& path) {
        const platform::Failure f = platform::moveToTrash(path);
        // The import names the file itself: the reason alone.
        const QString named = QDir::toNativeSeparators(path) + QStringLiteral(": ");
        return f.reason.startsWith(named) ? f.reason.mid(named.size()) : f.reason;
    };
    // One listing of the state directory for the whole import, made when
    // the first earlier file is about to go; files written after it can only
    // be missed, which sends a mere copy to the trash, never loses one.
    auto search = std::make_shared<std::optional<platform::SameBytes>>();
    ops.copyElsewhere = [search](const QString& path) {
        if (!*search)
            search->emplace(QFileInfo(path).absolutePath());
        return !(*search)->find(path).isEmpty();
    };
    return ops;
}

} // namespace import
