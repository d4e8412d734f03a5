#include "import/common.h"
#include "import/import.h"
#include "import/source.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace import {

namespace {

// A file's bytes, compared piece by piece with what the pack holds.
class Comparison {
  public:
    explicit Comparison(const QString& path, qint64 expectedSize)
        : m_file(path)
        , m_bytes(m_file)
    {
        const QFileInfo info(path);
        m_exists = info.exists() || info.isSymLink();
        // Only an ordinary file of the right size can hold the same bytes.
        m_same = m_exists && info.isFile() && !info.isSymLink() &&
                 (expectedSize < 0 || info.size() == expectedSize) &&
                 m_file.open(QIODevice::ReadOnly);
    }
    void feed(const char* data, qint64 size)
    {
        if (m_same)
            m_bytes.feed(data, size);
    }
    // Nothing there / the same bytes / something else.
    [[nodiscard]] bool exists() const { return m_exists; }
    [[nodiscard]] bool same() { return m_same && m_bytes.same(); }

  private:
    QFile m_file;
    platform::ByteComparison m_bytes;
    bool m_exists = false;
    bool m_same = false;
};

enum class There { Nothing, Same, Differs };

struct Scanned {
    Item item;
    There there = There::Nothing;
    bool picture = false;
};

QString tooLarge(const QString& pack, const QString& entry)
{
    return QCoreApplication::translate(
               "Import", "%1 holds %2, which is larger than 64 MB: nothing was imported.")
        .arg(native(pack), entry);
}

QString expandsTooFar(const QString& pack)
{
    return QCoreApplication::translate("Import",
                                       "%1 expands to more than 1 GB: nothing was imported.")
        .arg(native(pack));
}

QString tooManySlotFiles(const QString& pack)
{
    return QCoreApplication::translate(
               "Import", "%1 holds more than 10,000 states and pictures: nothing was imported.")
        .arg(native(pack));
}

QString unreadable(const QString& pack, const QString& why)
{
    return QCoreApplication::translate("Import", "%1 could not be read: %2. Nothing was imported.")
        .arg(native(pack), why);
}

// Groups the files the scan would take by slot and decides each slot as a
// whole, so that a picture never ends up beside a state it does not show.
void decide(Plan& plan, std::vector<Scanned>& files)
{
    QMap<QString, std::pair<Scanned*, Scanned*>> bySlot; // state, picture
    for (Scanned& f : files) {
        auto& slot = bySlot[slotKey(f.item)];
        (f.picture ? slot.second : slot.first) = &f;
    }
    auto skip = [&](Skip why) { plan.skipped[size_t(why)] += 1; };
    auto take = [&](Scanned* f, bool needsYes) {
        f->item.replaces = f->there == There::Differs;
        f->item.needsYes = needsYes;
        plan.items.push_back(f->item);
    };
    for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it) {
        Scanned* state = it.value().first;
        Scanned* picture = it.value().second;
        if (!state) {
            skip(Skip::PictureAlone);
            continue;
        }
        const bool stateDiffers = state->there == There::Differs;
        if (state->there == There::Same) {
            skip(Skip::AlreadyThere);
        } else {
            // A state there that differs is asked about; a new one comes in.
            plan.differing += stateDiffers ? 1 : 0;
            const QString pictureName = sstates::StateDir::pictureName(state->item.fileName);
            if (!picture && platform::anythingAt(targetPath(plan.stateDir, pictureName)))
                state->item.dropPicture = pictureName;
            take(state, stateDiffers);
        }
        if (!picture)
            continue;
        if (picture->there == There::Same) {
            skip(Skip::AlreadyThere);
        } else if (state->there == There::Same && picture->there == There::Differs) {
            // The same state with another picture of it: asked about too.
            plan.differing += 1;
            take(picture, true);
        } else {
            // Goes with its state; a picture there beside no state is replaced.
            take(picture, stateDiffers);
        }
    }
}

// How far a pack has expanded: the entries before, each at what it gave,
// and the one under way, at its declared size until its bytes come. The
// limit of a whole pack is reckoned here alone.
class Expansion {
  public:
    // The next entry begins, declaring `size` (-1 when it declares none).
    [[nodiscard]] bool begin(qint64 size)
    {
        m_before += m_current;
        return count(size);
    }
    // The entry under way has given `size` bytes so far.
    [[nodiscard]] bool count(qint64 size)
    {
        m_current = std::max<qint64>(size, 0);
        return m_before + m_current <= kMaxPackBytes;
    }
    // The entry under way gave `size` bytes in all, which may be none.
    void end(qint64 size) { m_current = size; }

  private:
    qint64 m_before = 0;
    qint64 m_current = 0;
};

// Reads every source once, front to back, into the plan. Each step returns
// false when the import stops, with the plan saying why.
class Scan {
  public:
    Scan(const QStringList& sources, const QString& stateDir, const Control& control)
        : m_control(control)
        , m_buffer(kChunk)
    {
        m_plan.stateDir = stateDir;
        m_plan.sources = sources;
        for (const QString& path : sources)
            m_total += QFileInfo(path).size();
    }

    [[nodiscard]] Plan run()
    {
        for (int s = 0; s < m_plan.sources.size(); ++s) {
            if (!scanSource(s))
                return m_plan;
        }
        std::vector<Scanned> taken = takenFiles();
        decide(m_plan, taken);
        std::sort(m_plan.items.begin(), m_plan.items.end(),
                  [](const Item& a, const Item& b) { return a.fileName < b.fileName; });
        return m_plan;
    }

