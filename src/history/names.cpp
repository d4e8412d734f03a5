// The names a player gives states. A name belongs to the state's bytes, not
// to its slot, so it is kept beside the game's records as a record of its
// own, "name.<ms>-<hash>", written once: the newest record naming a state's
// object wins, and an empty one removes the name. Earlier builds read only
// records named after a slot's state, and pass these by.

#include "history/common.h"

#include "platform/files.h"
#include "platform/listing.h"
#include "platform/text.h"
#include "sstates/names.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace history {

using platform::Failure;

namespace {

const QString kNamePrefix = QStringLiteral("name.");
// A name record holds a hash and at most 80 characters: anything larger is
// no record of ours.
constexpr qint64 kNameRecordMaxBytes = 1024;

struct Named {
    qint64 at = 0;
    QString fileName; // orders two records of the same millisecond
    QString name;
};

// "state=<hash>" and "name=<text>", nothing else.
std::optional<std::pair<QByteArray, QString>> parseName(const QByteArray& text)
{
    QByteArray state;
    std::optional<QString> name;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("state=") && isHash(line.mid(6)))
            state = line.mid(6);
        else if (line.startsWith("name="))
            name = QString::fromUtf8(line.mid(5));
        else
            return std::nullopt;
    }
    if (state.isEmpty() || !name)
        return std::nullopt;
    // Cleaned as read too: a copied folder may bring any text.
    return std::make_pair(state, cleanName(*name));
}

// The time in a record's name, "name.<ms>-<16 hex digits>", or -1 when it
// is none of a name record (a sync engine's copy of one among them).
qint64 namedAt(const QString& fileName)
{
    if (!fileName.startsWith(kNamePrefix))
        return -1;
    const qsizetype dash = fileName.indexOf(QLatin1Char('-'), kNamePrefix.size());
    if (dash < 0 || !isHexDigits(QStringView(fileName).mid(dash + 1), 16))
        return -1;
    bool ok = false;
    const qint64 at = fileName.mid(kNamePrefix.size(), dash - kNamePrefix.size()).toLongLong(&ok);
    return ok && at >= 0 ? at : -1;
}

bool newer(const Named& a, const Named& b)
{
    return std::tie(a.at, a.fileName) > std::tie(b.at, b.fileName);
}

} // namespace

QString cleanLine(const QString& typed, int maxLength)
{
    QString clean;
    clean.reserve(typed.size());
    for (const QChar c : typed) {
        // The separators end the line as a line feed does.
        if (!platform::isStrangeCharacter(c.unicode()) && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator)
            clean.append(c);
    }
    clean = clean.trimmed();
    if (clean.size() > maxLength) {
        clean.truncate(maxLength);
        // Never half a character outside the basic plane.
        if (clean.back().isHighSurrogate())
            clean.chop(1);
        clean = clean.trimmed();
    }
    return clean;
}

QString cleanName(const QString& typed)
{
    return cleanLine(typed, kNameMaxLength);
}

namespace {

// Every name record of dir, newest of each state's object.
QHash<QByteArray, Named> readNamed(const QString& dir)
{
    QHash<QByteArray, Named> found;
    // By the names alone first: a game's folder holds far more versions'
    // records than names.
    static_cast<void>(platform::forEachFileName(dir, [&](const char* bytes, size_t size) {
        if (size < size_t(kNamePrefix.size()) || std::memcmp(bytes, "name.", 5) != 0)
            return;
        const QString fileName = QString::fromUtf8(bytes, qsizetype(size));
        const qint64 at = namedAt(fileName);
        const QString path = QDir(dir).filePath(fileName);
        QByteArray text;
        // Not through a link, and nothing larger than a name record.
        if (at < 0 || !platform::statFile(path).exists() ||
            !platform::readOrdinaryFile(path, kNameRecordMaxBytes, text))
            return;
        const auto parsed = parseName(text);
        if (!parsed)
            return;
        Named n{at, fileName, parsed->second};
        const auto there = found.constFind(parsed->first);
        if (there == found.cend() || newer(n, *there))
            found.insert(parsed->first, std::move(n));
    }));
    return found;
}

} // namespace

namespace {

void merge(QHash<QByteArray, Named>& into, QHash<QByteArray, Named>&& from)
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        const auto there = into.constFind(it.key());
        if (there == into.cend() || newer(*it, *there))
            into.insert(it.key(), std::move(*it));
    }
}

QHash<QByteArray, QString> given(const QHash<QByteArray, Named>& named)
{
    QHash<QByteArray, QString> names;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (!it->name.isEmpty())
            names.insert(it.key(), it->name);
    }
    return names;
}

} // namespace

QHash<QByteArray, QString> Folder::readNames(const QString& gameId) const
{
    // A name given on any machine names the bytes on every one: the newest
    // record of each wins.
    QHash<QByteArray, Named> named;
    for (const RecordDir& dir : recordDirs(gameId)) {
        if (linkOnTheWay(dir.path).isEmpty())
            merge(named, readNamed(dir.path));
    }
    return given(named);
}

