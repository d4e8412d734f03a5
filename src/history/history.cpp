#include "history/common.h"

#include "platform/files.h"
#include "store/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace history {

using platform::Failure;

namespace {

constexpr qint64 kChunk = 1 << 20;

// Copies one file whole from an object into a file beside target.
Failure fill(QSaveFile& out, const QString& from)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return platform::fileFailure(in, from);
    QByteArray chunk;
    while (!(chunk = in.read(kChunk)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return platform::fileFailure(out, out.fileName());
    }
    if (in.error() != QFileDevice::NoError)
        return platform::fileFailure(in, from);
    return {};
}

// A symbolic link in a slot's place is replaced, never written through.
Failure removeLink(const QString& target)
{
    if (!QFileInfo(target).isSymLink())
        return {};
    QFile link(target);
    if (!link.remove())
        return platform::fileFailure(link, target);
    return {};
}

Failure setSaved(const QString& path, const QDateTime& saved)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(saved, QFileDevice::FileModificationTime))
        return platform::fileFailure(f, path);
    return {};
}

} // namespace

bool isStateName(const QString& name)
{
    if (name.size() != store::kGameIdLength + 4 ||
        name.at(store::kGameIdLength) != QLatin1Char('.'))
        return false;
    for (int slot = 1; slot <= store::kSlotCount; ++slot) {
        if (name.endsWith(store::slotExtension(slot)))
            return !name.startsWith(QLatin1Char('.'));
    }
    return false;
}

Folder::Folder(const QString& stateDir)
    : m_stateDir(stateDir)
    , m_path(QDir(QFileInfo(stateDir).absolutePath()).filePath(kFolderName))
{
}

Failure Folder::ensureFolder()
{
    const QDir dir(m_path);
    for (const QString& part : {kObjects, kRecords}) {
        if (Failure f = makeFolder(dir.filePath(part)); f.failed())
            return f;
    }
    const QString readme = dir.filePath(kReadmeFile);
    const QByteArray text =
        "Earlier versions of the save states in sstates, kept by Vorlin so that a state\n"
        "overwritten by mistake can be brought back (a slot's menu, Earlier versions).\n"
        "objects/ holds the bytes, named by their XXH3-128 hash (as xxh128sum prints\n"
        "it) or, with 64 digits, by their BLAKE2b-256; records/ says which state they\n"
        "were and when it was saved. Deleting this folder deletes the versions.\n";
    // Folders from before say only BLAKE2b: the text follows the names, but
    // an old text that cannot be replaced (a read-only copy) keeps none of
    // the versions from being kept.
    QByteArray there;
    if (platform::readOrdinaryFile(readme, text.size(), there) && there == text)
        return {};
    const bool existed = platform::anythingAt(readme);
    if (Failure f = replaceFile(readme, text); f.failed() && !existed)
        return f;
    return {};
}

std::vector<Version> Folder::versions(const QString& stateName) const
{
    if (!isStateName(stateName))
        return {};
    std::vector<Version> found = readRecords(recordDir(stateName), stateName);
    // A version whose bytes are not all there cannot be brought back.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const Version& v) {
                                   return QFileInfo(objectPath(v.state)).size() != v.size ||
                                          (!v.picture.isEmpty() &&
                                           !QFileInfo(objectPath(v.picture)).isFile());
                               }),
                found.end());
    std::sort(found.begin(), found.end(),
              [](const Version& a, const Version& b) { return a.saved > b.saved; });
    return found;
}

std::vector<Version> Folder::earlierVersions(const QString& stateName)
{
    Failure ignored;
    const Kept now = keep(stateName, ignored);
    std::vector<Version> all = versions(stateName);
    const QString gameId = store::gameIdOf(stateName);
    if (gameId != store::kLaunchId) {
        // The launch ID's versions saved after a launch of this game and
        // before the next launch of any: of this slot after a launch of all
        // slots, of the launch ID's first after a launch of this one alone.
        const int slot = stateName.back().digitValue() + 1;
        const auto noted = launches();
        std::vector<int> froms{slot};
        if (slot != 1)
            froms.push_back(1);
        for (const int from : froms) {
            const QString launchState = store::stateFileName(store::kLaunchId, from);
            static_cast<void>(keep(launchState, ignored));
            for (Version v : versions(launchState)) {
                const qint64 t = v.saved.toMSecsSinceEpoch();
                const auto after =
                    std::upper_bound(noted.begin(), noted.end(), t,
                                     [](qint64 at, const Launch& l) { return at < l.at; });
                if (after == noted.begin())
                    continue;
                const Launch& launch = *std::prev(after);
                const int into = launch.slot > 0 && from == 1 ? launch.slot : from;
                if (launch.gameId != gameId || into != slot)
                    continue;
                // The launch's own copy of one of the game's versions is none
                // of the player's progress.
                const bool known = std::any_of(all.begin(), all.end(), [&](const Version& o) {
                    return o.size == v.size && sameObject(o.state, v.state);
                });
                if (!known) {
                    v.played = true;
                    all.push_back(std::move(v));
                }
            }
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const Version& a, const Version& b) { return a.saved > b.saved; });
    }
    writeSeen();
    if (now == Kept::Gone || now == Kept::Failed)
        return all;
    const Seen current = m_seen.value(stateName);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Version& v) {
                                 return v.size == current.size &&
                                        sameObject(v.state, current.state) &&
                                        sameObject(v.picture, current.picture);
                             }),
              all.end());
    return all;
}

