#include "import/common.h"
#include "import/import.h"
#include "import/source.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>

namespace import {

namespace {

// The slot a file of the import belongs to: its state's name.
QString slotOf(const QString& fileName)
{
    return sstates::StateDir::stateOf(fileName);
}

// The reason of a failure about path, without the path: the import names
// the file itself. A failure about another file (one set aside) names it.
QString reasonOnly(const platform::Failure& f, const QString& path)
{
    return native(f.path) == native(path) ? f.reason : f.message();
}

// A file that did not come in, and why.
QString notWrittenLine(const QString& name, const QString& why)
{
    return QCoreApplication::translate("Import", "%1: %2").arg(name, why);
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

    const std::unique_ptr<platform::TrashRule> rule =
        files.trashRule ? files.trashRule(plan.stateDir) : nullptr;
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
            outcome.notWritten.append(notWrittenLine(name, why));
        for (const QString& other : std::as_const(slot.staged)) {
            if (other != name)
                outcome.notWritten.append(notWrittenLine(
                    other,
                    QCoreApplication::translate("Import", "goes only together with %1").arg(name)));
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
                            QCoreApplication::translate(
                                "Import", "the earlier file could not be moved to the trash: %1")
                                .arg(why));
        // The earlier picture of a state that comes without one.
        const QString state = slotOf(name);
        slot.staged.removeAll(state);
        keepSlot(slot, state,
                 QCoreApplication::translate(
                     "Import", "its earlier picture %1 could not be moved to the trash: %2")
                     .arg(name, why));
    };

    for (int s = 0; s < plan.sources.size() && !outcome.cancelled; ++s) {
        const auto& want = wanted[size_t(s)];
        if (want.isEmpty())
            continue;
        const QString& path = plan.sources[s];
        const std::unique_ptr<Source> source = openSource(path);
        Entry entry;
        QSet<qint64> handled;
        while (handled.size() < want.size() && source->next(entry)) {
            const Item* item = want.value(entry.index);
            if (!item)
                continue;
            handled.insert(entry.index);
            SlotWrite& slot = bySlot[slotOf(item->fileName)];
            if (!slot.failed.isEmpty()) {
                outcome.notWritten.append(notWrittenLine(
                    item->fileName,
                    QCoreApplication::translate("Import", "goes only together with %1")
                        .arg(slot.failed)));
                continue;
            }
            const QString target = targetPath(plan.stateDir, item->fileName);
            const bool thereNow = platform::anythingAt(target);
            if (thereNow && !item->replaces) {
                // Another program's file now: the slot is its.
                outcome.skipped[size_t(Skip::AppearedMeanwhile)] += 1;
                keepSlot(slot, item->fileName, QString());
                continue;
            }
            if (!rule) {
                keepSlot(slot, item->fileName,
                         QCoreApplication::translate("Import", "there is no way to write it"));
                continue;
            }
            if (!slot.change)
                slot.change = std::make_unique<platform::Change>(*rule);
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
                            return fail(QCoreApplication::translate("Import", "cancelled"));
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
                        return fail(source->failure().reason);
                    if (size != item->size || quint32(crc) != item->crc)
                        return fail(QCoreApplication::translate(
                            "Import", "the pack changed while it was imported"));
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
            const QString why = source->failure().failed()
                                    ? source->failure().reason
                                    : QCoreApplication::translate(
                                          "Import", "the pack changed while it was imported");
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                if (handled.contains(it.key()))
                    continue;
                const QString& name = it.value()->fileName;
                SlotWrite& slot = bySlot[slotOf(name)];
                if (slot.failed.isEmpty())
                    keepSlot(slot, name, why);
                else
                    outcome.notWritten.append(notWrittenLine(name, why));
            }
        }
    }
    outcome.games = games.values();
    std::sort(outcome.games.begin(), outcome.games.end());
    return outcome;
}
} // namespace import