void Folder::putNames(std::vector<Version>& versions) const
{
    QHash<QString, QHash<QByteArray, QString>> byGame;
    for (Version& v : versions) {
        const QString game = sstates::gameIdOf(v.stateName);
        auto names = byGame.find(game);
        if (names == byGame.end())
            names = byGame.insert(game, readNames(game));
        v.name = names->value(v.state);
    }
}

QString Folder::nameOf(const QString& stateName)
{
    if (!sstates::StateDir::isStateName(stateName))
        return {};
    Failure ignored;
    const Kept now = keep(stateName, ignored);
    writeSeen();
    if (now != Kept::New && now != Kept::Unchanged)
        return {};
    return readNames(sstates::gameIdOf(stateName)).value(m_seen.value(stateName).state);
}

Failure Folder::setName(const QString& stateName, const QString& typed)
{
    if (!sstates::StateDir::isStateName(stateName))
        return failed(stateName, tr("No slot of the emulator's"));
    Failure failure;
    const Kept now = keepSettled(stateName, failure);
    writeSeen();
    switch (now) {
    case Kept::Failed:
        return failure;
    case Kept::Changing:
        return failed(m_stateDir.filePath(stateName),
                      tr("The emulator is writing this slot; try again in a moment"));
    case Kept::Gone:
        return failed(m_stateDir.filePath(stateName), tr("No state in this slot"));
    case Kept::TooBig:
        return failed(m_stateDir.filePath(stateName),
                      tr("The state is too big to be kept, and so to be named"));
    default:
        break;
    }
    const QByteArray state = m_seen.value(stateName).state;
    const QString name = cleanName(typed);
    const QString game = sstates::gameIdOf(stateName);
    const QString dir = ownRecordDir(game);
    if (Failure f = ensureFolder(); f.failed())
        return f;
    if (Failure f = makeFolder(dir); f.failed())
        return f;
    QHash<QByteArray, Named> named;
    for (const RecordDir& d : recordDirs(game))
        merge(named, readNamed(d.path));
    const auto there = named.constFind(state);
    if (there == named.cend() ? name.isEmpty() : there->name == name)
        return {};
    // Later than the record it replaces, whatever the clock says: a clock
    // set back must not bring an old name back.
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    if (there != named.cend())
        at = std::max(at, there->at + 1);
    const QByteArray text = "state=" + state + "\nname=" + name.toUtf8() + '\n';
    const QString path = QDir(dir).filePath(kNamePrefix + QString::number(at) + QLatin1Char('-') +
                                            QString::fromLatin1(fastName(text).left(16)));
    return writeNew(path, text);
}

void Folder::dropUnreferencedNames(const QSet<QByteArray>& referenced)
{
    // A state is kept, and so recorded, before it is named: a name whose
    // state no record names belongs to nothing that can come back. Only
    // this machine's names go; another's are that machine's to drop.
    QDirIterator games(QDir(m_path).filePath(kRecords), QDir::Dirs | QDir::NoDotAndDotDot);
    const QString mine = kMachineMark + m_machine.id;
    while (games.hasNext()) {
        games.next();
        const QString dirName = games.fileName();
        if (platform::isLink(games.filePath()) ||
            (dirName.contains(kMachineMark) && !dirName.endsWith(mine)))
            continue;
        QDirIterator it(games.filePath(), QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            if (namedAt(it.fileName()) < 0 || it.fileInfo().isSymLink() ||
                it.fileInfo().size() > kNameRecordMaxBytes)
                continue;
            QFile f(it.filePath());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const auto parsed = parseName(f.readAll());
            f.close();
            if (parsed && !referenced.contains(parsed->first))
                QFile::remove(it.filePath());
        }
    }
}

QStringList Folder::gameNames(const QString& gameId) const
{
    const QString first = sstates::stateFileName(gameId, 1);
    if (!sstates::StateDir::isStateName(first) || sstates::gameIdOf(first) != gameId)
        return {};
    return readNames(gameId).values();
}

QHash<QString, QStringList> Folder::allNames() const
{
    const QString records = QDir(m_path).filePath(kRecords);
    if (!linkOnTheWay(records).isEmpty())
        return {};
    // Every machine's folder of each game, "<game>" or "<game>@<machine>".
    QHash<QString, QHash<QByteArray, Named>> named;
    QDirIterator games(records, QDir::Dirs | QDir::NoDotAndDotDot);
    while (games.hasNext()) {
        games.next();
        if (platform::isLink(games.filePath()))
            continue;
        // The ID, and nothing or a machine's after it.
        const QString dirName = games.fileName();
        const QString game = sstates::gameIdOf(dirName);
        const QString rest = dirName.mid(game.size());
        if (!rest.isEmpty() && (rest.front() != kMachineMark || !isHexDigits(rest.mid(1), 16)))
            continue;
        merge(named[game], readNamed(games.filePath()));
    }
    QHash<QString, QStringList> names;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const QStringList found = given(*it).values();
        if (!found.isEmpty())
            names.insert(it.key(), found);
    }
    return names;
}

} // namespace history
