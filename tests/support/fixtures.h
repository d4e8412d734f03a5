#pragma once
// Small helpers that lay out a program directory with a state directory in a
// temporary directory.

#include "history/history.h"
#include "sstates/names.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace fixture {

// A program directory with an empty state directory.
struct ProgramDir {
    QTemporaryDir tmp;
    ProgramDir(bool withStateDir = true)
    {
        if (withStateDir)
            QDir(tmp.path()).mkpath(sstates::kStateDirName);
    }
    [[nodiscard]] QString path() const { return tmp.path(); }
    [[nodiscard]] QString stateDir() const { return sstates::stateDirectory(tmp.path()); }
    [[nodiscard]] QString state(const QString& name) const
    {
        return sstates::statePath(stateDir(), name);
    }
    bool write(const QString& name, const QByteArray& content = "x") const
    {
        QFile f(state(name));
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    [[nodiscard]] QByteArray read(const QString& name) const
    {
        QFile f(state(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    [[nodiscard]] bool exists(const QString& name) const { return QFile::exists(state(name)); }
};

// Thumbnail bytes of one colour.
inline QByteArray solidThumbnail(uchar r, uchar g, uchar b)
{
    QImage picture(thumbnail::kWidth, thumbnail::kHeight, QImage::Format_RGB32);
    picture.fill(qRgb(r, g, b));
    return thumbnail::encodeThumbnail(picture);
}

// Name -> SHA-1 of every file below dir, to prove nothing else changed. A
// symbolic link counts by where it points and a FIFO or device by its kind:
// neither is followed or opened (opening a FIFO would block). The earlier
// versions the program keeps beside the states are its own business, and
// checked by tests of their own.
inline QMap<QString, QByteArray> checksums(const QString& dir)
{
    QMap<QString, QByteArray> sums;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (base.relativeFilePath(path).startsWith(history::kFolderName + QLatin1Char('/')))
            continue;
        const QFileInfo info = it.fileInfo();
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (info.isSymbolicLink()) {
            hash.addData(QFile::encodeName(QStringLiteral("link to ") + info.symLinkTarget()));
        } else if (!info.isFile()) {
            hash.addData("not a regular file");
        } else if (info.size() > 0) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
        }
        sums.insert(base.relativeFilePath(path), hash.result());
    }
    return sums;
}

} // namespace fixture
