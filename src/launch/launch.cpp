#include "launch/launch.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "store/names.h"

#include <QFileInfo>
#include <QStringList>

namespace launch {

using platform::Failure;
using platform::kLineBreak;
using platform::Platform;

namespace {

// Starts the emulator by its full path in the directory it was found in, so
// the program's current directory, which the save dialog may move, never
// decides what runs, and the emulator finds its own files beside it.
Failure startEmulator(const QStringList& emulatorDirs)
{
    const QString emulator = store::emulatorPath(emulatorDirs);
    return platform::startProcess(emulator, {store::kEmulatorArgument},
                                  QFileInfo(emulator).absolutePath());
}

// Without this the user would be told the emulator starts and then see
// nothing happen.
void reportNotStarted(Platform& platform, const Failure& start)
{
    platform.messageBox(QStringLiteral("ePSXe could not be started.") + kLineBreak + kLineBreak +
                        start.reason);
}

Failure copyToLaunchId(const QString& stateDir, const QString& sourceName,
                       const QString& targetName, QStringList* failedCopies = nullptr)
{
    const Failure f = platform::copyFile(store::statePath(stateDir, sourceName),
                                         store::statePath(stateDir, targetName));
    if (f.failed() && failedCopies)
        failedCopies->append(
            QStringLiteral("Could not copy %1 to %2: %3").arg(sourceName, targetName, f.reason));
    return f;
}

} // namespace

void LaunchSlot(Platform& platform, const QString& stateDir, const QStringList& emulatorDirs,
                const QString& gameId, int slot)
{
    // Every step runs; only the most recent failure is kept, and only "file
    // not found" is reported, after the launch.
    Failure record;
    record.record(copyToLaunchId(stateDir, store::stateFileName(gameId, slot),
                                 store::stateFileName(store::kLaunchId, 1)));
    record.record(copyToLaunchId(stateDir, store::thumbnailFileName(gameId, slot),
                                 store::thumbnailFileName(store::kLaunchId, 1)));
    platform.messageBox(QStringLiteral("When ePSXe starts, press F3 to load state."));
    const Failure start = startEmulator(emulatorDirs);
    record.record(start);
    if (start.failed() && start.code != platform::failure::kFileNotFound)
        reportNotStarted(platform, start);
    if (record.code == platform::failure::kFileNotFound)
        platform.messageBox(QStringLiteral("File operation failed... Do the files exist still?"));
}

void LaunchAllSlots(Platform& platform, const QString& stateDir, const QStringList& emulatorDirs,
                    const QString& gameId)
{
    QStringList missing;
    // A copy that fails leaves that launch-ID file as an earlier launch left
    // it; the user is told so, and the other slots and the launch go ahead.
    QStringList failedCopies;
    for (int k = 1; k <= store::kSlotCount; ++k) {
        if (!platform::fileExists(store::statePath(stateDir, store::stateFileName(gameId, k)))) {
            missing.append(QStringLiteral("State %1").arg(k));
            continue;
        }
        copyToLaunchId(stateDir, store::stateFileName(gameId, k),
                       store::stateFileName(store::kLaunchId, k), &failedCopies);
        copyToLaunchId(stateDir, store::thumbnailFileName(gameId, k),
                       store::thumbnailFileName(store::kLaunchId, k), &failedCopies);
    }

    QString text;
    if (!missing.isEmpty()) {
        text += missing.join(QStringLiteral(", ")) +
                QStringLiteral(" files were missing, therefore those slots will be vacant.") +
                kLineBreak + kLineBreak;
    }
    if (!failedCopies.isEmpty())
        text += failedCopies.join(kLineBreak) + kLineBreak + kLineBreak;
    text += QStringLiteral("ePSXe will now load in BIOS, select state(s) with F2, and press F3 to "
                           "load.");
    platform.messageBox(text);

    const Failure start = startEmulator(emulatorDirs);
    if (start.failed())
        reportNotStarted(platform, start);
}

} // namespace launch
