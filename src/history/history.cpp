#include "history/history.h"

#include "platform/files.h"
#include "platform/listing.h"
#include "store/names.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace history {

using platform::Failure;

namespace {

constexpr qint64 kChunk = 1 << 20;
// Collision-resistant and, in Qt's own code, two and a half times as fast as
// SHA-256: hashing is most of a first take-in.
constexpr auto kHash = QCryptographicHash::Blake2b_256;
const QString kObjects = QStringLiteral("objects");
const QString kRecords = QStringLiteral("records");
const QString kSeenFile = QStringLiteral("seen.tsv");
const QString kReadmeFile = QStringLiteral("README.txt");
const QString kLaunches = QStringLiteral("launches");
// The launches remembered: far more than a player makes between two saves.
constexpr int kLaunchesKept = 200;

QString tr(const char* text)
{
    return QCoreApplication::translate("History", text);
}

bool isHash(QByteArrayView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// An ordinary file (no link, no FIFO) with its size and time, or size -1.
struct Stat {
    qint64 size = -1;
    qint64 mtime = 0; // microseconds: a rewrite within one millisecond still shows
};

Stat statOf(const QString& path)
{
    const platform::ListedFile f = platform::statFile(path);
    return {f.size, f.modified};
}

// The SHA-256 of a file's bytes in hex; empty when it cannot be read.
QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(kHash);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

Failure failed(const QString& path, const QString& reason)
{
    return {platform::failure::kPathFileAccess,
            QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason};
}

// One record: "key=value" lines. Anything else in the file, or a value that
// does not parse, makes the record worthless.
std::optional<Version> parseRecord(const QString& stateName, const QByteArray& text)
{
    Version v;
    v.stateName = stateName;
    bool haveSaved = false;
    bool haveSize = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return std::nullopt;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        bool ok = false;
        if (key == "state" && isHash(value)) {
            v.state = value;
        } else if (key == "picture" && (value.isEmpty() || isHash(value))) {
            v.picture = value;
        } else if (key == "size") {
            v.size = value.toLongLong(&ok);
            if (!ok || v.size <= 0)
                return std::nullopt;
            haveSize = true;
        } else if (key == "saved") {
            const qint64 ms = value.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            v.saved = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            haveSaved = true;
        } else {
            return std::nullopt;
        }
    }
    if (v.state.isEmpty() || !haveSaved || !haveSize)
        return std::nullopt;
    return v;
}

// "SLUS_012.34.000.1798761600000-1f2e3d4c5b6a7980": the slot's state, when
// it was saved, and the start of its hash.
QString recordName(const Version& v)
{
    return v.stateName + QLatin1Char('.') + QString::number(v.saved.toMSecsSinceEpoch()) +
           QLatin1Char('-') + QString::fromLatin1(v.state.left(16));
}

// Creates a file that no other has the name of, written beside it and renamed
// in, so that no partial file ever has its name. Not synced to the disk, as
// a copy by hand is not: a file the system lost in a crash has the wrong size
// or hash, and is then ignored and written again.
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

QString Folder::objectPath(const QByteArray& hash) const
{
    return QDir(m_path).filePath(kObjects + QLatin1Char('/') + QString::fromLatin1(hash));
}

QString Folder::recordDir(const QString& stateName) const
{
    // One folder a game, not a slot: fewer folders to make at the first
    // take-in, and still a short listing for a slot's menu.
    return QDir(m_path).filePath(kRecords + QLatin1Char('/') + store::gameIdOf(stateName));
}

Failure Folder::ensureFolder()
{
    const QDir dir(m_path);
    if (!dir.mkpath(kObjects) || !dir.mkpath(kRecords))
        return failed(m_path, tr("The folder cannot be made"));
    const QString readme = dir.filePath(kReadmeFile);
    if (!QFileInfo::exists(readme)) {
        QSaveFile out(readme);
        const QByteArray text =
            "Earlier versions of the save states in sstates, kept by Vorlin so that a state\n"
            "overwritten by mistake can be brought back (a slot's menu, Earlier versions).\n"
            "objects/ holds the bytes, named by their BLAKE2b hash; records/ says which\n"
            "state they were and when it was saved. Deleting this folder deletes the\n"
            "versions.\n";
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return platform::fileFailure(out, readme);
    }
    return {};
}

void Folder::readSeen()
{
    if (m_seenRead)
        return;
    m_seenRead = true;
    QFile f(QDir(m_path).filePath(kSeenFile));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A damaged line is dropped: its state is only read once more.
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().trimmed().split('\t');
        if (fields.size() != 7)
            continue;
        const QString name = QString::fromUtf8(fields[0]);
        Seen s;
        bool ok[4] = {};
        s.size = fields[1].toLongLong(&ok[0]);
        s.mtime = fields[2].toLongLong(&ok[1]);
        s.pictureSize = fields[3].toLongLong(&ok[2]);
        s.pictureMtime = fields[4].toLongLong(&ok[3]);
        s.state = fields[5];
        s.picture = fields[6] == "-" ? QByteArray() : fields[6];
        if (isStateName(name) &&
            std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) &&
            isHash(s.state) && (s.picture.isEmpty() || isHash(s.picture)))
            m_seen.insert(name, s);
    }
}

