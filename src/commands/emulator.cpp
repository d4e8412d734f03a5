/*
 * Finds the emulator through the given directories and PATH, and words a failed search for the
 * user.
 */
#include "commands/emulator.h"

#include "platform/text.h"

#include <QCoreApplication>
#include <QDir>

namespace commands {

sstates::EmulatorSearch findEmulator(const QStringList& emulatorDirs)
{
    return sstates::findEmulator(emulatorDirs, qEnvironmentVariable("PATH"));
}

// Reads only search.lookedIn, so the caller must first see that search.path is empty.
QString emulatorNotFound(const sstates::EmulatorSearch& search)
{
    QStringList names = sstates::emulatorNames();
    // The list must not be empty; A, B, C become "A, B or C".
    QString alternatives = names.takeLast();
    if (!names.isEmpty())
        alternatives = QCoreApplication::translate("Launch", "%1 or %2")
                           .arg(names.join(QStringLiteral(", ")), alternatives);
    QStringList places;
    for (const QString& dir : search.lookedIn)
        places.append(QDir::toNativeSeparators(dir));
    return QCoreApplication::translate("Launch", "No %1 was found in:\r\n%2")
        .arg(alternatives, places.join(platform::kLineBreak));
}

} // namespace commands
