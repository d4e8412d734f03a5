/*
 * Lists directories and reads files through POSIX calls, letting through ordinary files and, in
 * some functions, links to them. Both listings share walkDirectory and differ in the Walk they
 * pass and what their callback hands on. The functions that open a file check its type on the
 * descriptor, so a name swapped in between cannot mislead them. statFile and forEachFile fill
 * size, time and stamp alike, so their results can be compared.
 */
#include "platform/listing.h"
#include "platform/listing_p.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

qint64 microseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The status change time alone misses a file moved in within one tick of the
// kernel's coarse clock; its inode then tells it.
qint64 stampOf(const struct stat& st)
{
    const quint64 mixed =
        quint64(microseconds(st.st_ctim)) ^ (quint64(st.st_ino) * 0x9e3779b97f4a7c15ULL);
    // The shift clears the sign bit, keeping the stamp from ever being negative, at the price of
    // the lowest bit.
    return qint64(mixed >> 1);
}

} // namespace

FileStat statFile(const QString& path)
{
    struct stat st {};
    FileStat file;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.size = -1;
        return file;
    }
    file.size = qint64(st.st_size);
    file.modified = microseconds(st.st_mtim);
    file.stamp = stampOf(st);
    return file;
}

bool readOrdinaryFile(const QString& path, qint64 maxBytes, QByteArray& into)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool whole = false;
    // The limit is tested before the buffer grows, so an oversized file costs no memory.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        into.resize(qsizetype(st.st_size));
        qsizetype at = 0;
        while (at < into.size()) {
            const ssize_t n = ::read(fd, into.data() + at, size_t(into.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        // A file that shrank or grew meanwhile is no whole reading.
        char more = 0;
        // With all the expected bytes in, one further read must return 0, the end of the file.
        // When this fails, `into` may hold part of the content.
        whole = at == into.size() && ::read(fd, &more, 1) == 0;
    }
    ::close(fd);
    return whole;
}

bool openOrdinaryFile(QFile& file, const QString& path)
{
    // Without O_NOFOLLOW, unlike readOrdinaryFile, a link to an ordinary file is opened too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void forEachFile(const QString& dir, const std::function<void(const FileStat&)>& f)
{
    detail::Walk walk;
    walk.hidden = true;
    // A directory that cannot be opened looks like an empty one here.
    static_cast<void>(detail::walkDirectory(
        dir, walk, [&f](const char* name, size_t size, const struct stat* st) {
            const QByteArray bytes(name, qsizetype(size));
            FileStat file;
            file.name = QFile::decodeName(bytes);
            if (QFile::encodeName(file.name) != bytes)
                return;
            // st is never null here, as Walk asks for the status by default.
            file.size = qint64(st->st_size);
            file.modified = microseconds(st->st_mtim);
            file.stamp = stampOf(*st);
            f(file);
        }));
}

QString forEachFileName(const QString& dir,
                        const std::function<void(const char* name, size_t size)>& f)
{
    // Only links and file systems that do not report types cost a stat.
    detail::Walk walk;
    walk.linksToFiles = true;
    walk.status = false;
    const int error = detail::walkDirectory(
        dir, walk, [&f](const char* name, size_t size, const struct stat*) { f(name, size); });
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

} // namespace platform
