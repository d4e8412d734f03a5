// The folder's records: which state each kept version was and when it was
// saved, one small file a version, with what was seen of each slot and the
// launches noted beside them.

#include "history/common.h"

#include "platform/files.h"
#include "sstates/conflicts.h"
#include "sstates/names.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace history {

using platform::Failure;

namespace {

// The launches remembered: far more than a player makes between two saves.
constexpr int kLaunchesKept = 200;
// A launch's copies are dated from it only when made this recently.
constexpr qint64 kCopiedWithinMs = 10000;
// Clocks of machines that share a folder may differ by this much: a record
// kept later than that is none of any clock's.
constexpr qint64 kFutureSlackMs = 24 * 3600 * 1000;
// What seen.tsv holds for a slot is some 150 bytes: a line many times that,
// or a file for 200,000 slots, is none the folder wrote.
constexpr qint64 kSeenMaxLine = 1024;
constexpr qint64 kSeenMaxBytes = 32 * 1024 * 1024;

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
        } else if (key == "copy") {
            // Kept from a sync engine's conflict copy: the device its name gave.
            v.conflictCopy = true;
            v.machine = cleanHost(QString::fromUtf8(value));
        } else {
            return std::nullopt;
        }
    }
    if (v.state.isEmpty() || !haveSaved || !haveSize)
        return std::nullopt;
    return v;
}

// This machine's seen file.
QString seenPath(const QString& folder, const Machine& machine)
{
    return QDir(folder).filePath(kSeenPrefix + u'-' + machine.id + QStringLiteral(".tsv"));
}

} // namespace

QString recordName(const Version& v)
{
    return v.stateName + QLatin1Char('.') + QString::number(v.saved.toMSecsSinceEpoch()) +
           QLatin1Char('-') + QString::fromLatin1(v.state.left(16));
}

QString Folder::ownRecordDir(const QString& gameId) const
{
    // One folder a game, not a slot: fewer folders to make at the first
    // take-in, and still a short listing for a slot's menu. Named after the
    // machine too: no other machine writes there.
    return QDir(m_path).filePath(kRecords + u'/' + gameId + kMachineMark + m_machine.id);
}

std::vector<Folder::RecordDir> Folder::recordDirs(const QString& gameId) const
{
    const QString records = QDir(m_path).filePath(kRecords);
    std::vector<RecordDir> dirs{{QDir(records).filePath(gameId), QString()},
                                {ownRecordDir(gameId), m_machine.id}};
    const QHash<QString, QString> hosts = machines();
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
        if (it.key() != m_machine.id)
            dirs.push_back({QDir(records).filePath(gameId + kMachineMark + it.key()), it.key()});
    }
    return dirs;
}

Failure Folder::writeRecord(const Version& v)
{
    const QString dir = ownRecordDir(sstates::gameIdOf(v.stateName));
    // Made once by this object, and again when it went meanwhile.
    if (!m_made.contains(dir) || !QFileInfo(dir).isDir()) {
        if (Failure f = makeFolder(dir); f.failed())
            return f;
        m_made.insert(dir);
    }
    const QString path = QDir(dir).filePath(recordName(v));
    if (QFileInfo::exists(path))
        return {};
    QByteArray text = "state=" + v.state + "\npicture=" + v.picture +
                      "\nsize=" + QByteArray::number(v.size) +
                      "\nsaved=" + QByteArray::number(v.saved.toMSecsSinceEpoch()) + '\n';
    if (v.conflictCopy)
        text += "copy=" + v.machine.toUtf8() + '\n';
    return writeNew(path, text);
}

std::optional<Version> Folder::readRecord(const QString& dir, const QString& fileName) const
{
    const QString name = fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
    if (!sstates::StateDir::isStateName(name))
        return std::nullopt;
    const QString path = QDir(dir).filePath(fileName);
    // Not through a link, and nothing larger than a record.
    const platform::FileStat file = platform::statFile(path);
    QByteArray text;
    if (!file.exists() || file.size > 4096 || !platform::readOrdinaryFile(path, 4096, text))
        return std::nullopt;
    std::optional<Version> v = parseRecord(name, text);
    if (!v || recordName(*v) != fileName)
        return std::nullopt;
    // A record is written once, when its bytes are first kept.
    v->kept = file.modified / 1000;
    return v;
}

