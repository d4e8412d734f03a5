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
#include <cstring>
#include <memory>

namespace import {

namespace {

// A file's bytes, compared piece by piece with what the pack holds.
class Comparison {
  public:
    explicit Comparison(const QString& path, qint64 expectedSize)
        : m_file(path)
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
        while (m_same && size > 0) {
            const qint64 n = m_file.read(m_buffer, std::min<qint64>(size, sizeof m_buffer));
            if (n <= 0 || std::memcmp(m_buffer, data, size_t(n)) != 0) {
                m_same = false;
                return;
            }
            data += n;
            size -= n;
        }
    }
    // Nothing there / the same bytes / something else.
    [[nodiscard]] bool exists() const { return m_exists; }
    [[nodiscard]] bool same()
    {
        char extra;
        return m_same && m_file.read(&extra, 1) == 0;
    }

  private:
    QFile m_file;
    bool m_exists = false;
    bool m_same = false;
    char m_buffer[64 * 1024];
};

enum class There { Nothing, Same, Differs };

struct Scanned {
    Item item;
    There there = There::Nothing;
    bool picture = false;
    int slot = 0;
};

QString tooLarge(const QString& pack, const QString& entry)
{
    return tr("%1 holds %2, which is larger than 64 MB: nothing was imported.")
        .arg(native(pack), entry);
}

QString expandsTooFar(const QString& pack)
{
    return tr("%1 expands to more than 1 GB: nothing was imported.").arg(native(pack));
}

QString tooManySlotFiles(const QString& pack)
{
    return tr("%1 holds more than 10,000 states and pictures: nothing was imported.")
        .arg(native(pack));
}

QString unreadable(const QString& pack, const QString& why)
{
    return tr("%1 could not be read: %2. Nothing was imported.").arg(native(pack), why);
}

// Groups the files the scan would take by slot and decides each slot as a
// whole, so that a picture never ends up beside a state it does not show.
void decide(Plan& plan, std::vector<Scanned>& files)
{
    QMap<QString, std::pair<Scanned*, Scanned*>> bySlot; // state, picture
    for (Scanned& f : files) {
        auto& slot = bySlot[f.item.gameId + QLatin1Char('.') + QString::number(f.slot)];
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
            const QString pictureName = state->item.fileName + QStringLiteral(".pic");
            const QFileInfo pictureThere(targetPath(plan.stateDir, pictureName));
            if (!picture && (pictureThere.exists() || pictureThere.isSymLink()))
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

} // namespace

Plan scanPacks(const QStringList& sources, const QString& stateDir, const Control& control)
{
    Plan plan;
    plan.stateDir = stateDir;
    plan.sources = sources;
    auto skip = [&](Skip why) { plan.skipped[size_t(why)] += 1; };

    qint64 total = 0;
    for (const QString& path : sources)
        total += QFileInfo(path).size();
    qint64 doneBefore = 0;
    auto report = [&](const Source& source) {
        if (control.progress)
            control.progress(Phase::Reading, doneBefore + source.consumed(), total);
    };

    std::vector<Scanned> files;
    QHash<QString, size_t> byName; // first of each name in files
    QSet<QString> conflicting;
    std::vector<char> buffer(kChunk);

    for (int s = 0; s < sources.size(); ++s) {
        const QString& path = sources[s];
        if (!QFileInfo(path).isFile()) {
            // Opening a FIFO or a device would block or never end.
            plan.error = unreadable(path, tr("it is not an ordinary file"));
            return plan;
        }
        const std::unique_ptr<Source> source = openSource(path);
        qint64 expanded = 0;
        int slotFiles = 0;
        Entry entry;
        int r;
        while ((r = source->next(entry)) == 1) {
            if (cancelled(control)) {
                plan.cancelled = true;
                return plan;
            }
            if (entry.file && entry.name.taken && entry.declaredSize > kMaxEntryBytes) {
                plan.error = tooLarge(path, entry.name.fileName);
                return plan;
            }
            // Counted by name, whatever the entry is: empty or not, a flood
            // of them stops before anything is read.
            if (entry.name.taken && ++slotFiles > kMaxSlotFiles) {
                plan.error = tooManySlotFiles(path);
                return plan;
            }
            expanded += std::max<qint64>(entry.declaredSize, 0);
            if (expanded > kMaxPackBytes) {
                plan.error = expandsTooFar(path);
                return plan;
            }
            if (!entry.name.taken && entry.name.skip != Skip::NotAState) {
                skip(entry.name.skip);
                continue;
            }
            if (!entry.file) {
                if (entry.counted)
                    skip(entry.kind);
                continue;
            }
            if (!entry.name.taken) {
                skip(Skip::NotAState);
                continue;
            }
            const QString& name = entry.name.fileName;

            Comparison there(targetPath(stateDir, name), entry.declaredSize);
            qint64 size = 0;
            uLong crc = crc32(0L, Z_NULL, 0);
            qint64 n;
            while ((n = source->read(buffer.data(), kChunk)) > 0) {
                size += n;
                // The declared size may lie: what counts is what comes out.
                if (size > kMaxEntryBytes) {
                    plan.error = tooLarge(path, name);
                    return plan;
                }
                if (expanded - std::max<qint64>(entry.declaredSize, 0) + size > kMaxPackBytes) {
                    plan.error = expandsTooFar(path);
                    return plan;
                }
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
                there.feed(buffer.data(), n);
                if (cancelled(control)) {
                    plan.cancelled = true;
                    return plan;
                }
                report(*source);
            }
            if (n < 0) {
                plan.error = unreadable(path, source->error());
                return plan;
            }
            expanded += size - std::max<qint64>(entry.declaredSize, 0);
            // The emulator never writes an empty state or picture.
            if (size == 0) {
                skip(Skip::Empty);
                continue;
            }

            Scanned f;
            f.item.source = s;
            f.item.entry = entry.index;
            f.item.fileName = name;
            f.item.gameId = entry.name.gameId;
            f.item.slot = entry.name.slot;
            f.item.size = size;
            f.item.crc = quint32(crc);
            f.picture = entry.name.picture;
            f.slot = entry.name.slot;
            f.there = !there.exists() ? There::Nothing
                      : there.same()  ? There::Same
                                      : There::Differs;

            const auto first = byName.constFind(name);
            if (first == byName.cend()) {
                byName.insert(name, files.size());
                files.push_back(f);
            } else if (files[*first].item.size == size && files[*first].item.crc == f.item.crc) {
                skip(Skip::Repeated);
            } else {
                conflicting.insert(name);
                skip(Skip::Conflicting);
            }
        }
        if (r < 0) {
            plan.error = unreadable(path, source->error());
            return plan;
        }
        doneBefore += QFileInfo(path).size();
        report(*source);
    }

    // Which of two differing files of one name is the right one nobody can
    // tell: neither comes in.
    std::vector<Scanned> taken;
    for (const Scanned& f : files) {
        if (conflicting.contains(f.item.fileName))
            skip(Skip::Conflicting);
        else
            taken.push_back(f);
    }
    decide(plan, taken);
    std::sort(plan.items.begin(), plan.items.end(),
              [](const Item& a, const Item& b) { return a.fileName < b.fileName; });
    return plan;
}

} // namespace import