bool Folder::holds(const QString& path)
{
    readSeen();
    const QFileInfo info(path);
    if (QFileInfo(info.absolutePath()) != QFileInfo(m_stateDir))
        return false;
    QString name = info.fileName();
    const bool picture = name.endsWith(QStringLiteral(".pic"));
    if (picture)
        name.chop(4);
    const auto seen = m_seen.constFind(name);
    if (!isStateName(name) || seen == m_seen.cend())
        return false;
    const Stat now = statOf(path);
    const QByteArray& hash = picture ? seen->picture : seen->state;
    // Only a file known to be the one kept: what it replaces goes without
    // the trash.
    const bool unchanged =
        picture ? now.size == seen->pictureSize && now.mtime == seen->pictureMtime &&
                      now.stamp == seen->pictureStamp
                : now.size == seen->size && now.mtime == seen->mtime && now.stamp == seen->stamp;
    // And the bytes: a file that takes the name within seconds of the old
    // one may keep its stamp on Windows (the file system's tunnelling).
    return unchanged && now.size > 0 && !hash.isEmpty() &&
           QFileInfo(objectPath(hash)).size() == now.size &&
           platform::sameBytes(path, objectPath(hash));
}

Failure Folder::restore(const Version& version, const QString& into)
{
    const QString slot = into.isEmpty() ? version.stateName : into;
    if (!isStateName(slot))
        return failed(slot, tr("No slot of the emulator's"));
    Failure failure;
    switch (keep(slot, failure)) {
    case Kept::Failed:
        return failure;
    case Kept::Changing:
        return failed(store::statePath(m_stateDir, slot),
                      tr("The emulator is writing this slot; try again in a moment"));
    default:
        break;
    }
    // The bytes must still be what the record says they are.
    if (!isIntact(objectPath(version.state), version.state) ||
        (!version.picture.isEmpty() && !isIntact(objectPath(version.picture), version.picture)))
        return failed(objectPath(version.state), tr("The kept version is damaged"));

    const QString statePath = store::statePath(m_stateDir, slot);
    const QString picturePath = statePath + QStringLiteral(".pic");
    for (const QString& target : {statePath, picturePath}) {
        if (Failure f = removeLink(target); f.failed())
            return f;
    }
    QSaveFile state(statePath);
    QSaveFile picture(picturePath);
    state.setDirectWriteFallback(false);
    picture.setDirectWriteFallback(false);
    if (!state.open(QIODevice::WriteOnly))
        return platform::fileFailure(state, statePath);
    if (Failure f = fill(state, objectPath(version.state)); f.failed())
        return f;
    if (!version.picture.isEmpty()) {
        if (!picture.open(QIODevice::WriteOnly))
            return platform::fileFailure(picture, picturePath);
        if (Failure f = fill(picture, objectPath(version.picture)); f.failed())
            return f;
    }
    // Both are complete beside their targets: now the renames.
    if (!state.commit())
        return platform::fileFailure(state, statePath);
    if (!version.picture.isEmpty()) {
        if (!picture.commit())
            return platform::fileFailure(picture, picturePath);
    } else if (QFileInfo::exists(picturePath) && !QFile::remove(picturePath)) {
        // The slot's earlier picture is kept as a version already.
        return failed(picturePath, tr("The earlier picture could not be removed"));
    }
    // The state tells when it was saved, as it did before, and is the slot's
    // own version from now on.
    static_cast<void>(setSaved(statePath, version.saved));
    m_seen.remove(slot);
    static_cast<void>(keep(slot, failure));
    writeSeen();
    return {};
}

} // namespace history
