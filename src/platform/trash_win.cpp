// The Recycle Bin, through Qt, which asks the shell and ends either way.
// Wine's shell has none and answers "Not implemented": a refusal like any
// other.

#include "platform/files.h"
#include "platform/trash.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

Failure trashFile(const QString& path, Trashed* where)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return notFound(path);
    QFile file(path);
    if (!file.moveToTrash())
        return failureAt(path, failure::kTrashRefused, file.errorString());
    if (where)
        *where = {info.absoluteFilePath(), file.fileName(), {}};
    return {};
}

Failure restoreFromTrash(const Trashed& trashed)
{
    QFile file(trashed.inTrash);
    // Never over a file that took its place: rename refuses an existing one.
    if (!file.rename(trashed.original))
        return fileFailure(file, trashed.original);
    return {};
}

} // namespace platform
