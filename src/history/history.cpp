#include "history/common.h"

#include "platform/files.h"
#include "sstates/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace history {

using platform::Failure;

namespace {

Failure setSaved(const QString& path, const QDateTime& saved)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(saved, QFileDevice::FileModificationTime))
        return platform::fileFailure(f, path);
    return {};
}

// Newest first by when the folder first kept them: a state that arrives with
// an old time (copied with its time kept, carried by a sync tool) is still
// the newest version.
bool newerFirst(const Version& a, const Version& b)
{
    return a.kept != b.kept ? a.kept > b.kept : a.saved > b.saved;
}

// The launch ID's slots whose versions may be a game slot's progress: its
// own, and the first, where a launch of that slot alone puts it.
QStringList progressSources(const QString& stateName)
{
    const int slot = sstates::StateDir::slotOf(stateName);
    QStringList sources{sstates::stateFileName(sstates::kLaunchId, slot)};
    if (slot != 1)
        sources.append(sstates::stateFileName(sstates::kLaunchId, 1));
    return sources;
}

} // namespace

Folder::Folder(const QString& stateDir)
    : m_stateDir(stateDir)
    , m_path(QDir(QFileInfo(stateDir).absolutePath()).filePath(kFolderName))
    , m_machine(thisMachine())
{
}

Failure Folder::ensureFolder()
{
    const QDir dir(m_path);
    for (const QString& part : {kObjects, kRecords}) {
        if (Failure f = makeFolder(dir.filePath(part)); f.failed())
            return f;
    }
    announceMachine();
    const QString readme = dir.filePath(kReadmeFile);
    const QByteArray text =
        "Earlier versions of the save states in sstates, kept by Vorlin so that a state\n"
        "overwritten by mistake can be brought back (a slot's menu, Earlier versions).\n"
        "objects/ holds the bytes, named by their XXH3-128 hash (as xxh128sum prints\n"
        "it) or, with 64 digits, by their BLAKE2b-256; records/ says which state they\n"
        "were, when it was saved and the names given to them, each machine's in\n"
        "folders named after it (machines/ says which host each is), so that the\n"
        "folder can be shared between machines. Deleting this folder deletes the\n"
        "versions.\n";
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
    return versions(stateName, false);
}

bool Folder::isWhole(const QByteArray& hash, qint64 size) const
{
    const auto whole = [size](qint64 there) { return size < 0 ? there >= 0 : there == size; };
    if (whole(objectSize(hash)))
        return true;
    // Half carried when last looked at, maybe: looked at again.
    m_objectSizes.remove(hash);
    return whole(objectSize(hash));
}

qint64 Folder::objectSize(const QByteArray& hash) const
{
    if (const auto known = m_objectSizes.constFind(hash); known != m_objectSizes.cend())
        return *known;
    // Only what is there is remembered: an object still to come is looked
    // for again.
    const qint64 size = platform::statFile(objectPath(hash)).size;
    if (size >= 0)
        m_objectSizes.insert(hash, size);
    return size;
}

std::vector<Version> Folder::versions(const QString& stateName, bool ownOnly) const
{
    if (!sstates::StateDir::isStateName(stateName))
        return {};
    const QHash<QString, QString> hosts = ownOnly ? QHash<QString, QString>() : machines();
    std::vector<Version> found;
    QSet<QString> listed;
    for (const RecordDir& dir : recordDirs(sstates::gameIdOf(stateName))) {
        if (ownOnly && !dir.machineId.isEmpty() && dir.machineId != m_machine.id)
            continue;
        for (Version& v : readRecords(dir, stateName, hosts)) {
            // A version whose bytes are not all there cannot be brought
            // back: one whose record came before its objects is offered
            // once they are whole.
            if (!isWhole(v.state, v.size) || (!v.picture.isEmpty() && !isWhole(v.picture, -1)))
                continue;
            // The same save kept on two machines (a state directory they
            // share too) is one version, this machine's first.
            const QString key = recordName(v) + QString::fromLatin1(v.picture);
            if (!listed.contains(key)) {
                listed.insert(key);
                found.push_back(std::move(v));
            }
        }
    }
    std::sort(found.begin(), found.end(), newerFirst);
    putNames(found);
    return found;
}

