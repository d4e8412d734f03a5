#include "import/import.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace import {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Import", text);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool cancelled(const Control& control)
{
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

constexpr qint64 kChunk = 256 * 1024;

// One entry of a source as the scan sees it.
struct Entry {
    qint64 index = 0;
    EntryName name;
    bool file = false;           // an ordinary file, so name counts
    bool counted = true;         // folders are flattened, not skipped
    Skip kind = Skip::NotAState; // why it is no file, when it is none
    qint64 declaredSize = -1;
};

// A pack or a loose file, read front to back once.
class Source {
  public:
    virtual ~Source() = default;
    // 1: an entry; 0: the end; -1: the source cannot be read (error()).
    virtual int next(Entry& entry) = 0;
    // Up to max bytes of the current entry; 0 at its end, -1 on failure.
    virtual qint64 read(char* data, qint64 max) = 0;
    // How much of the source's own bytes have been read, for progress.
    [[nodiscard]] virtual qint64 consumed() const = 0;
    [[nodiscard]] QString error() const { return m_error; }

  protected:
    QString m_error;
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

class PackSource : public Source {
  public:
    explicit PackSource(const QString& path)
        : m_archive(archive_read_new())
    {
        archive* a = m_archive.get();
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        archive_read_support_format_tar(a);
        // Only decompressors built into the library: the rest would start an
        // outside program that a pack could choose.
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_lzma(a);
        archive_read_support_filter_lzip(a);
        archive_read_support_filter_zstd(a);
        archive_read_support_filter_lz4(a);
        archive_read_support_filter_compress(a);
#ifdef Q_OS_WIN
        const int opened =
            archive_read_open_filename_w(a, reinterpret_cast<const wchar_t*>(path.utf16()), kChunk);
#else
        const int opened =
            archive_read_open_filename(a, QFile::encodeName(path).constData(), kChunk);
#endif
        if (opened != ARCHIVE_OK)
            fail();
    }

    int next(Entry& entry) override
    {
        if (!m_error.isEmpty())
            return -1;
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(m_archive.get(), &e);
        if (r == ARCHIVE_EOF)
            return 0;
        if (r < ARCHIVE_WARN) {
            fail();
            return -1;
        }
        entry = Entry();
        entry.index = m_index++;
        const auto type = archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            // Folders are flattened: their files count, they do not.
            entry.counted = false;
            return 1;
        }
        if (archive_entry_size_is_set(e))
            entry.declaredSize = archive_entry_size(e);
        // Null when the library could not make UTF-8 of the pack's name.
        const char* utf8 = archive_entry_pathname_utf8(e);
        entry.name = classifyEntryName(utf8 && *utf8 ? QByteArray(utf8) : QByteArray());
        if (!entry.name.taken && entry.name.skip != Skip::NotAState) {
            // An unsafe or unreadable name is counted as such, whatever it is.
            return 1;
        }
        if (type == AE_IFLNK || archive_entry_hardlink(e)) {
            entry.kind = Skip::Link;
        } else if (type != AE_IFREG) {
            entry.kind = Skip::NotOrdinary;
        } else if (archive_entry_is_encrypted(e)) {
            entry.kind = Skip::Encrypted;
        } else {
            entry.file = true;
        }
        return 1;
    }

    qint64 read(char* data, qint64 max) override
    {
        const la_ssize_t n = archive_read_data(m_archive.get(), data, size_t(max));
        if (n < 0) {
            fail();
            return -1;
        }
        return n;
    }

    [[nodiscard]] qint64 consumed() const override
    {
        return archive_filter_bytes(m_archive.get(), -1);
    }

  private:
    void fail()
    {
        const char* why = archive_error_string(m_archive.get());
        m_error = why ? QString::fromLocal8Bit(why) : tr("The pack is damaged");
    }

    std::unique_ptr<archive, ArchiveFree> m_archive;
    qint64 m_index = 0;
};

// A state file dropped as it is: a pack of one.
class LooseSource : public Source {
  public:
    explicit LooseSource(const QString& path)
        : m_file(path)
    {
    }

    int next(Entry& entry) override
    {
        if (m_done)
            return 0;
        m_done = true;
        entry = Entry();
        entry.name = classifyFileName(QFileInfo(m_file.fileName()).fileName());
        // Checked on the open file, so nothing swapped in after the test is
        // read: a FIFO would block the read.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            m_error = m_file.errorString();
            return -1;
        }
        entry.declaredSize = m_file.size();
        entry.file = !m_file.isSequential();
        if (!entry.file)
            entry.kind = Skip::NotOrdinary;
        return 1;
    }

    qint64 read(char* data, qint64 max) override
    {
        const qint64 n = m_file.read(data, max);
        if (n < 0)
            m_error = m_file.errorString();
        m_consumed += std::max<qint64>(n, 0);
        return n;
    }

    [[nodiscard]] qint64 consumed() const override { return m_consumed; }

  private:
    QFile m_file;
    bool m_done = false;
    qint64 m_consumed = 0;
};

