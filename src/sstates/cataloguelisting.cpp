#include "sstates/cataloguelisting.h"

#include "sstates/conflicts.h"
#include "sstates/names.h"
#include "sstates/statedir.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sstates {

namespace {

[[nodiscard]] bool isAscii(const char* name, size_t size)
{
    return std::all_of(name, name + size, [](char c) { return uchar(c) < 0x80; });
}

// Ascending by name with letter case ignored, exact order breaking ties.
[[nodiscard]] QStringList sortedLikeTheListing(const QStringList& names)
{
    std::vector<std::pair<QString, QString>> keyed; // folded, name
    keyed.reserve(size_t(names.size()));
    for (const QString& name : names)
        keyed.emplace_back(name.toCaseFolded(), name);
    std::sort(keyed.begin(), keyed.end());
    QStringList sorted;
    sorted.reserve(names.size());
    for (auto& k : keyed)
        sorted.append(std::move(k.second));
    return sorted;
}

// Whether a listed name is a sync engine's conflict copy of a slot's file.
// A name that is no text the program takes back is none: the listing deals
// with it as with any other.
[[nodiscard]] bool isConflictCopy(const char* name, size_t size)
{
    if (!mayHoldConflictCopy(std::string_view(name, size)))
        return false;
    const std::optional<QString> text = decodeFileName(QByteArray(name, qsizetype(size)));
    return text && conflictCopyOf(*text);
}

// The names of listStateFiles(), each as text.
struct NameList {
    QStringList names;
    void addBytes(const char* name, size_t size)
    {
        if (isConflictCopy(name, size))
            return;
        if (isAscii(name, size)) {
            names.append(QString::fromLatin1(name, qsizetype(size)));
        } else if (const auto text = decodeFileName(QByteArray(name, qsizetype(size)))) {
            names.append(*text);
        }
    }
};

// Calls f(name, size) for each name of a block: names one after another,
// each ended by a zero byte (no name holds one).
template <typename F> void forEachName(const std::string& block, F&& f)
{
    for (size_t at = 0; at < block.size();) {
        const size_t size = std::strlen(block.data() + at);
        f(block.data() + at, size);
        at += size + 1;
    }
}

// A directory's names in the blocks they were read in.
class NameBlocks {
  public:
    void add(std::string block) { m_blocks.push_back(std::move(block)); }
    template <typename F> void forEach(F&& f) const
    {
        for (const std::string& block : m_blocks)
            forEachName(block, f);
    }

  private:
    std::vector<std::string> m_blocks;
};

// The game list without sorting every file: the names are gathered into the
// distinct IDs, and only those are sorted. The names of one game lie next to
// each other in the listing's order (their first eleven characters, letter
// case folded, are a common prefix), so the games come out in the order of
// their case-folded IDs, each once. Only where two spellings of one ID meet
// ("SLUS_..." beside "slus_...") do their names interleave; those few names
// are then sorted as the listing sorts them. A name that is not plain ASCII
// sends the whole directory the plain way.
// The games are held in a table of their own rather than a std::unordered_map
// of their folded IDs: between two of the kernel's directory reads the caches
// are emptied by its work, and the table's 16-byte buckets of 10,000 games
// stay within a core's own cache where the map's nodes do not; with the map
// the start-up at 100,000 files missed its goal.
class GameGroups {
  public:
    // Takes a block's names into their games.
    void add(const std::string& block)
    {
        forEachName(block, [this](const char* name, size_t size) {
            if (m_plain && !isAscii(name, size))
                m_plain = false;
            if (m_plain)
                findOrAdd(idKey(name, size));
        });
        // The games new in this block join those in order, so that little is
        // left to sort once the directory has been read.
        const auto less = [](const Place& a, const Place& b) { return a.folded < b.folded; };
        const auto sorted = m_order.begin() + qsizetype(m_sorted);
        std::sort(sorted, m_order.end(), less);
        std::inplace_merge(m_order.begin(), sorted, m_order.end(), less);
        m_sorted = m_order.size();
    }

    // The IDs of every name taken, each once, in the listing's order; `names`
    // are those names. Once only: the IDs' texts move into the list.
    [[nodiscard]] QStringList distinctGameIds(const NameBlocks& names)
    {
        if (!m_plain) {
            NameList all;
            names.forEach([&](const char* name, size_t size) { all.addBytes(name, size); });
            return sstates::distinctGameIds(sortedLikeTheListing(all.names));
        }

        const std::vector<Place>& order = m_order;
        // Runs of groups that are one ID in several spellings.
        std::vector<quint32> run(m_ids.size(), kEmpty);
        std::vector<QStringList> met;
        for (size_t i = 0; i < order.size();) {
            size_t end = i + 1;
            while (end < order.size() && order[end].folded == order[i].folded)
                ++end;
            if (end > i + 1) {
                for (size_t k = i; k < end; ++k)
                    run[order[k].group] = quint32(met.size());
                met.emplace_back();
            }
            i = end;
        }
        if (!met.empty()) {
            names.forEach([&](const char* name, size_t size) {
                const quint32 r = run[find(idKey(name, size))];
                if (r != kEmpty)
                    met[r].append(QString::fromLatin1(name, qsizetype(size)));
            });
        }

        QStringList ids;
        ids.reserve(qsizetype(order.size()));
        for (size_t i = 0; i < order.size(); ++i) {
            const quint32 r = run[order[i].group];
            if (r == kEmpty) {
                ids.append(std::move(m_ids[order[i].group]));
                continue;
            }
            ids.append(sstates::distinctGameIds(sortedLikeTheListing(met[r])));
            while (i + 1 < order.size() && run[order[i + 1].group] == r)
                ++i;
        }
        return ids;
    }

