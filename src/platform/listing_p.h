#pragma once
// The one walk over a directory's entries on POSIX, which the listings of
// the program share: readdir, and fstatat relative to the directory opened
// where the entry's type or the caller needs it. Included by the POSIX
// parts alone.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::detail {

// Which entries a walk takes.
struct Walk {
    // Links to ordinary files count as the files they lead to; otherwise
    // only ordinary files themselves, never followed.
    bool linksToFiles = false;
    // Names beginning with a dot count too.
    bool hidden = false;
    // Every entry taken comes with its status; otherwise an entry the
    // listing itself tells is an ordinary file costs no look of its own,
    // and comes without.
    bool status = true;
};

// Calls f(name, size, st) for each entry of dir that `walk` takes, st the
// entry's status or nullptr where `walk` did not ask for it and none was
// needed. The names are the system's bytes, whether UTF-8 or not. Returns
// 0, or errno when dir cannot be opened.
template <typename F> int walkDirectory(const QString& dir, Walk walk, F&& f)
{
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return errno;
    const int fd = ::dirfd(d);
    const int follow = walk.linksToFiles ? 0 : AT_SYMLINK_NOFOLLOW;
    while (const dirent* e = ::readdir(d)) {
        if (!walk.hidden && e->d_name[0] == '.')
            continue; // and "." and ".."
        const unsigned char type = e->d_type;
        if (type != DT_REG && type != DT_UNKNOWN && !(walk.linksToFiles && type == DT_LNK))
            continue;
        // Filled by fstatat wherever it is read: zeroed for every entry, it
        // would slow the game list's read, where most entries need no look.
        struct stat st;
        const bool look = walk.status || type != DT_REG;
        if (look && (::fstatat(fd, e->d_name, &st, follow) != 0 || !S_ISREG(st.st_mode)))
            continue;
        f(static_cast<const char*>(e->d_name), std::strlen(e->d_name),
          look ? static_cast<const struct stat*>(&st) : nullptr);
    }
    ::closedir(d);
    return 0;
}

} // namespace platform::detail
