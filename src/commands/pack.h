#pragma once
// A game's states saved as one zip pack, to keep or to give away: its state
// files and pictures under their own names, and a short note saying how to
// bring them back in, which Vorlin's own import reads as any other pack.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace commands {

class Prompt;

// The name inside a pack of the note beside the states.
inline const QString kPackReadme = QStringLiteral("README.txt");

// The name proposed for a game's pack: its ID, then its title where one is
// known, with every character a file name cannot hold on either system
// replaced, and ".zip".
[[nodiscard]] QString packFileName(const QString& gameId, const QString& title);

// The note a pack carries beside the states, with CR LF line breaks for the
// Windows players most packs go to.
[[nodiscard]] QString packReadme(const QString& gameId, const QString& title);

// Writes files (full paths, each stored under its own name at the top of the
// archive, without compression) and the note as a zip at target. The zip is
// written beside target under a hidden name and renamed in; on failure
// nothing of it is left and an earlier file at target is whole.
[[nodiscard]] platform::Failure writePack(const QStringList& files, const QString& target,
                                          const QString& readme);

// Asks where to save the game's pack, proposing packFileName, and writes the
// files there (the caller's choice of the game's files: ordinary files of the
// state directory). A cancel does nothing; a failure is shown with the path
// and the system's reason. The state directory is only read.
void SaveStatesAsPack(Prompt& prompt, QWidget* owner, const QString& gameId, const QString& title,
                      const QStringList& files);

} // namespace commands