QString Folder::progressOf(const Version& v, const std::vector<Launch>& noted)
{
    const qint64 t = v.saved.toMSecsSinceEpoch();
    const auto after = std::upper_bound(noted.begin(), noted.end(), t,
                                        [](qint64 at, const Launch& l) { return at < l.at; });
    if (after == noted.begin())
        return {};
    // Of this slot after a launch of all slots, of the launched slot when
    // saved in the launch ID's first after a launch of that one alone.
    const Launch& launch = *std::prev(after);
    const int from = v.stateName.back().digitValue() + 1;
    const int into = launch.slot > 0 && from == 1 ? launch.slot : from;
    return sstates::stateFileName(launch.gameId, into);
}

std::vector<Version> Folder::slotVersions(const QString& stateName, Launches& noted,
                                          bool ownOnly) const
{
    std::vector<Version> all = versions(stateName, ownOnly);
    if (sstates::gameIdOf(stateName) == sstates::kLaunchId)
        return all;
    const size_t own = all.size();
    for (const QString& source : progressSources(stateName)) {
        for (Version& v : versions(source, ownOnly)) {
            // Progress of a machine's launches, by its own notes of them.
            if (progressOf(v, launchesOf(v, noted)) != stateName)
                continue;
            // The launch's own copy of one of the game's versions is none
            // of the player's progress.
            const bool known =
                std::any_of(all.begin(), all.begin() + qsizetype(own), [&](const Version& o) {
                    return o.size == v.size && sameObject(o.state, v.state);
                });
            if (!known) {
                v.played = true;
                all.push_back(std::move(v));
            }
        }
    }
    std::stable_sort(all.begin(), all.end(), newerFirst);
    return all;
}

