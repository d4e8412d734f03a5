#pragma once
// Importing packs of states (zip, 7z, rar, tar and its compressed kinds) and
// loose state files into the state directory. Two steps, free of widgets and
// meant to run off the window's thread: scanPacks reads every source once and
// decides what would be written without writing anything; writePlan writes.
// Between them the caller asks one question when files there differ.

#include "import/entryname.h"
#include "platform/files.h"
#include "sstates/titles.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace import {

// Real states are a few MB; anything near these is no pack of states.
inline constexpr qint64 kMaxEntryBytes = qint64(64) << 20;
inline constexpr qint64 kMaxPackBytes = qint64(1) << 30;
// More states and pictures than a player could have: a pack of them would
// flood the state directory and the game list.
inline constexpr int kMaxSlotFiles = 10000;

// How the import reaches the state directory: the rule for the earlier files
// a slot's change replaces (platform::Change writes each new file beside its
// target first), which puts those that exist nowhere else in the system's
// trash.
struct FileOps {
    std::function<std::unique_ptr<platform::TrashRule>(const QString& stateDir)> trashRule;
    // Whether the folder of earlier versions holds a file's bytes; none
    // where there is no folder at hand.
    std::function<bool(const QString& path)> inVersions;
};

enum class Phase { Reading, Writing };

// Progress and cancellation. progress is called on the thread the step runs
// on; cancel is read there between pieces of a file.
struct Control {
    std::function<void(Phase, qint64 done, qint64 total)> progress;
    const std::atomic_bool* cancel = nullptr;
};

// A file of a pack that the import would write.
struct Item {
    int source = 0;   // index into Plan::sources
    qint64 entry = 0; // its place in the pack; 0 for a loose file
    QString fileName;
    QString gameId;
    int slot = 0; // 1 to 5
    qint64 size = 0;
    quint32 crc = 0;
    // A file is there in its place: it goes to the trash.
    bool replaces = false;
    // Written only when the player agreed to replace the differing states.
    bool needsYes = false;
    // A state that comes without a picture: the picture there belongs to an
    // earlier state or to none and goes to the trash once this one is in.
    QString dropPicture;
};

struct Plan {
    QString stateDir;
    QStringList sources;
    std::vector<Item> items; // by file name
    int differing = 0;       // states there that differ: the one question
    std::array<int, kSkipKinds> skipped{};
    QString error; // the import stops before anything is written
    bool cancelled = false;
};

// Reads every source (a pack, or a loose state file by its name) and decides.
[[nodiscard]] Plan scanPacks(const QStringList& sources, const QString& stateDir,
                             const Control& control = {});

struct Outcome {
    QStringList written;    // file names, in the order written
    QStringList games;      // the games of those files, each once, sorted
    QStringList trashed;    // earlier files now in the trash
    QStringList notWritten; // "name: reason"
    std::array<int, kSkipKinds> skipped{};
    // skipped counts the differing states kept as states, a picture with its
    // state; these are their files.
    int declinedFiles = 0;
    bool cancelled = false;
    QString error;
};

// Writes what the plan holds; replaceDiffering is the player's answer.
[[nodiscard]] Outcome writePlan(const Plan& plan, bool replaceDiffering, const FileOps& files,
                                const Control& control = {});

// The one question: which games' slots differ, and where the earlier files
// go (the trash, or nowhere when another file there holds their bytes).
// Games are named with their titles where `titles` knows them.
[[nodiscard]] QString replaceQuestion(const Plan& plan, const FileOps& files,
                                      const sstates::Titles& titles = {});
// What the player is told at the end: the stop, or what came in and what not.
[[nodiscard]] QString summaryText(const Outcome& outcome, const sstates::Titles& titles = {});

// A pack of a kind the import reads, by its name.
[[nodiscard]] bool isPack(const QString& path);
// A pack or a loose state file, by its name.
[[nodiscard]] bool isImportable(const QString& path);

} // namespace import