bool isLooseState(const QString& path)
{
    return classifyFileName(QFileInfo(path).fileName()).taken;
}

std::unique_ptr<Source> openSource(const QString& path)
{
    if (isLooseState(path))
        return std::make_unique<LooseSource>(path);
    return std::make_unique<PackSource>(path);
}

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

// A state and its picture are one slot.
QString slotKey(const Item& item)
{
    return item.gameId + QLatin1Char('.') + QString::number(item.slot);
}

QString targetPath(const QString& stateDir, const QString& fileName)
{
    // fileName has passed classifyEntryName: one component, no separator.
    return QDir(stateDir).filePath(fileName);
}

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

namespace {

// The slot a file of the import belongs to: its state's name.
QString slotOf(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".pic")) ? fileName.chopped(4) : fileName;
}

// The reason of a failure about path, without the path: the import names
// the file itself.
QString reasonOnly(const platform::Failure& f, const QString& path)
{
    const QString named = native(path) + QStringLiteral(": ");
    return f.reason.startsWith(named) ? f.reason.mid(named.size()) : f.reason;
}

// The files of one slot that come in, changed together once all are
// written beside their targets.
struct SlotWrite {
    std::unique_ptr<platform::Change> change;
    QStringList names;  // the slot's files that come in, as the plan has them
    QStringList staged; // those written beside their targets so far
    QString failed;     // the file that kept the slot as it was
    QString gameId;
};

} // namespace

