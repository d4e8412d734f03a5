#include "commands/launch.h"

#include "commands/emulator.h"
#include "commands/prompt.h"
#include "history/history.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sstates/names.h"
#include "sstates/titles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace commands {

using platform::Failure;
using platform::kLineBreak;
namespace failure = platform::failure;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Launch", text);
}

// Starts the emulator in its directory by its full path, so the program's
// current directory, which the save dialog may move, never decides what runs.
Failure startEmulator(const QString& emulator)
{
    return platform::startProcess(emulator, {sstates::kEmulatorArgument},
                                  QFileInfo(emulator).absolutePath());
}

// The emulator, looked for before anything is copied: where there is none a
// launch changes nothing and says so at once, with every place it looked in,
// instead of preparing the states and failing only after its message.
QString findEmulatorOrSay(Prompt& prompt, const QStringList& emulatorDirs)
{
    const sstates::EmulatorSearch search = findEmulator(emulatorDirs);
    if (!search.path.isEmpty())
        return search.path;
    prompt.messageBox(tr("ePSXe could not be started. Nothing was copied.\r\n\r\n%1")
                          .arg(emulatorNotFound(search)));
    return {};
}

// Without this the user would be told the emulator starts and then see
// nothing happen. A missing emulator is named with the path looked for.
void reportNotStarted(Prompt& prompt, const Failure& start)
{
    prompt.messageBox(tr("ePSXe could not be started.\r\n\r\n%1").arg(start.message()));
}

// The launch ID's files are where the emulator saves the player's progress
// while it runs, so each one the launch replaces or removes is kept in the
// trash unless its bytes are somewhere else too. This says which.
QString withTrashed(const QString& text, const QStringList& trashed)
{
    if (trashed.isEmpty())
        return text;
    return tr("%1\r\n\r\nEarlier %2 states that were nowhere else are in the trash: %3")
        .arg(text, sstates::kLaunchId, trashed.join(QStringLiteral(", ")));
}

// The launch ID's files are kept as earlier versions before the launch
// replaces them: what the emulator saved there then exists somewhere else,
// and is replaced without the trash, even where there is none. Why they
// could not be kept, when they could not.
Failure keepLaunchVersions(history::SharedFolder& versions, platform::TrashRule& rule)
{
    QStringList names;
    for (int k = 1; k <= sstates::kSlotCount; ++k)
        names.append(sstates::stateFileName(sstates::kLaunchId, k));
    const history::TakeIn took = versions.use()->takeIn(names);
    rule.setKeptElsewhere([&versions](const QString& path) { return versions.use()->holds(path); });
    return took.failure;
}

// A launch-ID file that exists nowhere else and that the trash cannot take
// stays as it is, and the emulator, which would overwrite it, is not started.
// Where earlier versions could not be kept either, the player is told what
// would let the launch go ahead.
void reportTrashRefused(Prompt& prompt, const QString& name, const Failure& f,
                        const QStringList& trashed, const Failure& versions)
{
    QString text = tr("%1 exists nowhere else and the trash cannot take it, so it was kept as it "
                      "is and ePSXe was not started: %2")
                       .arg(name, f.message());
    if (versions.failed())
        text = tr("%1\r\n\r\nEarlier versions cannot be kept either: %2. Make room for the folder "
                  "%3 beside sstates, or delete %4's state for good with Delete State.")
                   .arg(text, versions.message(), history::kFolderName, sstates::kLaunchId);
    prompt.messageBox(withTrashed(text, trashed));
}

// The picture must be the state's own: where it cannot be copied, the launch
// ID's picture goes with the change and the launch ID has none.
Failure copyPicture(platform::Change& change, const QString& source, const QString& target)
{
    const Failure f = change.copy(source, target);
    if (f.failed())
        change.remove(target);
    return f;
}

// The titles a launch names the game's files with: none where none are given.
const sstates::Titles& titlesOr(const sstates::Titles* titles)
{
    static const sstates::Titles kNone;
    return titles ? *titles : kNone;
}

// The file of the change that failed.
QString failedName(const platform::Change& change)
{
    return QFileInfo(change.failedTarget()).fileName();
}

} // namespace

void LaunchSlot(Prompt& prompt, const Places& places, const QString& gameId, int slot,
                history::SharedFolder* shared, const sstates::Titles* titles)
{
    const QString emulator = findEmulatorOrSay(prompt, places.emulatorDirs);
    if (emulator.isEmpty())
        return;
    const QString& stateDir = places.stateDir;
    platform::TrashRule rule(stateDir);
    std::optional<history::SharedFolder> own;
    history::SharedFolder& versions = shared ? *shared : own.emplace(stateDir);
    const Failure kept = keepLaunchVersions(versions, rule);
    const sstates::Titles& known = titlesOr(titles);
    const QString state = sstates::stateFileName(gameId, slot);
    const QString picture = sstates::thumbnailFileName(gameId, slot);
    const QString launchState = sstates::stateFileName(sstates::kLaunchId, 1);
    const QString launchPicture = sstates::thumbnailFileName(sstates::kLaunchId, 1);
    const QString launchStatePath = sstates::statePath(stateDir, launchState);
    const QString launchPicturePath = sstates::statePath(stateDir, launchPicture);

    // The state and its picture change together: the launch ID never shows
    // one state's picture beside another state.
    platform::Change change(rule);
    // Without its state the emulator would load whatever the launch ID held
    // before, so a state that could not be copied stops the launch.
    const Failure copied = change.copy(sstates::statePath(stateDir, state), launchStatePath);
    if (copied.code == failure::kFileNotFound) {
        prompt.messageBox(tr("File operation failed... Do the files exist still?"));
        return;
    }
    if (copied.failed()) {
        prompt.messageBox(withTrashed(tr("%1 could not be copied, so ePSXe was not started: %2")
                                          .arg(known.named(gameId, state), copied.message()),
                                      rule.trashed()));
        return;
    }

    // A missing thumbnail is still reported after the launch, as a file not
    // found.
    Failure record;
    record.record(copyPicture(change, sstates::statePath(stateDir, picture), launchPicturePath));
    const Failure made = change.commit();
    if (made.code == failure::kTrashRefused)
        return reportTrashRefused(prompt, failedName(change), made, rule.trashed(), kept);
    if (made.failed()) {
        prompt.messageBox(withTrashed(
            tr("%1 could not be copied, so ePSXe was not started: %2")
                .arg(
                    known.named(gameId, change.failedTarget() == launchStatePath ? state : picture),
                    made.message()),
            rule.trashed()));
        return;
    }

    // What the emulator saves under the launch ID from now on is this
    // game's, and what it saves in the launch ID's first slot this slot's.
    static_cast<void>(versions.use()->noteLaunch(gameId, slot, {launchStatePath}));
    prompt.messageBox(
        withTrashed(tr("When ePSXe starts, press F3 to load state."), rule.trashed()));
    // A missing emulator is told as such, not as a missing file; any other
    // failure to start replaces a missing thumbnail as the last failure.
    const Failure start = startEmulator(emulator);
    if (start.failed())
        reportNotStarted(prompt, start);
    if (start.code != failure::kFileNotFound)
        record.record(start);
    if (record.code == failure::kFileNotFound)
        prompt.messageBox(tr("File operation failed... Do the files exist still?"));
}