  private:
    // Up to 16 bytes as two big-endian words: compared as numbers they
    // compare as the bytes do, and the zero padding puts a shorter name
    // before every longer one it begins.
    struct Key {
        quint64 hi = 0;
        quint64 lo = 0;
        [[nodiscard]] bool operator==(const Key& o) const { return hi == o.hi && lo == o.lo; }
        [[nodiscard]] bool operator<(const Key& o) const
        {
            return hi != o.hi ? hi < o.hi : lo < o.lo;
        }
    };
    // A game in the listing's order: by its ID with letter case folded.
    struct Place {
        Key folded;
        quint32 group;
    };
    // A bucket of the table: an ID's key, whole (an ID of eleven bytes leaves
    // the low half of `lo` zero), and its group. A name's first byte is never
    // zero, so a zero `hi` marks a free bucket. Sixteen bytes, so that the
    // table of 10,000 games stays within a core's own cache.
    struct Bucket {
        quint64 hi = 0;
        quint32 lo = 0;
        quint32 group = 0;
    };
    static_assert(kGameIdLength <= 12, "an ID's key fits a bucket");

    [[nodiscard]] static Key idKey(const char* name, size_t size)
    {
        uchar id[16] = {};
        std::memcpy(id, name, std::min<size_t>(size, kGameIdLength));
        return {qFromBigEndian<quint64>(id), qFromBigEndian<quint64>(id + 8)};
    }

    [[nodiscard]] static QString idText(const Key& k)
    {
        uchar id[16];
        qToBigEndian(k.hi, id);
        qToBigEndian(k.lo, id + 8);
        const auto* text = reinterpret_cast<const char*>(id);
        return QString::fromLatin1(text, qsizetype(qstrnlen(text, kGameIdLength)));
    }

    // Once for each game, not for each name.
    [[nodiscard]] static Key foldKey(const Key& k)
    {
        uchar id[16];
        qToBigEndian(k.hi, id);
        qToBigEndian(k.lo, id + 8);
        for (uchar& c : id) {
            if (c >= 'A' && c <= 'Z')
                c = uchar(c - 'A' + 'a');
        }
        return {qFromBigEndian<quint64>(id), qFromBigEndian<quint64>(id + 8)};
    }

    quint32 findOrAdd(const Key& key)
    {
        if ((m_ids.size() + 1) * 4 > m_buckets.size() * 3)
            grow();
        const size_t mask = m_buckets.size() - 1;
        const auto lo = quint32(key.lo >> 32);
        for (size_t i = hash(key.hi, lo) & mask;; i = (i + 1) & mask) {
            Bucket& bucket = m_buckets[i];
            if (bucket.hi == 0) {
                bucket = {key.hi, lo, quint32(m_ids.size())};
                m_order.push_back({foldKey(key), bucket.group});
                // Made here, while the directory is still being read.
                m_ids.push_back(idText(key));
                return bucket.group;
            }
            if (bucket.hi == key.hi && bucket.lo == lo)
                return bucket.group;
        }
    }

    // The group of an ID taken.
    [[nodiscard]] quint32 find(const Key& key) const
    {
        const size_t mask = m_buckets.size() - 1;
        const auto lo = quint32(key.lo >> 32);
        size_t i = hash(key.hi, lo) & mask;
        while (m_buckets[i].hi != key.hi || m_buckets[i].lo != lo)
            i = (i + 1) & mask;
        return m_buckets[i].group;
    }

    void grow()
    {
        const std::vector<Bucket> old = std::move(m_buckets);
        m_buckets.assign(std::max<size_t>(1024, old.size() * 2), Bucket{});
        const size_t mask = m_buckets.size() - 1;
        for (const Bucket& s : old) {
            if (s.hi == 0)
                continue;
            size_t i = hash(s.hi, s.lo) & mask;
            while (m_buckets[i].hi != 0)
                i = (i + 1) & mask;
            m_buckets[i] = s;
        }
    }