Outcome writePlan(const Plan& plan, bool replaceDiffering, const FileOps& files,
                  const Control& control)
{
    Outcome outcome;
    outcome.skipped = plan.skipped;
    if (!plan.error.isEmpty()) {
        outcome.error = plan.error;
        return outcome;
    }
    if (plan.cancelled) {
        outcome.cancelled = true;
        return outcome;
    }

    const std::unique_ptr<platform::KeepSafe> keeper =
        files.keeper ? files.keeper(plan.stateDir) : nullptr;
    // What is wanted of each source, by its place in the source.
    std::vector<QHash<qint64, const Item*>> wanted(size_t(plan.sources.size()));
    std::map<QString, SlotWrite> bySlot;
    qint64 total = 0;
    QSet<QString> keptSlots;
    for (const Item& item : plan.items) {
        if (item.needsYes && !replaceDiffering) {
            keptSlots.insert(slotKey(item));
            outcome.declinedFiles += 1;
            continue;
        }
        wanted[size_t(item.source)].insert(item.entry, &item);
        SlotWrite& slot = bySlot[slotOf(item.fileName)];
        slot.names.append(item.fileName);
        slot.gameId = item.gameId;
        total += item.size;
    }
    outcome.skipped[size_t(Skip::Declined)] = int(keptSlots.size());
    qint64 done = 0;
    std::vector<char> buffer(kChunk);
    QSet<QString> games;

    // A slot whose file cannot come in stays as it was, all of it: the file
    // is named with its reason, and each other file of the slot with it.
    const auto keepSlot = [&](SlotWrite& slot, const QString& name, const QString& why) {
        slot.failed = name;
        slot.change.reset();
        if (!why.isEmpty())
            outcome.notWritten.append(name + QStringLiteral(": ") + why);
        for (const QString& other : std::as_const(slot.staged)) {
            if (other != name)
                outcome.notWritten.append(other + QStringLiteral(": ") +
                                          tr("goes only together with %1").arg(name));
        }
        slot.staged.clear();
    };
    // Once every file of the slot is beside its target, all take their
    // places, or none does.
    const auto commitSlot = [&](SlotWrite& slot) {
        const platform::Failure f = slot.change->commit();
        outcome.trashed.append(slot.change->trashed());
        if (!f.failed()) {
            for (const QString& name : std::as_const(slot.staged)) {
                outcome.written.append(name);
                games.insert(slot.gameId);
            }
            slot.staged.clear();
            slot.change.reset();
            return;
        }
        const QString target = slot.change->failedTarget();
        const QString name = QFileInfo(target).fileName();
        const QString why = reasonOnly(f, target);
        if (f.code != platform::failure::kTrashRefused)
            return keepSlot(slot, name, why);
        if (slot.names.contains(name))
            return keepSlot(slot, name,
                            tr("the earlier file could not be moved to the trash: %1").arg(why));
        // The earlier picture of a state that comes without one.
        const QString state = slotOf(name);
        slot.staged.removeAll(state);
        keepSlot(slot, state,
                 tr("its earlier picture %1 could not be moved to the trash: %2").arg(name, why));
    };

    for (int s = 0; s < plan.sources.size() && !outcome.cancelled; ++s) {
        const auto& want = wanted[size_t(s)];
        if (want.isEmpty())
            continue;
        const QString& path = plan.sources[s];
        const std::unique_ptr<Source> source = openSource(path);
        Entry entry;
        QSet<qint64> handled;
        while (handled.size() < want.size() && source->next(entry) == 1) {
            const Item* item = want.value(entry.index);
            if (!item)
                continue;
            handled.insert(entry.index);
            SlotWrite& slot = bySlot[slotOf(item->fileName)];
            if (!slot.failed.isEmpty()) {
                outcome.notWritten.append(item->fileName + QStringLiteral(": ") +
                                          tr("goes only together with %1").arg(slot.failed));
                continue;
            }
            const QString target = targetPath(plan.stateDir, item->fileName);
            const QFileInfo info(target);
            const bool thereNow = info.exists() || info.isSymLink();
            if (thereNow && !item->replaces) {
                // Another program's file now: the slot is its.
                outcome.skipped[size_t(Skip::AppearedMeanwhile)] += 1;
                keepSlot(slot, item->fileName, QString());
                continue;
            }
            if (!keeper) {
                keepSlot(slot, item->fileName, tr("there is no way to write it"));
                continue;
            }
            if (!slot.change)
                slot.change = std::make_unique<platform::Change>(*keeper);
            const platform::Failure written =
                slot.change->write(target, [&](QFileDevice& out) -> platform::Failure {
                    const auto fail = [](const QString& why) {
                        return platform::Failure{platform::failure::kPathFileAccess, why};
                    };
                    qint64 size = 0;
                    uLong crc = crc32(0L, Z_NULL, 0);
                    qint64 n;
                    while ((n = source->read(buffer.data(), kChunk)) > 0) {
                        if (cancelled(control)) {
                            outcome.cancelled = true;
                            return fail(tr("cancelled"));
                        }
                        size += n;
                        if (size > item->size)
                            break;
                        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
                        if (platform::Failure f = platform::writeAll(out, buffer.data(), n, target);
                            f.failed())
                            return f;
                        done += n;
                        if (control.progress)
                            control.progress(Phase::Writing, done, total);
                    }
                    if (n < 0)
                        return fail(source->error());
                    if (size != item->size || quint32(crc) != item->crc)
                        return fail(tr("the pack changed while it was imported"));
                    return {};
                });
            if (outcome.cancelled)
                break;
            if (written.failed()) {
                keepSlot(slot, item->fileName, reasonOnly(written, target));
                continue;
            }
            slot.staged.append(item->fileName);
            // A state that comes without a picture takes the earlier picture
            // with the earlier state, in the same change.
            if (!item->dropPicture.isEmpty())
                slot.change->remove(targetPath(plan.stateDir, item->dropPicture));
            if (slot.staged.size() == slot.names.size())
                commitSlot(slot);
        }
        if (!outcome.cancelled && handled.size() < want.size()) {
            // The pack ended or broke before every file came: say which.
            const QString why = source->error().isEmpty()
                                    ? tr("the pack changed while it was imported")
                                    : source->error();
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                if (handled.contains(it.key()))
                    continue;
                const QString& name = it.value()->fileName;
                SlotWrite& slot = bySlot[slotOf(name)];
                if (slot.failed.isEmpty())
                    keepSlot(slot, name, why);
                else
                    outcome.notWritten.append(name + QStringLiteral(": ") + why);
            }
        }
    }
    outcome.games = games.values();
    std::sort(outcome.games.begin(), outcome.games.end());
    return outcome;
}