  private:
    bool scanSource(int s)
    {
        const QString& path = m_plan.sources[s];
        if (!QFileInfo(path).isFile()) {
            // Opening a FIFO or a device would block or never end.
            return stop(unreadable(
                path, QCoreApplication::translate("Import", "it is not an ordinary file")));
        }
        const std::unique_ptr<Source> source = openSource(path);
        Expansion expansion;
        int slotFiles = 0;
        Entry entry;
        while (source->next(entry)) {
            if (!checkEntry(path, entry, expansion, slotFiles) ||
                !scanEntry(s, *source, entry, expansion))
                return false;
        }
        if (source->failure().failed())
            return stop(unreadable(path, source->failure().reason));
        m_doneBefore += QFileInfo(path).size();
        report(*source);
        return true;
    }

    // What an entry's header shows, before any of its bytes is read.
    bool checkEntry(const QString& path, const Entry& entry, Expansion& expansion, int& slotFiles)
    {
        if (cancelled(m_control))
            return cancel();
        if (entry.file && entry.name.taken && entry.declaredSize > kMaxEntryBytes)
            return stop(tooLarge(path, entry.name.fileName));
        // Counted by name, whatever the entry is: empty or not, a flood of
        // them stops before anything is read.
        if (entry.name.taken && ++slotFiles > kMaxSlotFiles)
            return stop(tooManySlotFiles(path));
        if (!expansion.begin(entry.declaredSize))
            return stop(expandsTooFar(path));
        return true;
    }

    // Skips the entry with its reason, or reads it and keeps it.
    bool scanEntry(int s, Source& source, const Entry& entry, Expansion& expansion)
    {
        if (!entry.name.taken && entry.name.skip != Skip::NotAState) {
            skip(entry.name.skip);
            return true;
        }
        if (!entry.file) {
            if (entry.counted)
                skip(entry.kind);
            return true;
        }
        if (!entry.name.taken) {
            skip(Skip::NotAState);
            return true;
        }
        Scanned f;
        if (!readEntry(s, source, entry, expansion, f))
            return false;
        // The emulator never writes an empty state or picture.
        if (f.item.size == 0)
            skip(Skip::Empty);
        else
            keep(f);
        return true;
    }

    // The entry's bytes: their size and checksum, and whether the file
    // there holds the same.
    bool readEntry(int s, Source& source, const Entry& entry, Expansion& expansion, Scanned& f)
    {
        const QString& path = m_plan.sources[s];
        const QString& name = entry.name.fileName;
        Comparison there(targetPath(m_plan.stateDir, name), entry.declaredSize);
        qint64 size = 0;
        uLong crc = crc32(0L, Z_NULL, 0);
        qint64 n;
        while ((n = source.read(m_buffer.data(), kChunk)) > 0) {
            size += n;
            // The declared size may lie: what counts is what comes out.
            if (size > kMaxEntryBytes)
                return stop(tooLarge(path, name));
            if (!expansion.count(size))
                return stop(expandsTooFar(path));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(m_buffer.data()), uInt(n));
            there.feed(m_buffer.data(), n);
            if (cancelled(m_control))
                return cancel();
            report(source);
        }
        if (n < 0)
            return stop(unreadable(path, source.failure().reason));
        expansion.end(size);

        f.item.source = s;
        f.item.entry = entry.index;
        f.item.fileName = name;
        f.item.gameId = entry.name.gameId;
        f.item.slot = entry.name.slot;
        f.item.size = size;
        f.item.crc = quint32(crc);
        f.picture = entry.name.picture;
        f.there = !there.exists() ? There::Nothing : there.same() ? There::Same : There::Differs;
        return true;
    }

    // The first file of each name; another of the same name is the same
    // file twice, or a conflict.
    void keep(const Scanned& f)
    {
        const QString& name = f.item.fileName;
        const auto first = m_byName.constFind(name);
        if (first == m_byName.cend()) {
            m_byName.insert(name, m_files.size());
            m_files.push_back(f);
        } else if (m_files[*first].item.size == f.item.size &&
                   m_files[*first].item.crc == f.item.crc) {
            skip(Skip::Repeated);
        } else {
            m_conflicting.insert(name);
            skip(Skip::Conflicting);
        }
    }

    // Which of two differing files of one name is the right one nobody can
    // tell: neither comes in.
    [[nodiscard]] std::vector<Scanned> takenFiles()
    {
        std::vector<Scanned> taken;
        for (const Scanned& f : m_files) {
            if (m_conflicting.contains(f.item.fileName))
                skip(Skip::Conflicting);
            else
                taken.push_back(f);
        }
        return taken;
    }

    void skip(Skip why) { m_plan.skipped[size_t(why)] += 1; }

    void report(const Source& source) const
    {
        if (m_control.progress)
            m_control.progress(Phase::Reading, m_doneBefore + source.consumed(), m_total);
    }

    bool stop(const QString& error)
    {
        m_plan.error = error;
        return false;
    }

    bool cancel()
    {
        m_plan.cancelled = true;
        return false;
    }

    const Control& m_control;
    Plan m_plan;
    qint64 m_total = 0;      // the sources' sizes, for progress
    qint64 m_doneBefore = 0; // of the sources read through
    std::vector<Scanned> m_files;
    QHash<QString, size_t> m_byName; // first of each name in m_files
    QSet<QString> m_conflicting;
    std::vector<char> m_buffer;
};

} // namespace

Plan scanPacks(const QStringList& sources, const QString& stateDir, const Control& control)
{
    return Scan(sources, stateDir, control).run();
}

} // namespace import
