// The names a player gives states. A name belongs to the state's bytes, not
// to its slot, so it is kept beside the game's records as a record of its
// own, "name.<ms>-<hash>", written once: the newest record naming a state's
// object wins, and an empty one removes the name. Earlier builds read only
// records named after a slot's state, and pass these by.

#include "history/common.h"

#include "platform/files.h"
#include "platform/text.h"
#include "sstates/names.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

// The time in a record's name, or -1 when it is none of a name record.
qint64 namedAt(const QString& fileName)
{
    if (!fileName.startsWith(kNamePrefix))
        return -1;
    const qsizetype dash = fileName.indexOf(QLatin1Char('-'), kNamePrefix.size());
    if (dash < 0)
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

QString cleanName(const QString& typed)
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
    if (clean.size() > kNameMaxLength) {
        clean.truncate(kNameMaxLength);
        // Never half a character outside the basic plane.
        if (clean.back().isHighSurrogate())
            clean.chop(1);
        clean = clean.trimmed();
    }
    return clean;
}

namespace {

// Every name record of dir, newest of each state's object.
QHash<QByteArray, Named> readNamed(const QString& dir)
{
    QHash<QByteArray, Named> found;
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const qint64 at = namedAt(it.fileName());
        if (at < 0 || it.fileInfo().isSymLink() || it.fileInfo().size() > kNameRecordMaxBytes)
            continue;
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto parsed = parseName(f.readAll());
        if (!parsed)
            continue;
        Named n{at, it.fileName(), parsed->second};
        const auto there = found.constFind(parsed->first);
        if (there == found.cend() || newer(n, *there))
            found.insert(parsed->first, std::move(n));
    }
    return found;
}

} // namespace

QHash<QByteArray, QString> Folder::readNames(const QString& dir) const
{
    QHash<QByteArray, QString> names;
    if (!linkOnTheWay(dir).isEmpty())
        return names;
    const QHash<QByteArray, Named> named = readNamed(dir);
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (!it->name.isEmpty())
            names.insert(it.key(), it->name);
    }
    return names;
}

void Folder::putNames(std::vector<Version>& versions) const
{
    QHash<QString, QHash<QByteArray, QString>> byDir;
    for (Version& v : versions) {
        const QString dir = recordDir(v.stateName);
        auto names = byDir.find(dir);
        if (names == byDir.end())
            names = byDir.insert(dir, readNames(dir));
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
    return readNames(recordDir(stateName)).value(m_seen.value(stateName).state);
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
    const QString dir = recordDir(stateName);
    if (Failure f = makeFolder(dir); f.failed())
        return f;
    const QHash<QByteArray, Named> named = readNamed(dir);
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
    // state no record names belongs to nothing that can come back.
    QDirIterator games(QDir(m_path).filePath(kRecords), QDir::Dirs | QDir::NoDotAndDotDot);
    while (games.hasNext()) {
        games.next();
        if (platform::isLink(games.filePath()))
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
    return readNames(recordDir(first)).values();
}

QHash<QString, QStringList> Folder::allNames() const
{
    QHash<QString, QStringList> names;
    const QString records = QDir(m_path).filePath(kRecords);
    if (!linkOnTheWay(records).isEmpty())
        return names;
    QDirIterator games(records, QDir::Dirs | QDir::NoDotAndDotDot);
    while (games.hasNext()) {
        games.next();
        if (platform::isLink(games.filePath()))
            continue;
        const QStringList found = readNames(games.filePath()).values();
        if (!found.isEmpty())
            names.insert(games.fileName(), found);
    }
    return names;
}

} // namespace history