std::vector<Version> Folder::earlierVersions(const QString& stateName)
{
    Failure ignored;
    const Kept now = keep(stateName, ignored);
    if (sstates::gameIdOf(stateName) != sstates::kLaunchId) {
        // What the launch ID's slots hold may be this slot's progress.
        for (const QString& source : progressSources(stateName))
            static_cast<void>(keep(source, ignored));
    }
    Launches noted;
    std::vector<Version> all = slotVersions(stateName, noted, false);
    writeSeen();
    // A slot that holds nothing the folder could keep holds none of them.
    if (now == Kept::Gone || now == Kept::Failed || now == Kept::TooBig)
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

std::optional<Version> Folder::progressNotBroughtHome(const QString& stateName)
{
    if (!sstates::StateDir::isStateName(stateName) ||
        sstates::gameIdOf(stateName) == sstates::kLaunchId)
        return std::nullopt;
    const std::vector<Version> earlier = earlierVersions(stateName);
    // This machine's: progress saved on another is newer elsewhere.
    const auto played = std::find_if(earlier.begin(), earlier.end(),
                                     [this](const Version& v) { return v.played && isOwn(v); });
    if (played == earlier.end())
        return std::nullopt;
    // A slot restored to it has its time and is no earlier version; one
    // saved since is the player's own choice over it.
    const platform::FileStat now = platform::statFile(m_stateDir.filePath(stateName));
    if (now.exists() && played->saved.toMSecsSinceEpoch() <= now.modified / 1000)
        return std::nullopt;
    return *played;
}

std::optional<Version> Folder::newerElsewhere(const QString& stateName)
{
    if (!sstates::StateDir::isStateName(stateName))
        return std::nullopt;
    const platform::FileStat now = platform::statFile(m_stateDir.filePath(stateName));
    std::optional<Version> newest;
    for (Version& v : earlierVersions(stateName)) {
        // A conflict copy lies in this machine's sstates: nothing of it is elsewhere.
        if (v.machine.isEmpty() || v.conflictCopy)
            continue;
        if (now.exists() && v.saved.toMSecsSinceEpoch() <= now.modified / 1000)
            continue;
        if (!newest || v.saved > newest->saved)
            newest = std::move(v);
    }
    return newest;
}

qint64 Folder::gameBytes(const QString& gameId) const
{
    const QString first = sstates::stateFileName(gameId, 1);
    if (!sstates::StateDir::isStateName(first) || sstates::gameIdOf(first) != gameId)
        return 0;
    // Every machine's: their bytes are all on this disk.
    std::vector<Version> named;
    for (const RecordDir& dir : recordDirs(gameId)) {
        for (Version& v : readRecords(dir.path, QString()))
            named.push_back(std::move(v));
    }
    if (gameId != sstates::kLaunchId) {
        Launches noted;
        for (const RecordDir& dir : recordDirs(sstates::kLaunchId)) {
            for (Version& v : readRecords(dir.path, QString())) {
                v.machineId = dir.machineId;
                if (sstates::gameIdOf(progressOf(v, launchesOf(v, noted))) == gameId)
                    named.push_back(std::move(v));
            }
        }
    }
    // Versions share the bytes they have in common: a picture unchanged
    // between two saves is kept once.
    QSet<QByteArray> counted;
    qint64 total = 0;
    for (const Version& v : named) {
        for (const QByteArray& hash : {v.state, v.picture}) {
            if (hash.isEmpty() || counted.contains(hash))
                continue;
            counted.insert(hash);
            total += std::max<qint64>(0, objectSize(hash));
        }
    }
    return total;
}

bool Folder::holds(const QString& path)
{
    readSeen();
    const QFileInfo info(path);
    if (QFileInfo(info.absolutePath()) != QFileInfo(m_stateDir.path()))
        return false;
    const bool picture = sstates::StateDir::isPictureName(info.fileName());
    const QString name = sstates::StateDir::stateOf(info.fileName());
    const auto seen = m_seen.constFind(name);
    if (!sstates::StateDir::isStateName(name) || seen == m_seen.cend())
        return false;
    const platform::FileStat now = platform::statFile(path);
    const QByteArray& hash = picture ? seen->picture : seen->state;
    // Only a file known to be the one kept: what it replaces goes without
    // the trash.
    const bool unchanged =
        picture ? now.size == seen->pictureSize && now.modified == seen->pictureMtime &&
                      now.stamp == seen->pictureStamp
                : now.size == seen->size && now.modified == seen->mtime && now.stamp == seen->stamp;
    // And the bytes: a file that takes the name within seconds of the old
    // one may keep its stamp on Windows (the file system's tunnelling).
    return unchanged && now.size > 0 && !hash.isEmpty() &&
           QFileInfo(objectPath(hash)).size() == now.size &&
           platform::sameContent(path, objectPath(hash));
}

Failure Folder::restore(const Version& version, const QString& into)
{
    const QString slot = into.isEmpty() ? version.stateName : into;
    if (!sstates::StateDir::isStateName(slot))
        return failed(slot, tr("No slot of the emulator's"));
    Failure failure;
    switch (keepSettled(slot, failure)) {
    case Kept::Failed:
        return failure;
    case Kept::Changing:
        return failed(m_stateDir.filePath(slot),
                      tr("The emulator is writing this slot; try again in a moment"));
    default:
        break;
    }
    // The bytes must still be what the record says they are.
    if (!isIntact(objectPath(version.state), version.state) ||
        (!version.picture.isEmpty() && !isIntact(objectPath(version.picture), version.picture)))
        return failed(objectPath(version.state), tr("The kept version is damaged"));

    // The slot's state and picture change together, and what they held
    // goes as any command's would: without the trash where it is kept here
    // or elsewhere in the directory, to the trash where it is not (a state
    // too big to keep), not at all where the trash cannot take it.
    const QString statePath = m_stateDir.filePath(slot);
    const QString picturePath = m_stateDir.picturePath(slot);
    platform::TrashRule rule(m_stateDir.path());
    rule.setKeptElsewhere([this](const QString& path) { return holds(path); });
    platform::Change change(rule);
    if (Failure f = change.copy(objectPath(version.state), statePath); f.failed())
        return f;
    if (version.picture.isEmpty())
        change.remove(picturePath);
    else if (Failure f = change.copy(objectPath(version.picture), picturePath); f.failed())
        return f;
    if (Failure f = change.commit(); f.failed())
        return f;
    // The state tells when it was saved, as it did before, and is the slot's
    // own version from now on.
    static_cast<void>(setSaved(statePath, version.saved));
    // The slot holds the version's bytes, just written and checked: kept as
    // its own without waiting for it to settle, as nothing else wrote it.
    Taken restored;
    restored.kept = Kept::New;
    restored.seen = look(slot);
    restored.seen.state = version.state;
    restored.seen.picture = version.picture;
    static_cast<void>(commit(slot, restored, failure));
    writeSeen();
    return {};
}

} // namespace history