std::vector<Version> Folder::readRecords(const QString& dir, const QString& stateName,
                                         bool remember) const
{
    std::vector<Version> found;
    if (!linkOnTheWay(dir).isEmpty())
        return found;
    // A record is never changed once written: one read before is known by
    // its name for as long as it is listed, and only new names are read.
    QHash<QString, Version> none;
    QHash<QString, Version>& known = remember ? m_readRecords[dir] : none;
    QHash<QString, Version> listed;
    listed.reserve(known.size());
    static_cast<void>(platform::forEachFileName(dir, [&](const char* bytes, size_t size) {
        const QString fileName = QString::fromUtf8(bytes, qsizetype(size));
        // Name records and what a sync engine leaves are passed by unread.
        if (fileName.size() < sstates::kGameIdLength + 4 ||
            !sstates::StateDir::isStateName(fileName.left(sstates::kGameIdLength + 4)))
            return;
        // Only a whole record is known from then on: one still being
        // written where it lies (copied in by hand) is read again.
        if (const auto there = known.constFind(fileName); there != known.cend())
            listed.insert(fileName, *there);
        else if (std::optional<Version> v = readRecord(dir, fileName))
            listed.insert(fileName, std::move(*v));
    }));
    for (const Version& v : std::as_const(listed)) {
        if (stateName.isEmpty() || v.stateName == stateName)
            found.push_back(v);
    }
    if (remember)
        known = std::move(listed);
    return found;
}

std::vector<Version> Folder::readRecords(const RecordDir& dir, const QString& stateName,
                                         const QHash<QString, QString>& hosts) const
{
    std::vector<Version> found = readRecords(dir.path, stateName);
    const bool own = dir.machineId.isEmpty() || dir.machineId == m_machine.id;
    // Another machine's, in the order its own clock gives, whatever that
    // clock says: only that machine drops them. This machine's own are
    // dated no later than any clock, so that a planted one never crowds out
    // the real ones.
    const qint64 latest = QDateTime::currentMSecsSinceEpoch() + kFutureSlackMs;
    for (Version& v : found) {
        v.machineId = dir.machineId;
        if (own) {
            if (v.kept > latest)
                v.kept = 0;
        } else if (!v.conflictCopy) {
            v.machine = hosts.value(dir.machineId);
        }
    }
    return found;
}

void Folder::dropRecord(const Version& v)
{
    // Only this machine's: another's are that machine's to drop.
    if (!isOwn(v))
        return;
    const QString game = sstates::gameIdOf(v.stateName);
    const QString dir =
        v.machineId.isEmpty() ? QDir(m_path).filePath(kRecords + u'/' + game) : ownRecordDir(game);
    QFile::remove(QDir(dir).filePath(recordName(v)));
    m_dropped = true;
}

void Folder::dropBeyondBound(const QString& stateName)
{
    // Each machine bounds its own versions alone.
    Launches noted;
    if (sstates::gameIdOf(stateName) != sstates::kLaunchId) {
        const std::vector<Version> kept = slotVersions(stateName, noted, true);
        for (size_t i = kKeptPerSlot; i < kept.size(); ++i)
            dropRecord(kept[i]);
        return;
    }
    const std::vector<Version> kept = versions(stateName, true);
    if (kept.size() <= size_t(kKeptPerSlot))
        return;
    // Beyond the launch ID's bound, a game's progress is left to the bound
    // of that game's slot; the rest goes.
    const std::vector<Launch>& own = launchesOf(Version(), noted);
    QHash<QString, std::vector<Version>> owners;
    for (size_t i = kKeptPerSlot; i < kept.size(); ++i) {
        const QString owner = progressOf(kept[i], own);
        if (!owner.isEmpty() && !owners.contains(owner))
            owners.insert(owner, slotVersions(owner, noted, true));
        const auto ownerKept = owners.constFind(owner);
        const bool progress =
            ownerKept != owners.cend() &&
            std::any_of(ownerKept->begin(), ownerKept->end(), [&](const Version& o) {
                return o.played && recordName(o) == recordName(kept[i]);
            });
        if (!progress)
            dropRecord(kept[i]);
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        for (size_t i = kKeptPerSlot; i < it->size(); ++i)
            dropRecord((*it)[i]);
    }
}

