// The folder's objects: the bytes of every state and picture kept, once per
// content, named by their hash.

#include "history/common.h"

#include "platform/files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

namespace history {

using platform::Failure;

QString Folder::objectPath(const QByteArray& hash) const
{
    return QDir(m_path).filePath(kObjects + QLatin1Char('/') + QString::fromLatin1(hash));
}

// Not synced to the disk, as a copy by hand is not: a file the system lost
// in a crash has the wrong size or hash, and is then ignored and written
// again.
Failure writeNew(const QString& target, const QByteArray& bytes)
{
    const QString beside = QFileInfo(target).dir().filePath(
        QStringLiteral(".incoming-") +
        QString::number(QRandomGenerator::global()->generate64(), 36));
    QFile out(beside);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return platform::fileFailure(out, target);
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        const Failure f = platform::fileFailure(out, target);
        out.remove();
        return f;
    }
    out.close();
    if (!out.rename(target)) {
        // Another window may have just kept the same bytes under that name.
        const bool there = QFileInfo(target).size() == bytes.size();
        const Failure f = platform::fileFailure(out, target);
        out.remove();
        return there ? Failure{} : f;
    }
    return {};
}

QByteArray Folder::storeObject(const QString& path, qint64 size, qint64 mtime, QByteArray& bytes,
                               bool& changing, Failure& failure) const
{
    // Read whole, once: a state is a few megabytes, and the bytes hashed
    // must be the bytes written.
    const bool read = platform::readOrdinaryFile(path, platform::kMaxCopyBytes, bytes);
    const Stat after = statOf(path);
    if (!read || bytes.size() != size || after.size != size || after.mtime != mtime) {
        changing = true; // gone, replaced or written since it was listed
        return {};
    }
    const QByteArray hex = QCryptographicHash::hash(bytes, kHash).toHex();
    const QString target = objectPath(hex);
    const QFileInfo there(target);
    if (there.isFile() && !there.isSymLink() && there.size() == size)
        return hex; // the same bytes are kept already
    if (platform::anythingAt(target))
        QFile::remove(target); // a damaged or foreign file in its place
    if (Failure f = writeNew(target, bytes); f.failed()) {
        failure = f;
        return {};
    }
    return hex;
}

void Folder::dropUnreferencedObjects()
{
    m_dropped = false;
    QSet<QByteArray> referenced;
    QDirIterator games(QDir(m_path).filePath(kRecords), QDir::Dirs | QDir::NoDotAndDotDot);
    while (games.hasNext()) {
        games.next();
        for (const Version& v : readRecords(games.filePath(), QString())) {
            referenced.insert(v.state);
            referenced.insert(v.picture);
        }
    }
    // Another window on the same directory may have just kept bytes whose
    // record it has yet to write: only what is older than that is dropped.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-600);
    QDirIterator objects(QDir(m_path).filePath(kObjects), QDir::Files);
    while (objects.hasNext()) {
        objects.next();
        const QByteArray name = objects.fileName().toLatin1();
        // Only what the folder itself names by a hash is ever removed.
        if (isHash(name) && !referenced.contains(name) &&
            objects.fileInfo().lastModified() < settled)
            QFile::remove(objects.filePath());
    }
}

} // namespace history
