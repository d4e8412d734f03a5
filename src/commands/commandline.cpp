/*
 * Turns the argument list into one action and builds the texts for help, version and an unknown
 * argument. Nothing here prints or exits: the functions only return values for the caller to act
 * on. Reading goes by falling priority: a leading --play, then help or version anywhere, then what
 * is not understood.
 */
#include "commands/commandline.h"

#include <QCoreApplication>

namespace commands {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CommandLine", text);
}

const QString kPlay = QStringLiteral("--play");

} // namespace

CommandLine readCommandLine(const QStringList& arguments, bool toolkitHasRead)
{
    CommandLine line;
    // On an empty list value(0) gives an empty string, so no arguments means the window. Testing
    // this before the help scan lets "--play --help" hand --help to the emulator.
    if (arguments.value(0) == kPlay) {
        line.action = Action::Play;
        line.emulatorArguments = arguments.mid(1);
        return line;
    }
    // A whole pass before anything is refused: "--foo --help" still gives help, and of --help and
    // --version the earlier wins.
    for (const QString& a : arguments) {
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h"))
            return {Action::Help, {}, {}};
        if (a == QStringLiteral("--version"))
            return {Action::Version, {}, {}};
    }
    // With toolkitHasRead set this returns on its first turn, so only an empty list then reaches
    // the window.
    for (const QString& a : arguments) {
        // Anywhere but first, what follows it would be neither ours nor
        // plainly the emulator's.
        if (a == kPlay || toolkitHasRead)
            return {Action::Unknown, {}, a};
    }
    return line;
}

QString helpText(const QString& version)
{
    return tr("Usage: vorlin [--play [ARGUMENTS...]]\n"
              "Vorlin %1: lists the games with save states in ePSXe's sstates directory, and "
              "keeps\n"
              "earlier versions of every state.\n"
              "\n"
              "  --play [ARGUMENTS...]  start ePSXe with exactly these arguments, keep every state "
              "it saves, end with its exit code\n"
              "  -h, --help             show this and end\n"
              "  --version              show the version and end\n"
              "\n"
              "Without --play it opens its window; it takes the options every Qt program takes,\n"
              "such as -style NAME. With --play it ends with 127 where no ePSXe is found, 126\n"
              "where it cannot be started; a command line it cannot read ends with 2.\n")
        .arg(version);
}

QString versionText(const QString& version)
{
    return tr("Vorlin %1\n").arg(version);
}

// With a single arg() call, a "%1" inside the argument itself is printed as typed, not replaced
// again.
QString unknownText(const QString& argument)
{
    return tr("vorlin: unknown option or argument: %1\nTry 'vorlin --help' for what it takes.\n")
        .arg(argument);
}

} // namespace commands
