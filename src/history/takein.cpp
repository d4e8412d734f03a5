// Taking states in: what changed since it was last seen is read, hashed and
// stored among the objects, several states at a time, and then recorded.

#include "history/common.h"

#include "platform/files.h"
#include "sstates/conflicts.h"
#include "sstates/names.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace history {

using platform::Failure;

namespace {

// A wait for a slot to settle ends this long after it should have: the
// clock that tells whether it has counts in whole milliseconds.
constexpr int kPastSettledMs = 5;

// The owner's lock, let go for a while by the operation that holds it.
class LetGo {
  public:
    explicit LetGo(std::mutex* lock)
        : m_lock(lock)
    {
        if (m_lock)
            m_lock->unlock();
    }
    ~LetGo()
    {
        if (m_lock)
            m_lock->lock();
    }
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;

  private:
    std::mutex* m_lock;
};

} // namespace

Folder::Seen Folder::look(const QString& stateName) const
{
    const platform::FileStat state = m_stateDir.stat(stateName);
    const platform::FileStat picture = m_stateDir.stat(sstates::StateDir::pictureName(stateName));
    Seen now;
    now.size = state.size;
    now.mtime = state.modified;
    now.stamp = state.stamp;
    now.pictureSize = picture.size;
    now.pictureMtime = picture.modified;
    now.pictureStamp = picture.stamp;
    return now;
}

Folder::Taken Folder::take(const QString& stateName, Seen now, QByteArray& buffer) const
{
    const QString statePath = m_stateDir.filePath(stateName);
    const QString picturePath = now.pictureFile.isEmpty() ? m_stateDir.picturePath(stateName)
                                                          : m_stateDir.filePath(now.pictureFile);
    Taken taken;
    // Far more than any state: not the emulator's, and not kept.
    if (now.size > platform::kMaxCopyBytes) {
        taken.kept = Kept::Gone;
        return taken;
    }
    if (now.pictureSize > platform::kMaxCopyBytes)
        now.pictureSize = -1;
    bool changing = false;
    now.state = storeObject(statePath, now.size, now.mtime, buffer, changing, taken.failure);
    if (!now.state.isEmpty() && now.pictureSize > 0)
        now.picture = storeObject(picturePath, now.pictureSize, now.pictureMtime, buffer, changing,
                                  taken.failure);
    if (taken.failure.failed()) {
        taken.kept = Kept::Failed;
        return taken;
    }
    // The picture must be the one beside this state: the state is looked at
    // once more after the picture was read.
    const platform::FileStat stateAfter = platform::statFile(statePath);
    if (changing || stateAfter.size != now.size || stateAfter.modified != now.mtime) {
        taken.kept = Kept::Changing;
        return taken;
    }
    taken.kept = Kept::New;
    taken.seen = now;
    return taken;
}

Folder::Kept Folder::commit(const QString& stateName, const Taken& taken, Failure& failure)
{
    if (taken.kept != Kept::New) {
        failure = taken.failure;
        return taken.kept;
    }
    Version v;
    v.stateName = stateName;
    // A sync engine's conflict copy is a version of the slot it copies.
    if (const auto copy = sstates::conflictCopyOf(stateName)) {
        v.stateName = copy->original;
        v.conflictCopy = true;
        v.machine = cleanHost(copy->device);
    }
    v.saved = QDateTime::fromMSecsSinceEpoch(taken.seen.mtime / 1000, Qt::UTC);
    v.size = taken.seen.size;
    v.state = taken.seen.state;
    v.picture = taken.seen.picture;
    // This machine's own: another's may go with that machine's bound.
    const std::vector<Version> kept = versions(v.stateName, true);
    // New unless the slot held it when it was last kept, or it is a version
    // already kept (one brought back) saved at that very time.
    const bool isNew =
        kept.empty() || (!sameContent(kept.front(), v) &&
                         std::none_of(kept.begin(), kept.end(), [&](const Version& o) {
                             return o.saved == v.saved && sameContent(o, v);
                         }));
    if (isNew) {
        if (Failure f = writeRecord(v); f.failed()) {
            failure = f;
            return Kept::Failed;
        }
        dropBeyondBound(v.stateName);
    }
    m_seen.insert(stateName, taken.seen);
    m_seenChanged = true;
    return isNew ? Kept::New : Kept::Unchanged;
}

