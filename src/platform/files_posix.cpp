// The file operations' POSIX part: files opened and compared by descriptor,
// relative to the directory listed, so that no name is looked up twice.

#include "platform/files.h"
#include "platform/files_p.h"
#include "platform/listing_p.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Failure systemFailure(int error, const QString& path)
{
    int code = failure::kPathFileAccess;
    if (error == ENOENT || error == ENOTDIR)
        code = failure::kFileNotFound;
    else if (error == EACCES || error == EPERM)
        code = failure::kPermissionDenied;
    else if (error == ENOSPC)
        code = failure::kDiskFull;
    return failureAt(path, code, qt_error_string(error));
}

constexpr std::array<std::pair<mode_t, QFileDevice::Permission>, 9> kModeBits = {{
    {S_IRUSR, QFileDevice::ReadOwner},
    {S_IWUSR, QFileDevice::WriteOwner},
    {S_IXUSR, QFileDevice::ExeOwner},
    {S_IRGRP, QFileDevice::ReadGroup},
    {S_IWGRP, QFileDevice::WriteGroup},
    {S_IXGRP, QFileDevice::ExeGroup},
    {S_IROTH, QFileDevice::ReadOther},
    {S_IWOTH, QFileDevice::WriteOther},
    {S_IXOTH, QFileDevice::ExeOther},
}};

QFileDevice::Permissions permissionsOf(mode_t mode)
{
    QFileDevice::Permissions p;
    for (const auto& [bit, permission] : kModeBits) {
        if (mode & bit)
            p |= permission;
    }
    return p;
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    for (const auto& [bit, permission] : kModeBits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// Opens an ordinary file for reading without waiting: a FIFO or device put
// in its place after any earlier test would otherwise hold the read up. -1
// with errno set otherwise (ENOENT for anything but an ordinary file).
int openOrdinary(int dirFd, const char* name, struct stat* st, int extraFlags = 0)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

// A hash of up to 4 KB from the middle of an open file of that size: the
// part of a state or a thumbnail (whose first rows are often black) where
// files differ.
std::optional<size_t> middleSample(int fd, qint64 size)
{
    char buf[4096];
    const qint64 at = size / 2;
    const ssize_t n = ::pread(fd, buf, size_t(std::min<qint64>(sizeof buf, size - at)), off_t(at));
    if (n < 0)
        return std::nullopt;
    return qHashBits(buf, size_t(n));
}

// Whether two open ordinary files hold the same bytes, each read from its
// start; the descriptors stay open.
bool sameOpenFiles(int a, int b)
{
    QFile fa;
    QFile fb;
    const auto open = [](QFile& file, int fd) {
        return file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                         QFileDevice::DontCloseHandle) &&
               file.seek(0);
    };
    return open(fa, a) && open(fb, b) && sameContent(fa, fb);
}

} // namespace

QString diskFullReason()
{
    return qt_error_string(ENOSPC);
}

Failure renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    const int error = errno;
    const int code = error == EACCES || error == EPERM ? failure::kPermissionDenied
                     : error == ENOSPC                 ? failure::kDiskFull
                                                       : failure::kPathFileAccess;
    return failureAt(to, code, qt_error_string(error));
}

// The file's modes from its descriptor: QFileDevice::permissions() looks
// the file up by its name again, and asks three times more for the running
// user's rights.
bool narrowPermissions(QFileDevice& out, QFileDevice::Permissions origin)
{
    struct stat st {};
    const QFileDevice::Permissions now =
        ::fstat(out.handle(), &st) == 0 ? permissionsOf(st.st_mode) : out.permissions() & kWhoBits;
    const QFileDevice::Permissions wanted = now & (origin | QFileDevice::WriteOwner);
    return wanted == now || out.setPermissions(wanted);
}

QFileDevice::Permissions permissionsAt(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? permissionsOf(st.st_mode)
                                                                 : QFileDevice::Permissions();
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Made with its modes at once, never wider for a moment.
bool makeDirectory(const QString& path, QFileDevice::Permissions permissions)
{
    return ::mkdir(QFile::encodeName(path).constData(), modeOf(permissions)) == 0;
}

// Its set-group-ID and sticky bits are kept: they say who owns what is
// made in it, not who may read it.
void narrowDirectory(const QString& path, QFileDevice::Permissions permissions)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const mode_t now = st.st_mode & 0777;
    const mode_t wanted = now & modeOf(permissions);
    if (wanted != now)
        static_cast<void>(::chmod(name.constData(), (st.st_mode & 07000) | wanted));
}

Failure openCopySource(const QString& path, CopySource& source)
{
    source.file.setFileName(path);
    struct stat st {};
    const int fd = openOrdinary(AT_FDCWD, QFile::encodeName(path).constData(), &st);
    if (fd < 0)
        return systemFailure(errno, path);
    if (st.st_size > kMaxCopyBytes) {
        ::close(fd);
        return tooLarge(path);
    }
    // Reads of an ordinary file never wait, so O_NONBLOCK changes nothing
    // from here on.
    if (!source.file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fileFailure(source.file, path);
    }
    source.permissions = permissionsOf(st.st_mode);
    return {};
}

bool isHiddenOrSystem(const QString& path)
{
    return QFileInfo(path).isHidden();
}

// One thread's plain loop, one fstatat a name: sizes taken on several
// threads would pay for a pool in a cost a launch pays once, and gain only in
// a directory far larger than a player's. Every file, whatever its name: a
// copy under a name that is no UTF-8 is still the bytes kept elsewhere.
std::vector<CopyFinder::Entry> CopyFinder::list(const QString& dir)
{
    std::vector<Entry> entries;
    detail::Walk walk;
    walk.hidden = true;
    static_cast<void>(detail::walkDirectory(
        dir, walk, [&entries](const char* name, size_t size, const struct stat* st) {
            QByteArray native(name, qsizetype(size));
            entries.push_back({QFile::decodeName(native),
                               std::move(native),
                               qint64(st->st_size),
                               detail::idOf(*st),
                               {}});
        }));
    return entries;
}

QString CopyFinder::findCopy(const QString& path) const
{
    struct stat want {};
    const int wantFd = openOrdinary(AT_FDCWD, QFile::encodeName(path).constData(), &want);
    if (wantFd < 0)
        return {};
    const FileId wantId = detail::idOf(want);
    const std::optional<size_t> wanted = middleSample(wantFd, want.st_size);
    DIR* d = ::opendir(QFile::encodeName(m_dir).constData());
    const auto same = [&](const QString& name, const Entry* listed) {
        if (listed && (listed->id == wantId || (listed->sample && *listed->sample != *wanted)))
            return false;
        struct stat st {};
        const int fd = openOrdinary(
            ::dirfd(d), listed ? listed->native.constData() : QFile::encodeName(name).constData(),
            &st, O_NOFOLLOW);
        if (fd < 0)
            return false;
        bool same = st.st_size == want.st_size && detail::idOf(st) != wantId;
        if (same && listed) {
            listed->sample = middleSample(fd, st.st_size);
            same = listed->sample == wanted;
        }
        same = same && sameOpenFiles(wantFd, fd);
        ::close(fd);
        return same;
    };
    const auto itself = [&](const Entry& e) { return e.id == wantId; };
    const QString found =
        d && wanted ? search(QFileInfo(path).fileName(), qint64(want.st_size), same, itself)
                    : QString();
    if (d)
        ::closedir(d);
    ::close(wantFd);
    return found;
}

} // namespace platform
