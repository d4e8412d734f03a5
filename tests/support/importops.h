#pragma once
// The import's way into the state directory, on the program's own write
// helper and the system's trash, and a look into that trash.

#include "import/import.h"
#include "ui/platform.h"

#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace fixture {

inline import::FileOps realFileOps()
{
    import::FileOps ops;
    ops.replace = [](const QString& target, const import::FileOps::Fill& fill) {
        const Failure f = replaceFile(target, [&](QSaveFile& out) -> Failure {
            const QString why = fill(out);
            return why.isEmpty() ? Failure{} : Failure{failure::kPathFileAccess, why};
        });
        return f.reason;
    };
    ops.trash = [](const QString& path) {
        // Qt 6.4 cannot make the home trash when the data folder is missing
        // and then moves the file into the current directory, saying it
        // worked.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QFile file(path);
        return file.moveToTrash() ? QString() : file.errorString();
    };
    return ops;
}

// Name -> content of every file in a trash below dir.
inline QMap<QString, QByteArray> trashedFiles(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/files/")))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

} // namespace fixture