void Folder::writeSeen()
{
    if (!m_seenChanged)
        return;
    QByteArray text;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
        const Seen& s = it.value();
        text += it.key().toUtf8() + '\t' + QByteArray::number(s.size) + '\t' +
                QByteArray::number(s.mtime) + '\t' + QByteArray::number(s.pictureSize) + '\t' +
                QByteArray::number(s.pictureMtime) + '\t' + s.state + '\t' +
                (s.picture.isEmpty() ? QByteArray("-") : s.picture) + '\n';
    }
    // Losing this file costs only a second reading of every state.
    QSaveFile out(QDir(m_path).filePath(kSeenFile));
    if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit())
        m_seenChanged = false;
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

Failure Folder::writeRecord(const Version& v)
{
    const QString dir = recordDir(v.stateName);
    if (!m_made.contains(dir)) {
        if (!QDir().mkpath(dir))
            return failed(dir, tr("The folder cannot be made"));
        m_made.insert(dir);
    }
    const QString path = QDir(dir).filePath(recordName(v));
    if (QFileInfo::exists(path))
        return {};
    const QByteArray text = "state=" + v.state + "\npicture=" + v.picture +
                            "\nsize=" + QByteArray::number(v.size) +
                            "\nsaved=" + QByteArray::number(v.saved.toMSecsSinceEpoch()) + '\n';
    return writeNew(path, text);
}

Folder::Seen Folder::look(const QString& stateName) const
{
    const QString statePath = store::statePath(m_stateDir, stateName);
    const Stat state = statOf(statePath);
    const Stat picture = statOf(statePath + QStringLiteral(".pic"));
    Seen now;
    now.size = state.size;
    now.mtime = state.mtime;
    now.pictureSize = picture.size;
    now.pictureMtime = picture.mtime;
    return now;
}

Folder::Taken Folder::take(const QString& stateName, Seen now, QByteArray& buffer) const
{
    const QString statePath = store::statePath(m_stateDir, stateName);
    const QString picturePath = statePath + QStringLiteral(".pic");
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
    const Stat stateAfter = statOf(statePath);
    if (changing || stateAfter.size != now.size || stateAfter.mtime != now.mtime) {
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
    v.saved = QDateTime::fromMSecsSinceEpoch(taken.seen.mtime / 1000, Qt::UTC);
    v.size = taken.seen.size;
    v.state = taken.seen.state;
    v.picture = taken.seen.picture;
    const std::vector<Version> kept = versions(stateName);
    const bool isNew = kept.empty() || !kept.front().sameContent(v);
    if (isNew) {
        if (Failure f = writeRecord(v); f.failed()) {
            failure = f;
            return Kept::Failed;
        }
        dropBeyondBound(stateName);
    }
    m_seen.insert(stateName, taken.seen);
    m_seenChanged = true;
    return isNew ? Kept::New : Kept::Unchanged;
}

Folder::Kept Folder::keep(const QString& stateName, Failure& failure)
{
    TakeIn result = takeIn({{stateName, look(stateName)}}, false);
    failure = result.failure;
    if (failure.failed())
        return Kept::Failed;
    if (!result.changing.isEmpty())
        return Kept::Changing;
    if (result.kept > 0)
        return Kept::New;
    return look(stateName).size > 0 ? Kept::Unchanged : Kept::Gone;
}

TakeIn Folder::takeIn()
{
    // One listing with sizes and times: at a later start with nothing new,
    // that is all the work there is.
    QHash<QString, Stat> files;
    platform::forEachFile(m_stateDir, [&](const platform::ListedFile& f) {
        files.insert(f.name, {f.size, f.modified});
    });
    std::vector<std::pair<QString, Seen>> listed;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!isStateName(it.key()))
            continue;
        const Stat picture = files.value(it.key() + QStringLiteral(".pic"));
        Seen now;
        now.size = it->size;
        now.mtime = it->mtime;
        now.pictureSize = picture.size;
        now.pictureMtime = picture.mtime;
        listed.emplace_back(it.key(), now);
    }
    return takeIn(listed, true);
}

TakeIn Folder::takeIn(const QStringList& stateNames)
{
    std::vector<std::pair<QString, Seen>> looked;
    for (const QString& name : stateNames) {
        if (isStateName(name))
            looked.emplace_back(name, look(name));
    }
    return takeIn(looked, true);
}