void LaunchAllSlots(Prompt& prompt, const Places& places, const QString& gameId,
                    history::SharedFolder* shared, const sstates::Titles* titles)
{
    const QString emulator = findEmulatorOrSay(prompt, places.emulatorDirs);
    if (emulator.isEmpty())
        return;
    const QString& stateDir = places.stateDir;
    platform::TrashRule rule(stateDir);
    std::optional<history::SharedFolder> own;
    history::SharedFolder& versions = shared ? *shared : own.emplace(stateDir);
    const Failure kept = keepLaunchVersions(versions, rule);
    const sstates::Titles& known = titlesOr(titles);
    QStringList missing;
    // A copy that fails leaves that launch-ID state as an earlier launch left
    // it, with its own picture; the user is told so, and the other slots and
    // the launch go ahead.
    QStringList failed;
    const auto note = [&](const QString& what, const Failure& f) {
        if (f.failed())
            failed.append(tr("%1: %2").arg(what, f.message()));
    };
    QStringList copies; // the launch ID's states written
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        const QString state = sstates::stateFileName(gameId, k);
        const QString picture = sstates::thumbnailFileName(gameId, k);
        const QString launchState = sstates::stateFileName(sstates::kLaunchId, k);
        const QString launchPicture = sstates::thumbnailFileName(sstates::kLaunchId, k);
        const QString launchStatePath = sstates::statePath(stateDir, launchState);
        const QString launchPicturePath = sstates::statePath(stateDir, launchPicture);

        // Each slot's state and picture change together.
        platform::Change change(rule);
        if (!platform::fileExists(sstates::statePath(stateDir, state))) {
            // A vacant slot has nothing under the launch ID.
            missing.append(tr("State %1").arg(k));
            change.remove(launchStatePath);
            change.remove(launchPicturePath);
            const Failure removed = change.commit();
            if (removed.code == failure::kTrashRefused)
                return reportTrashRefused(prompt, failedName(change), removed, rule.trashed(),
                                          kept);
            note(tr("Could not remove %1").arg(failedName(change)), removed);
            continue;
        }
        const Failure copied = change.copy(sstates::statePath(stateDir, state), launchStatePath);
        note(tr("Could not copy %1 to %2").arg(known.named(gameId, state), launchState), copied);
        if (copied.failed())
            continue;

        // A state without a picture is common (a loose state dropped in):
        // the launch ID's slot then has none either, so that the emulator
        // shows no other game's picture, and there is nothing to say.
        const QString picturePath = sstates::statePath(stateDir, picture);
        const bool hasPicture = platform::anythingAt(picturePath);
        Failure pictured;
        if (hasPicture) {
            pictured = copyPicture(change, picturePath, launchPicturePath);
            note(tr("Could not copy %1 to %2").arg(known.named(gameId, picture), launchPicture),
                 pictured);
        } else {
            change.remove(launchPicturePath);
        }
        const Failure made = change.commit();
        if (made.code == failure::kTrashRefused)
            return reportTrashRefused(prompt, failedName(change), made, rule.trashed(), kept);
        if (!made.failed())
            copies.append(launchStatePath);
        if (change.failedTarget() == launchStatePath)
            note(tr("Could not copy %1 to %2").arg(known.named(gameId, state), launchState), made);
        else if (pictured.failed() || !hasPicture)
            note(tr("Could not remove %1").arg(launchPicture), made);
        else
            note(tr("Could not copy %1 to %2").arg(known.named(gameId, picture), launchPicture),
                 made);
    }

    QStringList parts;
    if (!missing.isEmpty())
        parts.append(tr("%1 files were missing, therefore those slots will be vacant.")
                         .arg(missing.join(QStringLiteral(", "))));
    if (!failed.isEmpty())
        parts.append(failed.join(kLineBreak));
    parts.append(tr("ePSXe will now load in BIOS, select state(s) with F2, and press F3 to load."));
    const QString text = parts.join(kLineBreak + kLineBreak);
    static_cast<void>(versions.use()->noteLaunch(gameId, 0, copies));
    prompt.messageBox(withTrashed(text, rule.trashed()));

    const Failure start = startEmulator(emulator);
    if (start.failed())
        reportNotStarted(prompt, start);
}

} // namespace commands
