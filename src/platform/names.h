#pragma once
// How the system names files and where it keeps a program and its data,
// where that differs from one system to another. The store builds every name
// and path of the emulator's files from these.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A file name as the system gives it in bytes as text; nothing when that
// text would name another file. Windows names are UTF-16 text; where the
// program holds them as bytes they are UTF-8.
[[nodiscard]] std::optional<QString> decodeFileName(const QByteArray& bytes);

// Whether c ends a path component: '/', and on Windows '\' too.
[[nodiscard]] bool isSeparator(QChar c);

// The emulator's release for this system.
struct EmulatorBuild {
    QStringList executables; // the names its releases give the executable, by preference
    // Where it keeps its data in the home directory whatever directory it
    // runs from (the Linux build); empty where it keeps it beside itself.
    QString homeDataDir;
    // Whether a packaged release may be installed on the PATH.
    bool onSearchPath = false;
};
[[nodiscard]] EmulatorBuild emulatorBuild();

} // namespace platform