void Folder::readSeen()
{
    if (m_seenRead)
        return;
    m_seenRead = true;
    // This machine's, or the one file of a folder from before machines
    // were told apart.
    QFile f(seenPath(m_path, m_machine));
    if (!f.exists())
        f.setFileName(QDir(m_path).filePath(kSeenFile));
    // Far more than a line for each state there could be is no file of
    // ours, and is not read: it is written anew at the next take-in.
    if (f.size() > kSeenMaxBytes || !f.open(QIODevice::ReadOnly))
        return;
    // A damaged line is dropped: its state is only read once more.
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine(kSeenMaxLine).trimmed().split('\t');
        // Seven fields in folders written before the files' stamps.
        if (fields.size() != 7 && fields.size() != 9)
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
        bool known[2] = {true, true};
        if (fields.size() == 9) {
            s.stamp = fields[7].toLongLong(&known[0]);
            s.pictureStamp = fields[8].toLongLong(&known[1]);
        }
        if ((sstates::StateDir::isStateName(name) || sstates::conflictCopyOf(name)) &&
            std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && known[0] &&
            known[1] && isHash(s.state) && (s.picture.isEmpty() || isHash(s.picture)))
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
                (s.picture.isEmpty() ? QByteArray("-") : s.picture) + '\t' +
                QByteArray::number(s.stamp) + '\t' + QByteArray::number(s.pictureStamp) + '\n';
    }
    // Losing this file costs only a second reading of every state.
    if (!replaceFile(seenPath(m_path, m_machine), text).failed())
        m_seenChanged = false;
}

Failure Folder::noteLaunch(const QString& gameId, int slot, const QStringList& copies)
{
    if (Failure f = ensureFolder(); f.failed())
        return f;
    const QDir dir(QDir(m_path).filePath(kLaunches + u'/' + m_machine.id));
    if (Failure f = makeFolder(dir.path()); f.failed())
        return f;
    // No later than the launch's own copies: the file system's coarse clock
    // may date them a little before now, and a copy dated before its launch
    // would count as progress from the launch before.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& copy : copies) {
        const qint64 copied = platform::statFile(copy).modified / 1000;
        if (copied > now - kCopiedWithinMs)
            now = std::min(now, copied);
    }
    // "1798761600000-SLUS_012.34", and "-3" after it for a launch of slot 3.
    QString name = QString::number(now) + QLatin1Char('-') + gameId;
    if (slot >= 1 && slot <= sstates::kSlotCount)
        name += QLatin1Char('-') + QString::number(slot);
    if (Failure f = writeNew(dir.filePath(name), {}); f.failed())
        return f;
    const auto noted = launches();
    for (size_t i = 0; i + kLaunchesKept < noted.size(); ++i)
        QFile::remove(noted[i].fileName);
    return {};
}

std::vector<Folder::Launch> Folder::launches(const QString& machineId) const
{
    std::vector<Launch> noted;
    const QString top = QDir(m_path).filePath(kLaunches);
    if (!linkOnTheWay(top).isEmpty())
        return noted;
    // This machine's are its own folder's and those of a folder from before
    // machines were told apart.
    const QStringList dirs = machineId.isEmpty() || machineId == m_machine.id
                                 ? QStringList{top, QDir(top).filePath(m_machine.id)}
                                 : QStringList{QDir(top).filePath(machineId)};
    for (const QString& dir : dirs) {
        if (platform::isLink(dir))
            continue;
        QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            Launch l;
            l.fileName = it.filePath();
            const QString name = it.fileName();
            // By length: a game ID may hold a dash itself.
            const qsizetype dash = name.indexOf(QLatin1Char('-'));
            bool ok = dash > 0;
            l.at = name.left(dash).toLongLong(&ok);
            QString rest = name.mid(dash + 1);
            if (rest.size() == sstates::kGameIdLength + 2 &&
                rest.at(sstates::kGameIdLength) == QLatin1Char('-')) {
                l.slot = rest.back().digitValue();
                ok = ok && l.slot >= 1 && l.slot <= sstates::kSlotCount;
                rest.chop(2);
            }
            l.gameId = rest;
            if (ok && !l.gameId.isEmpty() && sstates::gameIdOf(l.gameId) == l.gameId)
                noted.push_back(std::move(l));
        }
    }
    std::sort(noted.begin(), noted.end(), [](const Launch& a, const Launch& b) {
        return std::tie(a.at, a.fileName) < std::tie(b.at, b.fileName);
    });
    return noted;
}

const std::vector<Folder::Launch>& Folder::launchesOf(const Version& v, Launches& noted) const
{
    const QString machine = isOwn(v) ? QString() : v.machineId;
    auto it = noted.find(machine);
    if (it == noted.end())
        it = noted.insert(machine, launches(machine));
    return *it;
}

} // namespace history
