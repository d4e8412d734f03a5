// The folder's objects: the bytes of every state and picture kept, once per
// content, named by their hash.

#include "history/common.h"

#include "platform/files.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

// Compiled in whole, with no library to link: the one hash used of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace history {

using platform::Failure;

namespace {

QByteArray xxh3(QByteArrayView bytes)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

} // namespace

QByteArray (*fastHash)(QByteArrayView) = xxh3;

QByteArray fastName(QByteArrayView bytes)
{
    return fastHash(bytes).toHex();
}

QByteArray strongName(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex();
}

bool isIntact(const QString& path, const QByteArray& name)
{
    QByteArray bytes;
    return platform::readOrdinaryFile(path, platform::kMaxCopyBytes, bytes) &&
           nameLike(name, bytes) == name;
}

namespace {

// Whether the ordinary file at path holds exactly these bytes; `there` is
// what it holds, or empty when it cannot be read whole.
bool holdsBytes(const QString& path, const QByteArray& bytes, QByteArray& there)
{
    if (!platform::readOrdinaryFile(path, platform::kMaxCopyBytes, there))
        there.clear();
    return !there.isEmpty() && there == bytes;
}

// A name beside target that no file has yet.
QString besideName(const QString& target)
{
    return QFileInfo(target).dir().filePath(
        QStringLiteral(".incoming-") +
        QString::number(QRandomGenerator::global()->generate64(), 36));
}

// Removes a file this take-in made, by its name: QFile::remove() closes the
// file first and gives up when that fails, as the flush in it does again
// on a full disk, which left an empty file at every try.
void discard(QFile& made)
{
    made.close();
    static_cast<void>(QFile::remove(made.fileName()));
}

// Folders are the owner's to use whatever else; files to read and write,
// and no one runs them.
constexpr QFileDevice::Permissions kOwnerAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kRunBits =
    QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

Failure throughLink(const QString& link)
{
    return failed(link, tr("A link is where a folder of the versions belongs: nothing is kept "
                           "through it"));
}

} // namespace

QString Folder::objectPath(const QByteArray& hash) const
{
    return QDir(m_path).filePath(kObjects + QLatin1Char('/') + QString::fromLatin1(hash));
}

// Asked of the state directory each time: the player may close it to others
// while the program runs. One that cannot be asked lets only the owner in.
QFileDevice::Permissions Folder::folderPermissions() const
{
    return platform::permissionsAt(m_stateDir.path()) | kOwnerAll;
}

QString Folder::linkOnTheWay(const QString& path) const
{
    const QString top = m_path + QLatin1Char('/');
    const QString below = QDir::cleanPath(path);
    if (!below.startsWith(top))
        return {};
    QString at = m_path;
    for (const QString& part : below.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at = QDir(at).filePath(part);
        if (platform::isLink(at))
            return at;
    }
    return {};
}

QFileDevice::Permissions Folder::filePermissions() const
{
    return (folderPermissions() & ~kRunBits) | kOwnerFile;
}

// Not synced to the disk, as a copy by hand is not: a file the system lost
// in a crash has the wrong size or hash, and is then ignored and written
// again.
Failure Folder::writeNew(const QString& target, const QByteArray& bytes,
                         std::optional<QFileDevice::Permissions> origin) const
{
    // Asked at every file: a folder may be swapped for a link after it was
    // made.
    if (const QString link = linkOnTheWay(QFileInfo(target).path()); !link.isEmpty())
        return throughLink(link);
    QFile out(besideName(target));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return platform::fileFailure(out, target);
    // Before any byte is in it. The owner reads what the folder keeps, so
    // that the version can be brought back.
    const QFileDevice::Permissions allowed =
        filePermissions() & (origin ? *origin | kOwnerFile : platform::kWhoBits);
    if (!platform::narrowPermissions(out, allowed) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        const Failure f = platform::fileFailure(out, target);
        discard(out);
        return f;
    }
    out.close();
    if (out.error() != QFileDevice::NoError || !out.rename(target)) {
        // Another window may have just kept the same bytes under that name.
        QByteArray there;
        const bool same = holdsBytes(target, bytes, there);
        const Failure f = platform::fileFailure(out, target);
        discard(out);
        return same ? Failure{} : f;
    }
    return {};
}

Failure Folder::makeFolder(const QString& path) const
{
    if (const QString link = linkOnTheWay(path); !link.isEmpty())
        return throughLink(link);
    // One folder at a time from the folder of versions down, each made with
    // its permissions at once: QDir::mkpath gives each all the umask allows.
    QStringList chain;
    for (QString at = QDir::cleanPath(path);; at = QFileInfo(at).path()) {
        chain.prepend(at);
        if (at == m_path || QFileInfo(at).path() == at)
            break;
    }
    // What holds the folder is the player's, as the state directory beside
    // it: made only when missing with it.
    const QString holder = QFileInfo(m_path).path();
    bool made = QFileInfo(holder).isDir() || QDir().mkpath(holder);
    const QFileDevice::Permissions permissions = folderPermissions();
    for (const QString& at : chain) {
        if (!made)
            break;
        if (QFileInfo(at).isDir()) {
            // A folder of versions from before its permissions followed the
            // state directory's may be open wider: narrowing it hides every
            // version in it at once and takes nothing from the owner. Only
            // a folder of its own: the one a link leads to is a place the
            // player chose, with the modes the player chose.
            if (at == m_path)
                platform::narrowDirectory(at, permissions);
            continue;
        }
        // Another window may have just made it.
        made = platform::makeDirectory(at, permissions) || QFileInfo(at).isDir();
    }
    if (made)
        return {};
    // Qt tells no more than that: the system's reason comes from a file
    // tried in the nearest folder there is (a read-only medium, a full disk,
    // a file where the folder would be).
    // Told at the first folder that could not be made, or at the file in
    // its place.
    QString at = QFileInfo(path).absoluteFilePath();
    QString first = at;
    while (!platform::anythingAt(at) && QFileInfo(at).absolutePath() != at) {
        first = at;
        at = QFileInfo(at).absolutePath();
    }
    const QString told = QFileInfo(at).isDir() ? first : at;
    QFile probe(besideName(QDir(at).filePath(QStringLiteral("probe"))));
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        discard(probe);
        return failed(told, tr("The folder cannot be made"));
    }
    return platform::failureAt(told, platform::failure::kPathFileAccess, probe.errorString());
}