TakeIn Folder::takeIn(const std::vector<std::pair<QString, Seen>>& states, bool tidy)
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
        const auto known = m_seen.constFind(name);
        if (known != m_seen.cend() && known->sameFiles(now))
            continue;
        if (m_settleMs > 0 && std::max(now.mtime, now.pictureMtime) > settled)
            result.changing.append(name);
        else
            todo.emplace_back(name, now);
    }
    if (todo.empty())
        return result;
    if (Failure f = ensureFolder(); f.failed()) {
        result.failure = f;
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
    // Half the cores: with more, the window waited up to 8 ms for its turn
    // during a first take-in (bench_history, 15 cores), with half it waits
    // no longer than with nothing to do, and the take-in of 500 states is
    // within 1.3 times a cp of them.
    QThreadPool pool;
    const int helpers =
        std::min(std::max(1, QThread::idealThreadCount() / 2), int(todo.size() / 8)) - 1;
    for (int k = 0; k < helpers; ++k)
        pool.start(work);
    work();
    pool.waitForDone();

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
            break;
        }
    }
    if (tidy && m_dropped)
        dropUnreferencedObjects();
    writeSeen();
    return result;
}

std::vector<Version> Folder::readRecords(const QString& dir, const QString& stateName) const
{
    std::vector<Version> found;
    // Names compared by hand: a name filter is a regular expression, whose
    // per-thread state the MinGW runtime does not free safely when a thread
    // of ours ends (it corrupted the heap, or hung the program's exit).
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString fileName = it.fileName();
        const QString name = fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
        if ((!stateName.isEmpty() && name != stateName) || !isStateName(name) ||
            it.fileInfo().isSymLink() || it.fileInfo().size() > 4096)
            continue;
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        std::optional<Version> v = parseRecord(name, f.readAll());
        if (v && recordName(*v) == fileName)
            found.push_back(std::move(*v));
    }
    return found;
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
        // The launch ID's versions of this slot saved after a launch of
        // this game and before the next launch of any.
        const QString launchState = store::kLaunchId + stateName.mid(gameId.size());
        static_cast<void>(keep(launchState, ignored));
        const auto noted = launches();
        for (Version v : versions(launchState)) {
            const qint64 t = v.saved.toMSecsSinceEpoch();
            const auto after = std::upper_bound(
                noted.begin(), noted.end(), t,
                [](qint64 at, const std::pair<qint64, QString>& l) { return at < l.first; });
            if (after == noted.begin() || std::prev(after)->second != gameId)
                continue;
            // The launch's own copy of one of the game's versions is none of
            // the player's progress.
            const bool known = std::any_of(all.begin(), all.end(),
                                           [&](const Version& o) { return o.state == v.state; });
            if (!known) {
                v.played = true;
                all.push_back(std::move(v));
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
                                 return v.state == current.state && v.picture == current.picture;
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
    const bool unchanged = picture
                               ? now.size == seen->pictureSize && now.mtime == seen->pictureMtime
                               : now.size == seen->size && now.mtime == seen->mtime;
    return unchanged && now.size > 0 && !hash.isEmpty() &&
           QFileInfo(objectPath(hash)).size() == now.size;
}

Failure Folder::noteLaunch(const QString& gameId)
{
    if (Failure f = ensureFolder(); f.failed())
        return f;
    const QDir dir(QDir(m_path).filePath(kLaunches));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return failed(dir.path(), tr("The folder cannot be made"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (Failure f = writeNew(dir.filePath(QString::number(now) + QLatin1Char('-') + gameId), {});
        f.failed())
        return f;
    const auto noted = launches();
    for (size_t i = 0; i + kLaunchesKept < noted.size(); ++i)
        QFile::remove(
            dir.filePath(QString::number(noted[i].first) + QLatin1Char('-') + noted[i].second));
    return {};
}

std::vector<std::pair<qint64, QString>> Folder::launches() const
{
    std::vector<std::pair<qint64, QString>> noted;
    QDirIterator it(QDir(m_path).filePath(kLaunches), QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        bool ok = false;
        const qint64 at = name.left(dash).toLongLong(&ok);
        const QString gameId = name.mid(dash + 1);
        if (dash > 0 && ok && store::gameIdOf(gameId) == gameId && !gameId.isEmpty())
            noted.emplace_back(at, gameId);
    }
    std::sort(noted.begin(), noted.end());
    return noted;
}

void Folder::dropBeyondBound(const QString& stateName)
{
    const std::vector<Version> kept = versions(stateName);
    for (size_t i = kKeptPerSlot; i < kept.size(); ++i) {
        QFile::remove(QDir(recordDir(stateName)).filePath(recordName(kept[i])));
        m_dropped = true;
    }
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
    if (hashOf(objectPath(version.state)) != version.state ||
        (!version.picture.isEmpty() && hashOf(objectPath(version.picture)) != version.picture))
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
