#pragma once
// A look into the trash the import moves earlier files to.

#include <QDirIterator>
#include <QFile>
#include <QMap>

namespace fixture {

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