Folder::Kept Folder::keep(const QString& stateName, Failure& failure)
{
    TakeIn result = takeIn({{stateName, look(stateName)}}, false, false);
    failure = result.failure;
    if (failure.failed())
        return Kept::Failed;
    if (!result.changing.isEmpty())
        return Kept::Changing;
    if (result.kept > 0)
        return Kept::New;
    const qint64 size = look(stateName).size;
    if (size > platform::kMaxCopyBytes)
        return Kept::TooBig;
    return size > 0 ? Kept::Unchanged : Kept::Gone;
}

TakeIn Folder::takeIn()
{
    // One listing with sizes and times: at a later start with nothing new,
    // that is all the work there is.
    QHash<QString, platform::FileStat> files;
    m_stateDir.forEachFile([&](const platform::FileStat& f) { files.insert(f.name, f); });
    // The conflict copies of pictures, by the picture and device they are
    // of: a copy of a state takes the picture copied from the same device
    // nearest in time.
    QMultiHash<std::pair<QString, QString>, platform::FileStat> pictureCopies;
    QHash<QString, sstates::ConflictCopy> stateCopies;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Turned away at once unless the name holds an engine's mark.
        const auto copy = sstates::conflictCopyOf(it.key());
        if (!copy)
            continue;
        if (sstates::StateDir::isStateName(copy->original))
            stateCopies.insert(it.key(), *copy);
        else
            pictureCopies.insert({sstates::StateDir::stateOf(copy->original), copy->device}, *it);
    }
    const auto pictureOf = [&](const QString& name) {
        const auto copy = stateCopies.constFind(name);
        if (copy == stateCopies.cend())
            return files.value(sstates::StateDir::pictureName(name));
        const qint64 saved = files.value(name).modified;
        platform::FileStat nearest;
        for (const platform::FileStat& p : pictureCopies.values({copy->original, copy->device})) {
            if (nearest.name.isEmpty() ||
                std::abs(p.modified - saved) < std::abs(nearest.modified - saved))
                nearest = p;
        }
        return nearest;
    };
    std::vector<std::pair<QString, Seen>> listed;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const bool copy = stateCopies.contains(it.key());
        if (!sstates::StateDir::isStateName(it.key()) && !copy)
            continue;
        const platform::FileStat picture = pictureOf(it.key());
        Seen now;
        if (copy)
            now.pictureFile = picture.name;
        now.size = it->size;
        now.mtime = it->modified;
        now.stamp = it->stamp;
        now.pictureSize = picture.size;
        now.pictureMtime = picture.modified;
        now.pictureStamp = picture.stamp;
        listed.emplace_back(it.key(), now);
    }
    return takeIn(listed, true, true);
}

TakeIn Folder::takeIn(const QStringList& stateNames)
{
    const auto lookAt = [this](const QStringList& names) {
        std::vector<std::pair<QString, Seen>> looked;
        for (const QString& name : names) {
            if (sstates::StateDir::isStateName(name))
                looked.emplace_back(name, look(name));
        }
        return looked;
    };
    // A command keeps what it is about to replace whatever the room: the
    // alternative is the trash, or refusing.
    TakeIn result = takeIn(lookAt(stateNames), true, false);
    if (result.changing.isEmpty() || m_settleMs <= 0 || result.failure.failed())
        return result;
    QThread::msleep(ulong(m_settleMs + kPastSettledMs));
    const TakeIn again = takeIn(lookAt(result.changing), true, false);
    result.kept += again.kept;
    result.changing = again.changing;
    result.nearlyFull = result.nearlyFull || again.nearlyFull;
    result.failure = again.failure;
    return result;
}

Folder::Kept Folder::keepSettled(const QString& stateName, Failure& failure)
{
    const Kept kept = keep(stateName, failure);
    if (kept != Kept::Changing || m_settleMs <= 0)
        return kept;
    QThread::msleep(ulong(m_settleMs + kPastSettledMs));
    return keep(stateName, failure);
}

