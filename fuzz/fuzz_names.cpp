// Names from the state directory, one per line of the input: game IDs, the
// game list built from a sorted listing, and the paths built from names.

#include "check.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

const QString kProgramDir = QStringLiteral("/emu/program");

void checkGameId(const QString& name)
{
    const QString id = sstates::gameIdOf(name);
    FUZZ_CHECK(name.startsWith(id));
    // Eleven characters, or the whole name; never half a character.
    const qsizetype chars = name.toUcs4().size();
    FUZZ_CHECK(id.toUcs4().size() == std::min<qsizetype>(chars, sstates::kGameIdLength));
}

void checkStatePath(const QString& name)
{
    const QString dir = sstates::stateDirectory(kProgramDir);
    const QString path = sstates::statePath(dir, name);
    FUZZ_CHECK(path.startsWith(dir + QLatin1Char('/')));
    // One name directly in the state directory, whatever the name held.
    const QString last = path.mid(dir.size() + 1);
    FUZZ_CHECK(!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String(".."));
    FUZZ_CHECK(!last.contains(QLatin1Char('/')) && !last.contains(QChar(u'\0')));
    FUZZ_CHECK(QFileInfo(QDir::cleanPath(path)).path() == QDir::cleanPath(dir));
    // A name the directory can hold is used as it is.
    const bool ordinary = !name.isEmpty() && name != QLatin1String(".") &&
                          name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
                          !name.contains(QChar(u'\0'));
    if (ordinary)
        FUZZ_CHECK(last == name);
}

// Ascending by name with letter case ignored, exact order breaking ties: the
// order in which the listing hands names over.
QStringList sortedLikeTheListing(const QStringList& names)
{
    std::vector<std::pair<QString, QString>> keyed; // folded, name
    keyed.reserve(size_t(names.size()));
    for (const QString& n : names)
        keyed.emplace_back(n.toCaseFolded(), n);
    std::sort(keyed.begin(), keyed.end());
    QStringList sorted;
    for (const auto& k : keyed)
        sorted.append(k.second);
    return sorted;
}

void checkGameList(const QStringList& names)
{
    const QStringList sorted = sortedLikeTheListing(names);
    const QStringList games = sstates::distinctGameIds(sorted);
    QStringList ids; // each name's ID, in listing order
    for (const QString& n : sorted)
        ids.append(sstates::gameIdOf(n));
    const QSet<QString> idSet(ids.begin(), ids.end());

    // Every game with a file is listed, nothing else is, no entry is empty,
    // and no entry repeats the one before it.
    FUZZ_CHECK(QSet<QString>(games.begin(), games.end()) == idSet);
    for (qsizetype i = 0; i < games.size(); ++i) {
        FUZZ_CHECK(!games[i].isEmpty());
        FUZZ_CHECK(i == 0 || games[i] != games[i - 1]);
    }

    // When every game keeps one letter case, each is listed once, in the
    // order in which its first file comes.
    QSet<QString> folded;
    for (const QString& id : idSet)
        folded.insert(id.toCaseFolded());
    if (folded.size() == idSet.size()) {
        QStringList firstSeen;
        QSet<QString> seen;
        for (const QString& id : std::as_const(ids)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                firstSeen.append(id);
            }
        }
        FUZZ_CHECK(games == firstSeen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList names; // as a listing holds them: never empty
    for (const QString& line : lines) {
        checkGameId(line);
        checkStatePath(line);
        if (!line.isEmpty())
            names.append(line);
    }
    checkGameList(names);
    return 0;
}
