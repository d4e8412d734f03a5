#include "platform/listing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

qint64 modifiedOf(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

} // namespace

ListedFile statFile(const QString& path)
{
    struct stat st {};
    ListedFile file;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.size = -1;
        return file;
    }
    file.size = qint64(st.st_size);
    file.modified = modifiedOf(st);
    return file;
}

void forEachFile(const QString& dir, const std::function<void(const ListedFile&)>& f)
{
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const QByteArray bytes(e->d_name);
        ListedFile file;
        file.name = QFile::decodeName(bytes);
        if (QFile::encodeName(file.name) != bytes)
            continue;
        file.size = qint64(st.st_size);
        file.modified = modifiedOf(st);
        f(file);
    }
    ::closedir(d);
}

} // namespace platform