namespace {

// "SLUS_007.67 slot 1", "SLUS_007.67 slots 1, 2 and 5"; a few games, the rest
// as a number.
QString slotList(const QMap<QString, QList<int>>& byGame)
{
    constexpr int kShownGames = 5;
    QStringList games;
    for (auto it = byGame.cbegin(); it != byGame.cend() && games.size() < kShownGames; ++it) {
        QStringList numbers;
        for (int slot : it.value())
            numbers.append(QString::number(slot));
        const QString last = numbers.takeLast();
        games.append(
            numbers.isEmpty()
                ? tr("%1 slot %2").arg(it.key(), last)
                : tr("%1 slots %2 and %3").arg(it.key(), numbers.join(QStringLiteral(", ")), last));
    }
    const qsizetype more = byGame.size() - games.size();
    if (more == 1)
        games.append(tr("and 1 more game"));
    else if (more > 1)
        games.append(tr("and %1 more games").arg(more));
    return games.join(QStringLiteral("; "));
}

} // namespace

QString replaceQuestion(const Plan& plan, const FileOps& files)
{
    // Each slot asked about once: by its state when that differs, else by
    // its picture. Items come by name, a state before its picture.
    QMap<QString, QList<int>> asked;
    QMap<QString, QList<int>> copies; // whose earlier file is held elsewhere too
    const std::unique_ptr<platform::KeepSafe> keeper =
        files.keeper ? files.keeper(plan.stateDir) : nullptr;
    QSet<QString> seen;
    int n = 0;
    int nCopies = 0;
    for (const Item& item : plan.items) {
        if (!item.needsYes || !item.replaces || seen.contains(slotKey(item)))
            continue;
        seen.insert(slotKey(item));
        ++n;
        asked[item.gameId].append(item.slot);
        if (keeper && !keeper->onlyCopy(targetPath(plan.stateDir, item.fileName))) {
            ++nCopies;
            copies[item.gameId].append(item.slot);
        }
    }
    for (auto* byGame : {&asked, &copies}) {
        for (QList<int>& numbers : *byGame)
            std::sort(numbers.begin(), numbers.end());
    }
    const bool one = n == 1;
    QStringList text;
    text << (one ? tr("1 state already exists and differs: %1.").arg(slotList(asked))
                 : tr("%1 states already exist and differ: %2.").arg(n).arg(slotList(asked)));
    text << (one ? tr("Replace it?") : tr("Replace them?"));
    if (nCopies == 0) {
        text << (one ? tr("The earlier one goes to the trash.")
                     : tr("The earlier ones go to the trash."));
    } else if (nCopies == n) {
        text << (one ? tr("The earlier one is replaced without the trash: its bytes are in "
                          "another file of the state directory too.")
                     : tr("The earlier ones are replaced without the trash: their bytes are in "
                          "other files of the state directory too."));
    } else {
        text << (nCopies == 1
                     ? tr("The earlier ones go to the trash, except that of %1, which is replaced "
                          "without the trash: its bytes are in another file of the state "
                          "directory too.")
                     : tr("The earlier ones go to the trash, except those of %1, which are "
                          "replaced without the trash: their bytes are in other files of the "
                          "state directory too."))
                    .arg(slotList(copies));
    }
    return text.join(QLatin1Char(' '));
}

