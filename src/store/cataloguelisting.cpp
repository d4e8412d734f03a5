#include "store/cataloguelisting.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "store/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace store {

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

// The names of listStateFiles(), each as text.
struct NameList {
    QStringList names;
    void addBytes(const char* name, size_t size)
    {
        if (isAscii(name, size)) {
            names.append(QString::fromLatin1(name, qsizetype(size)));
        } else if (const auto text = decodeFileName(QByteArray(name, qsizetype(size)))) {
            names.append(*text);
        }
    }
    void addText(const QString& name) { names.append(name); }
};

// The game list without sorting every name: the names are gathered by their
// game ID with letter case folded, and only those IDs are sorted. The names
// of one game lie next to each other in the listing's order (their folded
// IDs are a common prefix), so the games come out in the order of their
// folded IDs, each once. Only where two spellings of one ID meet
// ("SLUS_..." beside "slus_...") do their names interleave; those few names
// are then sorted as the listing sorts them. A name that is not plain ASCII,
// whose letters fold in ways a byte cannot tell, sends the whole directory
// the plain way.
class GameGroups {
  public:
    // Takes a block's names into their games: names one after another, each
    // ended by a zero byte, which no name holds.
    void add(std::string block)
    {
        forEachName(block, [this](const char* name, size_t size) { take(name, size); });
        m_blocks.push_back(std::move(block));
    }

    // The IDs of every name added, each once, in the listing's order.
    [[nodiscard]] QStringList distinctGameIds() const;

  private:
    struct Group {
        std::string exact;      // the ID as first met
        bool spellings = false; // met in another letter case too
    };

    void take(const char* name, size_t size)
    {
        if (!m_ascii || !isAscii(name, size)) {
            m_ascii = false;
            return;
        }
        const std::string exact(name, std::min<size_t>(size, kGameIdLength));
        Group& group = m_groups[folded(exact)];
        if (group.exact.empty())
            group.exact = exact;
        else if (group.exact != exact)
            group.spellings = true;
    }

    [[nodiscard]] static std::string folded(std::string id)
    {
        for (char& c : id) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return id;
    }

    template <typename F> static void forEachName(const std::string& block, F&& f)
    {
        for (size_t at = 0; at < block.size();) {
            const size_t size = std::strlen(block.data() + at);
            f(block.data() + at, size);
            at += size + 1;
        }
    }

    // Calls f(name, size) for each name added, in the order added.
    template <typename F> void forEachName(F&& f) const
    {
        for (const std::string& block : m_blocks)
            forEachName(block, f);
    }

    std::vector<std::string> m_blocks;
    std::unordered_map<std::string, Group> m_groups; // by folded ID
    bool m_ascii = true;
};

QStringList GameGroups::distinctGameIds() const
{
    if (!m_ascii) {
        NameList all;
        forEachName([&](const char* name, size_t size) { all.addBytes(name, size); });
        return store::distinctGameIds(sortedLikeTheListing(all.names));
    }

    std::vector<std::pair<const std::string*, const Group*>> order;
    order.reserve(m_groups.size());
    std::unordered_map<std::string, QStringList> met; // names of IDs spelt several ways
    for (const auto& [key, group] : m_groups) {
        order.emplace_back(&key, &group);
        if (group.spellings)
            met[key];
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    if (!met.empty()) {
        forEachName([&](const char* name, size_t size) {
            const auto names =
                met.find(folded(std::string(name, std::min<size_t>(size, kGameIdLength))));
            if (names != met.end())
                names->second.append(QString::fromLatin1(name, qsizetype(size)));
        });
    }

    QStringList ids;
    ids.reserve(qsizetype(order.size()));
    for (const auto& [key, group] : order) {
        if (group->spellings)
            ids.append(store::distinctGameIds(sortedLikeTheListing(met[*key])));
        else
            ids.append(QString::fromLatin1(group->exact.data(), qsizetype(group->exact.size())));
    }
    return ids;
}

// Groups the names on a thread of its own while the directory is read: the
// read is the kernel's work, and the grouping then costs next to nothing
// beside it. The names pass in blocks; a directory of fewer names than one
// block is grouped on the reading thread, without a thread.
class GroupingThread {
  public:
    explicit GroupingThread(GameGroups& groups)
        : m_groups(groups)
    {
        m_block.reserve(kBlockBytes);
    }
    GroupingThread(const GroupingThread&) = delete;
    GroupingThread& operator=(const GroupingThread&) = delete;
    ~GroupingThread() { finish(); }

    void addBytes(const char* name, size_t size)
    {
        if (!m_block.empty() && m_block.size() + size + 1 > kBlockBytes)
            handOver();
        m_block.append(name, size);
        m_block.push_back('\0');
    }

    void addText(const QString& name)
    {
        // The groups read names as UTF-8: the system's 8-bit encoding, the
        // code page on Windows, would turn letters outside it into '?'.
        const QByteArray bytes = name.toUtf8();
        addBytes(bytes.constData(), size_t(bytes.size()));
    }

    // Waits until every name has been grouped.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        if (!m_worker.joinable()) {
            group(std::move(m_block));
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(m_block));
            m_done = true;
        }
        m_wake.notify_one();
        m_worker.join();
    }

  private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    void handOver()
    {
        if (!m_worker.joinable() && !m_threadFailed) {
            try {
                m_worker = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                m_threadFailed = true; // no thread to be had: group here
            }
        }
        if (m_threadFailed) {
            group(std::move(m_block));
        } else {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.push_back(std::move(m_block));
            }
            m_wake.notify_one();
        }
        m_block = std::string();
        m_block.reserve(kBlockBytes);
    }

    void work()
    {
        for (;;) {
            std::string block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    return;
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            group(std::move(block));
        }
    }

    void group(std::string block) { m_groups.add(std::move(block)); }

    GameGroups& m_groups;
    std::string m_block;
    std::thread m_worker;
    bool m_threadFailed = false;
    bool m_finished = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_done = false;
};

#ifdef Q_OS_UNIX
// readdir gives each entry's type, so only links and file systems that do not
// report types cost a stat; a large state directory is read in one pass.
// The system's reason when the directory cannot be opened.
template <typename Table> QString readNames(const QString& dir, Table& table)
{
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        bool isFile = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFile = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile)
            table.addBytes(e->d_name, std::strlen(e->d_name));
    }
    ::closedir(d);
    return {};
}
#else
template <typename Table> QString readNames(const QString& dir, Table& table)
{
    const QDir d(dir);
    const QStringList names = d.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        if (!platform::isHiddenOrSystem(d.filePath(name)))
            table.addText(name);
    }
    return {};
}
#endif

// Reads the directory's names; false when it does not exist. A directory
// that cannot be read lists nothing, and `unreadable` says why.
template <typename Table>
bool readAll(const QString& dir, Table& table, QString* unreadable = nullptr)
{
    if (!QFileInfo(dir).isDir())
        return false;
    const QString reason = readNames(dir, table);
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
        listing.failure = platform::failure::kPathNotFound;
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
    {
        GroupingThread grouping(games);
        if (!readAll(dir, grouping, &catalogue.reason))
            catalogue.failure = platform::failure::kPathNotFound;
        else if (!catalogue.reason.isEmpty())
            catalogue.failure = platform::failure::kPathFileAccess;
        grouping.finish();
    }
    catalogue.gameIds = games.distinctGameIds();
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
    try {
        listing.catalogue = std::async(std::launch::async, readCatalogue, listing.stateDir);
    } catch (const std::system_error&) {
        // No thread to be had: read when the list is filled.
    }
    return listing;
}
} // namespace store
