#include "import/fileops.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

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
        // Qt 6.4 cannot make the home trash when the data folder is missing,
        // and then moves the file into the current directory, saying it
        // worked.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QFile file(path);
        if (!file.moveToTrash())
            return file.errorString();
        return QString();
    };
    return ops;
}

} // namespace import