void Folder::leaveRoom(const std::vector<std::pair<QString, Seen>>& states,
                       std::vector<std::pair<QString, Seen>>& todo, TakeIn& result) const
{
    // The emulator's next save needs about a state's room; a save that
    // fails for want of it leaves the player an empty file.
    qint64 largest = 0;
    for (const auto& [name, now] : states)
        largest = std::max(largest, now.size);
    const qint64 reserve = std::max(m_reserve, m_reserveStates * largest);
    if (reserve <= 0)
        return;
    const qint64 free = platform::freeBytes(m_path);
    if (free < 0)
        return; // not told: nothing to go by
    // Those that fit, in turn; bytes kept already would take no room, but
    // telling so would mean reading them.
    qint64 room = free - reserve;
    std::vector<std::pair<QString, Seen>> fitting;
    for (auto& s : todo) {
        const qint64 needs = s.second.size + std::max<qint64>(0, s.second.pictureSize);
        if (needs <= room) {
            room -= needs;
            fitting.push_back(std::move(s));
        } else {
            result.nearlyFull = true;
        }
    }
    todo = std::move(fitting);
}

TakeIn Folder::takeIn(const std::vector<std::pair<QString, Seen>>& states, bool tidy,
                      bool leavingRoom)
{
    readSeen();
    TakeIn result;
    std::vector<std::pair<QString, Seen>> todo;
    // A slot written a moment ago may have its state but not yet its new
    // picture (or the other way round): it is taken once both have settled.
    const qint64 settled = (QDateTime::currentMSecsSinceEpoch() - m_settleMs) * 1000;
    for (const auto& [name, now] : states) {
        if (now.size <= 0)
            continue;
        const auto known = m_seen.find(name);
        if (known != m_seen.end() && known->sameFiles(now)) {
            // Noted from now on where a folder written before did not.
            if (known->stamp != now.stamp || known->pictureStamp != now.pictureStamp) {
                known->stamp = now.stamp;
                known->pictureStamp = now.pictureStamp;
                m_seenChanged = true;
            }
            continue;
        }
        if (m_settleMs > 0 && std::max(now.mtime, now.pictureMtime) > settled)
            result.changing.append(name);
        else
            todo.emplace_back(name, now);
    }
    if (todo.empty()) {
        writeSeen(); // stamps learnt
        return result;
    }
    if (Failure f = ensureFolder(); f.failed()) {
        result.failure = f;
        return result;
    }
    if (leavingRoom) {
        leaveRoom(states, todo, result);
        if (todo.empty())
            return result;
    }
    // Reading and hashing the states is most of a first take-in, and each
    // state is its own work: several at a time, their records written after.
    std::vector<Taken> taken(todo.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // One buffer a worker, kept from one state to the next.
        QByteArray buffer;
        for (size_t i; (i = next++) < todo.size();)
            taken[i] = take(todo[i].first, todo[i].second, buffer);
    };
    // Half the cores: with more, the window waits for its turn during a
    // first take-in; with half, no longer than with nothing to do, and on
    // four cores the two threads still take states in far faster than one.
    const int helpers =
        std::min(std::max(1, QThread::idealThreadCount() / 2), int(todo.size() / 8)) - 1;
    {
        // The folder's owner may use it meanwhile: the records, the seen
        // files and the sweep are touched only before and after.
        const LetGo letGo(m_lock);
        // A pool of this take-in's own, whose threads take the low priority
        // of the thread that starts them; the shared pool's may be the
        // window's.
        QThreadPool pool;
        std::vector<QFuture<void>> helping;
        for (int k = 0; k < helpers; ++k)
            helping.push_back(QtConcurrent::run(&pool, work));
        work();
        // A helper the pool has not started yet is run here instead.
        for (QFuture<void>& h : helping)
            h.waitForFinished();
    }

    for (size_t i = 0; i < todo.size(); ++i) {
        Failure failure;
        switch (commit(todo[i].first, taken[i], failure)) {
        case Kept::New:
            ++result.kept;
            break;
        case Kept::Changing:
            result.changing.append(todo[i].first);
            break;
        case Kept::Failed:
            result.failure = failure;
            break;
        case Kept::Unchanged:
        case Kept::Gone:
        case Kept::TooBig:
            break;
        }
    }
    if (tidy && m_dropped)
        dropUnreferencedObjects();
    writeSeen();
    return result;
}

} // namespace history
