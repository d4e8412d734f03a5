#pragma once
// The game catalogue: which games have files in the state directory.

#include <QString>
#include <QStringList>

namespace store {

struct Listing {
    int failure = 0;   // 76 when the directory does not exist, else 0
    QStringList names; // ordinary files only, by name ignoring letter case
};

// The names of the directory's files: no hidden files, no subdirectories,
// ascending by name with letter case ignored (exact order breaks ties).
[[nodiscard]] Listing listStateFiles(const QString& dir);

// Each name's game ID, keeping one of each run of equal IDs (compared
// exactly): in a sorted listing that is every game once, in listing order.
[[nodiscard]] QStringList distinctGameIds(const QStringList& sortedNames);

struct Catalogue {
    int failure = 0; // as Listing's
    QStringList gameIds;
};

// The game list at start-up: distinctGameIds(listStateFiles(dir).names),
// without making a text of every file name on the way, which counts when
// the directory holds tens of thousands of files.
[[nodiscard]] Catalogue readCatalogue(const QString& dir);

} // namespace store
