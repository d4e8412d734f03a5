#pragma once
// The emulator as every command finds it, and what a command says when
// there is none.

#include "sstates/names.h"

#include <QString>
#include <QStringList>

namespace commands {

// sstates::findEmulator() in the emulator's directories, then on PATH.
[[nodiscard]] sstates::EmulatorSearch findEmulator(const QStringList& emulatorDirs);

// "No epsxe_x64, ePSXe or epsxe was found in:" and every directory looked
// in, one to a line, as the system writes them.
[[nodiscard]] QString emulatorNotFound(const sstates::EmulatorSearch& search);

} // namespace commands