    [[nodiscard]] static size_t hash(quint64 hi, quint32 lo)
    {
        // IDs differ mostly in a few digits, so every bit is mixed into the
        // low ones that pick the bucket.
        quint64 z = hi ^ (quint64(lo) * 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return size_t(z ^ (z >> 31));
    }

    static constexpr quint32 kEmpty = ~quint32(0);
    std::vector<QString> m_ids; // each ID, in the order first met
    std::vector<Place> m_order; // sorted up to m_sorted
    size_t m_sorted = 0;
    std::vector<Bucket> m_buckets;
    bool m_plain = true;
};

// Takes the conflict copies out of a block of names. One search of the
// whole block tells that it holds none, as nearly every block does.
void leaveOutConflictCopies(std::string& block)
{
    if (!mayHoldConflictCopy(block))
        return;
    std::string kept;
    kept.reserve(block.size());
    forEachName(block, [&kept](const char* name, size_t size) {
        if (!isConflictCopy(name, size)) {
            kept.append(name, size);
            kept.push_back('\0');
        }
    });
    block = std::move(kept);
}

// Groups the names beside the reading: the read is the kernel's work, and
// the grouping then costs next to nothing beside it (on the reading thread
// it made the start-up at 100,000 files miss its goal). The names pass in
// blocks to the one thread of a pool of their own, which groups them in
// turn, in order; a directory of fewer names than one block is grouped on
// the reading thread.
class Grouping {
  public:
    Grouping(GameGroups& groups, NameBlocks& names)
        : m_groups(groups)
        , m_names(names)
    {
        m_pool.setMaxThreadCount(1);
        m_block.reserve(kBlockBytes);
    }
    Grouping(const Grouping&) = delete;
    Grouping& operator=(const Grouping&) = delete;

    void addBytes(const char* name, size_t size)
    {
        if (!m_block.empty() && m_block.size() + size + 1 > kBlockBytes)
            handOver();
        m_block.append(name, size);
        m_block.push_back('\0');
    }

    // Waits until every name has been grouped.
    void finish()
    {
        if (!m_handedOver) {
            group(std::move(m_block));
            return;
        }
        handOver();
        // Through the pool: a wait on a block's future could run that block
        // here, beside the one before it.
        m_pool.waitForDone();
    }

  private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    void handOver()
    {
        m_handedOver = true;
        static_cast<void>(QtConcurrent::run(
            &m_pool, [this, block = std::move(m_block)]() mutable { group(std::move(block)); }));
        m_block = std::string();
        m_block.reserve(kBlockBytes);
    }

    void group(std::string block)
    {
        leaveOutConflictCopies(block);
        m_groups.add(block);
        m_names.add(std::move(block));
    }

    GameGroups& m_groups;
    NameBlocks& m_names;
    std::string m_block;
    bool m_handedOver = false;
    QThreadPool m_pool;
};

// Reads the directory's names; false when it does not exist. A directory
// that cannot be read lists nothing, and `unreadable` says why.
template <typename Table>
bool readAll(const QString& dir, Table& table, QString* unreadable = nullptr)
{
    if (!QFileInfo(dir).isDir())
        return false;
    const QString reason = StateDir(dir).forEachListedName(
        [&table](const char* name, size_t size) { table.addBytes(name, size); });
    if (unreadable)
        *unreadable = reason;
    return true;
}

} // namespace

Listing listStateFiles(const QString& dir)
{
    Listing listing;
    NameList table;
    if (!readAll(dir, table))
        listing.failure = platform::notFound(dir, platform::failure::kPathNotFound);
    listing.names = sortedLikeTheListing(table.names);
    return listing;
}

QStringList distinctGameIds(const QStringList& sortedNames)
{
    QStringList ids;
    QString lastAdded;
    for (const QString& name : sortedNames) {
        QString id = gameIdOf(name);
        if (id != lastAdded) {
            ids.append(id);
            lastAdded = std::move(id);
        }
    }
    return ids;
}

Catalogue readCatalogue(const QString& dir)
{
    Catalogue catalogue;
    GameGroups games;
    NameBlocks names;
    {
        Grouping grouping(games, names);
        QString reason;
        if (!readAll(dir, grouping, &reason))
            catalogue.failure = platform::notFound(dir, platform::failure::kPathNotFound);
        else if (!reason.isEmpty())
            catalogue.failure =
                platform::failureAt(dir, platform::failure::kPathFileAccess, reason);
        grouping.finish();
    }
    catalogue.gameIds = games.distinctGameIds(names);
    return catalogue;
}

StartupListing beginListing(const QString& programDir, const QString& homeDir)
{
    StartupListing listing;
    listing.programDir = programDir;
    listing.emulatorDirs = emulatorDirectories(programDir, homeDir);
    listing.stateDir = findStateDirectory(listing.emulatorDirs);
    // Where none exists, the listing of the first place looked in reports
    // the missing directory.
    if (listing.stateDir.isEmpty())
        listing.stateDir = stateDirectory(programDir);
    // Where no thread is free by then, the reading is done by whoever asks
    // for its result.
    listing.catalogue = QtConcurrent::run(readCatalogue, listing.stateDir);
    return listing;
}
} // namespace sstates
