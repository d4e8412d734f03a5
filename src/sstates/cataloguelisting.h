#pragma once
// The listing: which games have files in the state directory, read once
// at start-up and again after every change the watch sees.

#include "platform/failure.h"

#include <QFuture>
#include <QString>
#include <QStringList>

namespace sstates {

struct Listing {
    platform::Failure failure; // 76 when the directory does not exist
    QStringList names;         // ordinary files only, by name ignoring letter case
};

// The names of the directory's files: no hidden files, no subdirectories,
// no sync engine's conflict copy of a slot's file (conflicts.h), which is
// neither a game's file nor a slot's, ascending by name with letter case
// ignored (exact order breaks ties).
[[nodiscard]] Listing listStateFiles(const QString& dir);

// Each name's game ID, keeping one of each run of equal IDs (compared
// exactly): in a sorted listing that is every game once, in listing order.
[[nodiscard]] QStringList distinctGameIds(const QStringList& sortedNames);

struct Catalogue {
    // As Listing's, or 75 when the directory exists but cannot be read,
    // with the system's reason.
    platform::Failure failure;
    QStringList gameIds;
};

// The game list at start-up: distinctGameIds(listStateFiles(dir).names),
// without making a text of every file name on the way, which counts when
// the directory holds tens of thousands of files.
[[nodiscard]] Catalogue readCatalogue(const QString& dir);

// Where the program found the emulator's files, and the state directory's
// listing under way off the caller's thread. Begun first thing at start-up,
// so that a large directory is read while the toolkit starts.
struct StartupListing {
    QString programDir;
    QStringList emulatorDirs; // emulatorDirectories()
    QString stateDir;         // the one found; sstates in the program directory when none was
    QFuture<Catalogue> catalogue;
};
[[nodiscard]] StartupListing beginListing(const QString& programDir, const QString& homeDir);

} // namespace sstates
