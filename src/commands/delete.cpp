#include "commands/delete.h"

#include "commands/prompt.h"
#include "history/history.h"
#include "platform/files.h"
#include "sstates/names.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace commands {

using platform::Failure;
using platform::kLineBreak;

void DeleteSlotState(Prompt& prompt, const QString& stateDir, const QString& gameId, int slot,
                     const std::function<void()>& refresh, history::SharedFolder* shared)
{
    // The files go as any command's change of the directory would: without
    // the trash where their bytes are kept as an earlier version or in
    // another file there, to the trash where they are not, so that the
    // player can get them back. Both are tried whatever happens to the
    // first; only the most recent failure counts for "not found", as the
    // steps come.
    const QStringList paths = {
        sstates::statePath(stateDir, sstates::stateFileName(gameId, slot)),
        sstates::statePath(stateDir, sstates::thumbnailFileName(gameId, slot))};
    std::optional<history::SharedFolder> own;
    history::SharedFolder& versions = shared ? *shared : own.emplace(stateDir);
    platform::TrashRule rule(stateDir);
    rule.setKeptElsewhere([&versions](const QString& path) { return versions.use()->holds(path); });
    std::vector<Failure> steps;
    QStringList refused;
    for (const QString& path : paths) {
        // Each file's only copy may be the other, which goes too.
        steps.push_back(platform::fileExists(path) ? rule.remove(path, paths)
                                                   : platform::notFound(path));
        if (steps.back().code == platform::failure::kTrashRefused)
            refused.append(steps.back().message());
    }
    // Where the trash cannot take them, the player decides once for both.
    if (!refused.isEmpty() &&
        prompt.question(
            (refused.size() == 1
                 ? QStringLiteral("The trash cannot take this file; delete it for good?")
                 : QStringLiteral("The trash cannot take these files; delete them for good?")) +
            kLineBreak + refused.join(kLineBreak))) {
        for (int i = 0; i < paths.size(); ++i) {
            if (steps[i].code == platform::failure::kTrashRefused)
                steps[i] = platform::deleteFile(paths[i]);
        }
    }
    Failure record;
    QStringList notRemoved;
    for (const Failure& step : steps) {
        record.record(step);
        // What the player chose to keep is no failure to report.
        if (step.failed() && step.code != platform::failure::kFileNotFound &&
            step.code != platform::failure::kTrashRefused)
            notRemoved.append(step.message());
    }
    refresh();
    if (record.code == platform::failure::kFileNotFound)
        prompt.messageBox(QStringLiteral("One of the file's not found"));
    // Otherwise the slot would show a state that is gone, or a picture of one,
    // with no word why.
    if (!notRemoved.isEmpty())
        prompt.messageBox(QStringLiteral("These files could not be removed:") + kLineBreak +
                          notRemoved.join(kLineBreak));
}

} // namespace commands
