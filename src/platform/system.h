#pragma once
// What the program asks of the system it runs on beyond files and
// processes. Header-only, so that the download panel's module, which links
// none of the program's code, asks it the same way.

#include <QFile>
#include <QString>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_WIN
// File names as the system spells them: UTF-16.
inline constexpr bool kWideFileNames = true;
// Windows players know the system's own save dialog.
inline constexpr bool kSystemSaveDialog = true;
// Windows has no user that programs refuse to run for.
[[nodiscard]] inline bool runsAsRoot()
{
    return false;
}
#else
// File names as the system spells them: the bytes the file system holds.
inline constexpr bool kWideFileNames = false;
// Elsewhere Qt's own widgets stand in for the system's dialog.
inline constexpr bool kSystemSaveDialog = false;
[[nodiscard]] inline bool runsAsRoot()
{
    return ::geteuid() == 0;
}
#endif

// Hands path to whichever of a C library's two opens by name takes the
// system's own spelling of it: narrow(const char*) or wide(const wchar_t*).
template <typename Narrow, typename Wide>
[[nodiscard]] auto openByName(const QString& path, Narrow&& narrow, Wide&& wide)
{
    if constexpr (kWideFileNames)
        return wide(reinterpret_cast<const wchar_t*>(path.utf16()));
    else
        return narrow(QFile::encodeName(path).constData());
}

} // namespace platform
