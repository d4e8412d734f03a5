#pragma once
// Names and places of the emulator's files: where its program and its state
// directory are found, and what its files there are called. The names of a
// slot's files and every path within the state directory are built by
// StateDir (statedir.h); the functions here for them call it.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace sstates {

inline constexpr int kSlotCount = 5;
inline constexpr int kGameIdLength = 11;

// The ID under which the emulator keeps states when it boots without a game.
inline const QString kLaunchId = QStringLiteral("SLUS_999.99");
inline const QString kStateDirName = QStringLiteral("sstates");

// ".000" for slot 1 up to ".004" for slot 5.
[[nodiscard]] QString slotExtension(int slot);
[[nodiscard]] QString stateFileName(const QString& gameId, int slot);
[[nodiscard]] QString thumbnailFileName(const QString& gameId, int slot);
[[nodiscard]] QString exportFileName(const QString& gameId, int slot);

// A file name as the system gives it, in bytes, as the program's text;
// nothing when that text would name another file. Qt names files in UTF-8
// and decodes bytes that are no UTF-8 to replacement characters, so such a
// name can be shown but never opened, copied or removed again: it is left
// out of the game list rather than listed as a game whose commands all fail.
// Windows names are UTF-16 text; where the program needs them as bytes it
// holds them in UTF-8, and these are decoded as such.
[[nodiscard]] std::optional<QString> decodeFileName(const QByteArray& bytes);

// The first eleven characters of a file name, or the whole name when shorter.
[[nodiscard]] QString gameIdOf(const QString& fileName);
// How many UTF-16 units of the name its game ID takes.
[[nodiscard]] qsizetype gameIdUnits(QStringView fileName);
// How many UTF-16 units the first `chars` characters of text take, or all
// of it when shorter. Counted in characters: one outside the Basic
// Multilingual Plane takes two units, and a cut between them leaves half a
// character, which no file name starts with and no font can draw.
[[nodiscard]] qsizetype leadingUnits(QStringView text, qsizetype chars);

// Where the emulator keeps its files, in the order they are looked in: the
// program directory, and on Linux then .epsxe in the home directory, where
// the emulator's Linux build keeps its data whatever directory it runs from.
[[nodiscard]] QStringList emulatorDirectories(const QString& programDir, const QString& homeDir);

// The sstates directory within dir.
[[nodiscard]] QString stateDirectory(const QString& dir);
// The state directory the program works on: sstates in the first of `dirs`
// that has one; empty when none has.
[[nodiscard]] QString findStateDirectory(const QStringList& dirs);
// A file in the state directory: StateDir(stateDir).filePath(fileName).
[[nodiscard]] QString statePath(const QString& stateDir, const QString& fileName);

// Names the emulator's executable has in its releases, in order of preference.
[[nodiscard]] QStringList emulatorNames();
// The emulator's executable: the first of emulatorNames() in the first of
// `dirs` that holds one; the first name in the first directory when none
// does.
[[nodiscard]] QString emulatorPath(const QStringList& dirs);

struct EmulatorSearch {
    QString path;         // the executable found; empty when there is none
    QStringList lookedIn; // every directory looked in, in order
};
// The emulator as a launch finds it: as emulatorPath() in `dirs`, and on
// Linux then in the directories of `searchPath` (the value of PATH), where a
// packaged emulator lives. There, as a shell looks, only executable files
// count, and only absolute directories: an empty or relative entry would
// mean the current directory, which the save dialog may move.
[[nodiscard]] EmulatorSearch findEmulator(const QStringList& dirs, const QString& searchPath);
inline const QString kEmulatorArgument = QStringLiteral("-nogui");

} // namespace sstates