namespace {

QString skipLabel(Skip why)
{
    switch (why) {
    case Skip::NotAState:
        return tr("not states");
    case Skip::PictureAlone:
        return tr("pictures without their state");
    case Skip::Empty:
        return tr("empty files");
    case Skip::UnsafeName:
        return tr("names that lead out of the state directory");
    case Skip::HiddenName:
        return tr("hidden names (beginning with a dot)");
    case Skip::StrangeCharacters:
        return tr("names with control or text direction characters");
    case Skip::NotUtf8:
        return tr("names that are not valid UTF-8");
    case Skip::Link:
        return tr("links");
    case Skip::NotOrdinary:
        return tr("devices and other special files");
    case Skip::Encrypted:
        return tr("encrypted");
    case Skip::Conflicting:
        return tr("differing files of one name in the pack");
    case Skip::Repeated:
        return tr("the same file twice in the pack");
    case Skip::AlreadyThere:
        return tr("already in the state directory");
    case Skip::Declined:
        return tr("differing states you kept");
    case Skip::AppearedMeanwhile:
        return tr("states that appeared during the import");
    }
    return {};
}

QString count(qsizetype n, const char* one, const char* many)
{
    return n == 1 ? tr(one) : tr(many).arg(n);
}

// At most a few names in a message; the rest as a number.
QString nameList(const QStringList& names)
{
    constexpr int kShown = 10;
    if (names.size() <= kShown)
        return names.join(QStringLiteral(", "));
    return tr("%1 and %2 more")
        .arg(names.mid(0, kShown).join(QStringLiteral(", ")))
        .arg(names.size() - kShown);
}

} // namespace

QString summaryText(const Outcome& outcome)
{
    if (!outcome.error.isEmpty())
        return outcome.error;
    QStringList lines;
    if (outcome.cancelled)
        lines << tr("The import was cancelled; the files written before are kept.");
    if (outcome.written.isEmpty())
        lines << tr("No files were imported.");
    else
        lines << tr("Imported %1 for %2: %3.")
                     .arg(count(outcome.written.size(), "1 file", "%1 files"),
                          count(outcome.games.size(), "1 game", "%1 games"),
                          nameList(outcome.games));
    // In files: a differing state kept with its picture is two.
    int skipped = outcome.declinedFiles - outcome.skipped[size_t(Skip::Declined)];
    for (int n : outcome.skipped)
        skipped += n;
    if (skipped > 0) {
        lines << tr("Skipped %1:").arg(count(skipped, "1 file", "%1 files"));
        for (int k = 0; k < kSkipKinds; ++k) {
            if (outcome.skipped[size_t(k)] > 0)
                lines << QStringLiteral("    %1: %2")
                             .arg(skipLabel(Skip(k)))
                             .arg(outcome.skipped[size_t(k)]);
        }
    }
    if (!outcome.notWritten.isEmpty())
        lines << tr("Not written, the files there are as they were: %1")
                     .arg(nameList(outcome.notWritten));
    if (!outcome.trashed.isEmpty())
        lines << tr("The earlier files are in the trash: %1").arg(nameList(outcome.trashed));
    return lines.join(QStringLiteral("\r\n"));
}

bool isPack(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    static const QStringList packs{
        QStringLiteral(".zip"),     QStringLiteral(".7z"),      QStringLiteral(".rar"),
        QStringLiteral(".tar"),     QStringLiteral(".tgz"),     QStringLiteral(".tar.gz"),
        QStringLiteral(".tbz2"),    QStringLiteral(".tar.bz2"), QStringLiteral(".txz"),
        QStringLiteral(".tar.xz"),  QStringLiteral(".tar.zst"), QStringLiteral(".tar.lz"),
        QStringLiteral(".tar.lz4"), QStringLiteral(".tar.z")};
    return std::any_of(packs.cbegin(), packs.cend(),
                       [&](const QString& ext) { return name.endsWith(ext); });
}

bool isImportable(const QString& path)
{
    return isPack(path) || isLooseState(path);
}

} // namespace import
