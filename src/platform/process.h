#pragma once
// Starting another program, and what the running one keeps to itself.

#include "platform/failure.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Starts the program detached, with no shell, with the standard three
// descriptors only and the environment frozen by freezeChildEnvironment() (the
// program's own until then); 53 when it does not exist.
[[nodiscard]] Failure startProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingDir);

// A program started and waited for, for a caller that ends when it ends:
// it reads and writes our own standard channels, with no shell, and is
// started as startProcess() starts it (minimised on Windows). Whoever ends
// us ends it too: the signals that end a program are passed on, and on
// Windows it runs in a job that ends with us.
class WaitedProcess {
  public:
    WaitedProcess();
    ~WaitedProcess();
    WaitedProcess(const WaitedProcess&) = delete;
    WaitedProcess& operator=(const WaitedProcess&) = delete;

    // 53 when program does not exist.
    [[nodiscard]] Failure start(const QString& program, const QStringList& arguments,
                                const QString& workingDir);
    // Whether it has ended, waiting at most ms for that (-1: until it has).
    [[nodiscard]] bool waitForEnd(int ms);
    // Once ended, its exit code; as a shell tells it (128 and the signal)
    // where a signal ended it.
    [[nodiscard]] int exitCode() const;

  private:
    struct Running; // the system's own
    std::unique_ptr<Running> m_running;
};

// The arguments the program was started with, after its own name, before
// the application object exists, so that each can be passed on exactly: on
// Windows as the system's wide command line has them, so that no letter
// outside the code page is lost; elsewhere bytes that are no UTF-8 are held
// one a character (U+DC80 to U+DCFF, never a letter of their own), and a
// started program gets those bytes back.
[[nodiscard]] QStringList commandLineArguments(int argc, char** argv);

// The directory of the running program's executable, before the application
// object exists; empty where the system does not tell.
[[nodiscard]] QString programDirectory();

// Freezes the environment as it is now for every program started from here
// on. The web engine sets variables of its own (its sandbox switch, driver
// settings) that are no business of an emulator; the download panel calls
// this before it loads the engine. Later calls change nothing.
void freezeChildEnvironment();

// Points Qt's user settings, for the rest of the run, below a file, where no
// directory and so no settings file can ever be made, whoever runs the
// program. Qt's own file dialogs keep their history and last folder there,
// and this program stores nothing and takes nothing stored by others; it has
// no settings of its own that this could take away. Windows keeps them in
// the registry, which has no such place: this does nothing there.
void storeNoSettings();

// Keeps the settings Qt's file dialogs store as they were found, for as long
// as it lives: made before a dialog, it ends after the dialog has written.
// Where storeNoSettings() leaves Qt nowhere to store them it has nothing to
// do; in the registry, which has no place that cannot be written, what the
// dialog adds is taken away again and another program's values there are
// put back as they were.
class DialogSettingsAsFound {
  public:
    DialogSettingsAsFound();
    ~DialogSettingsAsFound();
    DialogSettingsAsFound(const DialogSettingsAsFound&) = delete;
    DialogSettingsAsFound& operator=(const DialogSettingsAsFound&) = delete;

  private:
    struct Found;
    std::unique_ptr<Found> m_found;
};

} // namespace platform
