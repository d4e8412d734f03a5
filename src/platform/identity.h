#pragma once
// Which file a name leads to. Two names are one file when the system says
// so (a hard link, or another letter case on a file system that ignores
// case), so "the same file" is decided by the file's identity, never by how
// its name is spelt. Header-only, so that the download panel's module, which
// links none of the program's code, decides it the same way.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {

// The device (the volume's serial number on Windows) and the file's number
// on it (its index).
struct FileId {
    quint64 volume = 0;
    quint64 index = 0;
    friend bool operator==(const FileId& a, const FileId& b)
    {
        return a.volume == b.volume && a.index == b.index;
    }
    friend bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }
};

#ifdef Q_OS_WIN
// The name Windows takes beyond 260 characters: absolute, with native
// separators, behind the long-name prefix.
[[nodiscard]] inline std::wstring longName(const QString& path)
{
    const QString name =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return (name.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\\\?\\UNC") + name.mid(1)
                                                   : QStringLiteral("\\\\?\\") + name)
        .toStdWString();
}
#endif

namespace detail {

#ifdef Q_OS_WIN
// What the system tells of what path names, following links. Opened for no
// access at all, so that neither a file held open by another program nor a
// directory (which needs the backup flag) is refused, and a rename or delete
// of it is never held up.
[[nodiscard]] inline std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const QString& path)
{
    const HANDLE h = CreateFileW(longName(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool told = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!told)
        return std::nullopt;
    return info;
}

[[nodiscard]] inline FileId idOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
}

[[nodiscard]] inline bool isDirectory(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// In 100 ns.
[[nodiscard]] inline qint64 changedOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    const FILETIME& t = info.ftLastWriteTime;
    return qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}
#else
[[nodiscard]] inline std::optional<struct stat> informationOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

[[nodiscard]] inline FileId idOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

[[nodiscard]] inline bool isDirectory(const struct stat& st)
{
    return S_ISDIR(st.st_mode);
}

// In nanoseconds.
[[nodiscard]] inline qint64 changedOf(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
#endif

} // namespace detail

// The identity of what path names, following links; none when nothing is
// there or the system does not tell.
[[nodiscard]] inline std::optional<FileId> fileIdOf(const QString& path)
{
    const auto info = detail::informationOf(path);
    if (!info)
        return std::nullopt;
    return detail::idOf(*info);
}

// A directory's identity and when its entries last changed, as the system
// keeps the time: in nanoseconds on POSIX, in 100 ns on Windows.
struct DirectoryStamp {
    FileId id;
    qint64 changed = 0;
    friend bool operator==(const DirectoryStamp& a, const DirectoryStamp& b)
    {
        return a.id == b.id && a.changed == b.changed;
    }
};

// The stamp of the directory path names, following links; none when path
// names no directory.
[[nodiscard]] inline std::optional<DirectoryStamp> directoryStampOf(const QString& path)
{
    const auto info = detail::informationOf(path);
    if (!info || !detail::isDirectory(*info))
        return std::nullopt;
    return DirectoryStamp{detail::idOf(*info), detail::changedOf(*info)};
}

// Whether both names lead to one existing file (or directory).
[[nodiscard]] inline bool sameFile(const QString& a, const QString& b)
{
    const std::optional<FileId> x = fileIdOf(a);
    return x && x == fileIdOf(b);
}

} // namespace platform