Failure Folder::replaceFile(const QString& path, const QByteArray& text) const
{
    if (const QString link = linkOnTheWay(QFileInfo(path).path()); !link.isEmpty())
        return throughLink(link);
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return failed(path, tr("The link in its place cannot be removed"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !platform::narrowPermissions(out, filePermissions()) ||
        out.write(text) != text.size() || !out.commit())
        return platform::fileFailure(out, path);
    return {};
}

QByteArray Folder::storeObject(const QString& path, qint64 size, qint64 mtime, QByteArray& bytes,
                               bool& changing, Failure& failure) const
{
    // Read whole, once: a state is a few megabytes, and the bytes hashed
    // must be the bytes written.
    const bool read = platform::readOrdinaryFile(path, platform::kMaxCopyBytes, bytes);
    const platform::FileStat after = platform::statFile(path);
    if (!read || bytes.size() != size || after.size != size || after.modified != mtime) {
        changing = true; // gone, replaced or written since it was listed
        return {};
    }
    // Its own permissions, to keep the object as private as the file.
    const QFileDevice::Permissions origin = platform::permissionsAt(path);
    QByteArray name = fastName(bytes);
    Failure last;
    // A look more after another window's write, and after a collision.
    for (int look = 0; look < 3; ++look) {
        const QString target = objectPath(name);
        QByteArray there;
        if (holdsBytes(target, bytes, there))
            return name; // the same bytes are kept already
        if (name.size() == 32 && !there.isEmpty() && fastName(there) == name) {
            // Other bytes of the same XXH3, made so on purpose: these are
            // named by a hash that no one can make collide.
            name = strongName(bytes);
            continue;
        }
        // A damaged or foreign file in its place goes, but never one a link
        // put in the place of objects/ leads to.
        if (platform::anythingAt(target)) {
            if (const QString link = linkOnTheWay(QFileInfo(target).path()); !link.isEmpty()) {
                failure = throughLink(link);
                return {};
            }
            if (!QFile::remove(target) && platform::anythingAt(target)) {
                failure = failed(target, tr("A file in its place cannot be removed"));
                return {};
            }
        }
        // The rename never replaces: what another window renamed in
        // meanwhile is looked at, never overwritten.
        last = writeNew(target, bytes, origin);
        if (!last.failed())
            return name;
        if (!platform::anythingAt(target))
            break;
    }
    failure = last.failed() ? last : failed(objectPath(name), tr("The folder cannot be made"));
    return {};
}

bool Folder::sameObject(const QByteArray& a, const QByteArray& b) const
{
    if (a == b)
        return true;
    // Equal bytes have one name by each hash, so only names by the two
    // hashes (a folder's objects from before XXH3 beside today's) may still
    // name the same bytes.
    if (a.isEmpty() || b.isEmpty() || a.size() == b.size())
        return false;
    return platform::sameContent(objectPath(a), objectPath(b));
}

bool Folder::sameContent(const Version& a, const Version& b) const
{
    return a.size == b.size && sameObject(a.state, b.state) && sameObject(a.picture, b.picture);
}

void Folder::dropUnreferencedObjects()
{
    m_dropped = false;
    // What a later build's records name is not known.
    if (m_laterLayout)
        return;
    // An object goes only when no record names it: with records behind a
    // link unread, what they name is not known, and nothing goes. Nor is
    // anything removed from a folder a link leads to.
    const QString records = QDir(m_path).filePath(kRecords);
    const QString objectsDir = QDir(m_path).filePath(kObjects);
    if (!linkOnTheWay(records).isEmpty() || !linkOnTheWay(objectsDir).isEmpty())
        return;
    QSet<QByteArray> referenced;
    QDirIterator games(records, QDir::Dirs | QDir::NoDotAndDotDot);
    while (games.hasNext()) {
        games.next();
        if (platform::isLink(games.filePath()))
            return;
        for (const Version& v : readRecords(games.filePath(), QString(), false)) {
            referenced.insert(v.state);
            referenced.insert(v.picture);
        }
    }
    dropUnreferencedNames(referenced);
    // Another window on the same directory may have just kept bytes whose
    // record it has yet to write, and a sync engine may bring an object
    // before the record of another machine that names it: only what is
    // older than a day is dropped.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addDays(-1);
    QDirIterator objects(objectsDir, QDir::Files | QDir::NoSymLinks);
    while (objects.hasNext()) {
        objects.next();
        const QByteArray name = objects.fileName().toLatin1();
        // Only what the folder itself names by a hash is ever removed.
        if (isHash(name) && !referenced.contains(name) &&
            objects.fileInfo().lastModified() < settled) {
            QFile::remove(objects.filePath());
            m_objectSizes.remove(name);
        }
    }
}

} // namespace history
