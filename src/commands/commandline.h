#pragma once
// What the program is asked to do by its command line: open its window,
// start a game and keep its versions, or say how it is used.

#include <QString>
#include <QStringList>

namespace commands {

enum class Action { Window, Play, Help, Version, Unknown };

struct CommandLine {
    Action action = Action::Window;
    QStringList emulatorArguments; // for Play: everything after --play, untouched
    QString unknown;               // for Unknown: the first argument not understood
};

// Exit codes of the program's own, beyond the emulator's: as a shell tells
// a command it could not find or run, and a command line it cannot read.
inline constexpr int kExitNoEmulator = 127;
inline constexpr int kExitNotStarted = 126;
inline constexpr int kExitUsage = 2;

// Reads the arguments after the program's name. --play must come first,
// so that what follows it is the emulator's whatever it looks like. Where
// the toolkit has not read its own options yet (-style fusion), the others
// are left for it; once it has, whatever is left is unknown.
[[nodiscard]] CommandLine readCommandLine(const QStringList& arguments, bool toolkitHasRead);

// What --help prints, ending in a line break.
[[nodiscard]] QString helpText(const QString& version);
// What --version prints.
[[nodiscard]] QString versionText(const QString& version);
// What an unknown argument is told, ending in a line break.
[[nodiscard]] QString unknownText(const QString& argument);

} // namespace commands
