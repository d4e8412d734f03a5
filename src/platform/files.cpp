#include "platform/files.h"

#include "platform/copysource.h"
#include "platform/identity.h"
#include "platform/trash.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace platform {

bool narrowPermissions(QFileDevice& out, QFileDevice::Permissions origin)
{
    const QFileDevice::Permissions now = out.permissions() & kWhoBits;
    const QFileDevice::Permissions wanted = now & (origin | QFileDevice::WriteOwner);
    return wanted == now || out.setPermissions(wanted);
}

namespace {

Failure tooLarge(const QString& path)
{
    return {
        failure::kPathFileAccess,
        QDir::toNativeSeparators(path) + QStringLiteral(": ") +
            QCoreApplication::translate("Platform", "Larger than 64 MB, far more than any state")};
}

#ifndef Q_OS_WIN
Failure systemFailure(int error, const QString& path)
{
    int code = failure::kPathFileAccess;
    if (error == ENOENT || error == ENOTDIR)
        code = failure::kFileNotFound;
    else if (error == EACCES || error == EPERM)
        code = failure::kPermissionDenied;
    else if (error == ENOSPC)
        code = failure::kDiskFull;
    return {code, QDir::toNativeSeparators(path) + QStringLiteral(": ") + qt_error_string(error)};
}

QFileDevice::Permissions permissionsOf(mode_t mode)
{
    static constexpr std::array<std::pair<mode_t, QFileDevice::Permission>, 9> bits = {{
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
    QFileDevice::Permissions p;
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    return p;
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

// Whether two open ordinary files of the same size hold the same bytes.
bool sameContent(int a, int b, qint64 size)
{
    static constexpr qint64 kChunk = 64 * 1024;
    QByteArray bufA(kChunk, Qt::Uninitialized);
    QByteArray bufB(kChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const qint64 want = std::min(kChunk, size - at);
        const ssize_t ra = ::pread(a, bufA.data(), size_t(want), off_t(at));
        const ssize_t rb = ::pread(b, bufB.data(), size_t(want), off_t(at));
        if (ra <= 0 || ra != rb || std::memcmp(bufA.constData(), bufB.constData(), size_t(ra)) != 0)
            return false;
        at += ra;
    }
    // Neither file grew since its size was taken.
    char extra = 0;
    return ::pread(a, &extra, 1, off_t(size)) == 0 && ::pread(b, &extra, 1, off_t(size)) == 0;
}
#else
bool sameContent(QFile& a, QFile& b)
{
    static constexpr qint64 kChunk = 64 * 1024;
    while (true) {
        const QByteArray x = a.read(kChunk);
        const QByteArray y = b.read(kChunk);
        if (x != y)
            return false;
        if (x.isEmpty())
            return a.error() == QFileDevice::NoError && b.error() == QFileDevice::NoError;
    }
}
#endif

} // namespace

Failure openCopySource(const QString& path, CopySource& source)
{
    source.file.setFileName(path);
#ifndef Q_OS_WIN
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
#else
    if (!QFileInfo(path).isFile())
        return notFound(path);
    if (!source.file.open(QIODevice::ReadOnly))
        return fileFailure(source.file, path);
    if (source.file.size() > kMaxCopyBytes)
        return tooLarge(path);
    source.permissions = source.file.permissions() & kWhoBits;
#endif
    return {};
}

Failure copyInto(CopySource& in, const QString& source, QFileDevice& out, const QString& target)
{
    QByteArray chunk;
    while (!(chunk = in.file.read(1 << 20)).isEmpty()) {
        if (Failure f = writeAll(out, chunk.constData(), chunk.size(), target); f.failed())
            return f;
    }
    if (in.file.error() != QFileDevice::NoError)
        return fileFailure(in.file, source);
    if (!narrowPermissions(out, in.permissions))
        return fileFailure(out, target);
    return {};
}

namespace {

// Copies source over target, replacing it whole or leaving it untouched.
Failure copyOver(const QString& source, const QString& target)
{
    CopySource in;
    if (Failure f = openCopySource(source, in); f.failed())
        return f;
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return notFound(target, failure::kPathNotFound);
    return replaceFile(
        target, [&](QSaveFile& out) -> Failure { return copyInto(in, source, out, target); });
}

// QSaveFile writes to wherever a symbolic link points. A link in the state
// directory (an unzipped download may hold one) must not steer a copy or an
// image out of it, so a link in the target's place is removed and the new
// file takes its place; what the link pointed to is never touched.
Failure removeLink(const QString& target)
{
    if (!QFileInfo(target).isSymbolicLink())
        return {};
    QFile link(target);
    if (!link.remove())
        return fileFailure(link, target);
    return {};
}

} // namespace

// Unbuffered, because a write that failed only in the flush inside commit()
// (a full disk) would not stop the rename.
Failure replaceFile(const QString& target, const std::function<Failure(QSaveFile&)>& fill)
{
    if (Failure f = removeLink(target); f.failed())
        return f;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fileFailure(out, target);
    if (Failure f = fill(out); f.failed()) {
        out.cancelWriting();
        return f;
    }
    if (!out.commit())
        return fileFailure(out, target);
    return {};
}

bool isHiddenOrSystem(const QString& path)
{
#ifdef Q_OS_WIN
    // Qt knows the hidden attribute but lists system files as ordinary ones.
    const DWORD attributes = GetFileAttributesW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    return QFileInfo(path).isHidden();
#endif
}

bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile() && !isHiddenOrSystem(path);
}

Failure copyFile(const QString& source, const QString& target)
{
    return copyOver(source, target);
}

Failure writeAll(QFileDevice& out, const char* data, qint64 size, const QString& path)
{
    // A write that takes fewer bytes sets no error; the next one fails with
    // the system's reason, or goes on where the first stopped.
    while (size > 0) {
        const qint64 n = out.write(data, size);
        if (n <= 0) {
            if (out.error() != QFileDevice::NoError)
                return fileFailure(out, path);
#ifdef Q_OS_WIN
            const int full = ERROR_DISK_FULL;
#else
            const int full = ENOSPC;
#endif
            return {failure::kDiskFull,
                    QDir::toNativeSeparators(path) + QStringLiteral(": ") + qt_error_string(full)};
        }
        data += n;
        size -= n;
    }
    return {};
}

Failure deleteFile(const QString& path)
{
    if (!fileExists(path))
        return notFound(path);
    QFile file(path);
    if (!file.remove())
        return fileFailure(file, path);
    return {};
}

Failure moveToTrash(const QString& path)
{
    return trashFile(path);
}

bool sameBytes(const QString& a, const QString& b)
{
#ifndef Q_OS_WIN
    struct stat sa {};
    struct stat sb {};
    const int fa = openOrdinary(AT_FDCWD, QFile::encodeName(a).constData(), &sa);
    if (fa < 0)
        return false;
    const int fb = openOrdinary(AT_FDCWD, QFile::encodeName(b).constData(), &sb);
    bool same = false;
    if (fb >= 0) {
        same = sa.st_size == sb.st_size && sameContent(fa, fb, sa.st_size);
        ::close(fb);
    }
    ::close(fa);
    return same;
#else
    QFile fa(a);
    QFile fb(b);
    if (!QFileInfo(a).isFile() || !QFileInfo(b).isFile() || !fa.open(QIODevice::ReadOnly) ||
        !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    return sameContent(fa, fb);
#endif
}

SameBytes::SameBytes(const QString& dir)
    : m_dir(dir)
    , m_entries(list(dir))
{
}

#ifndef Q_OS_WIN
// One fstatat a file is most of a listing's cost (some microseconds each on
// a virtual machine), so in a large directory the sizes are taken on several
// threads while the names are still being read.
std::vector<SameBytes::Entry> SameBytes::list(const QString& dir)
{
    static constexpr size_t kChunk = 1024;
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return {};
    const int dirFd = ::dirfd(d);
    std::deque<std::vector<Entry>> chunks; // a deque keeps its elements in place
    std::mutex lock;
    std::condition_variable more;
    size_t next = 0;
    bool allRead = false;
    // Takes the sizes of the chunks read, one at a time, until all are done.
    const auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        while (true) {
            more.wait(held, [&] { return next < chunks.size() || allRead; });
            if (next == chunks.size())
                return;
            std::vector<Entry>& chunk = chunks[next++];
            held.unlock();
            for (Entry& e : chunk) {
                struct stat st {};
                if (::fstatat(dirFd, e.native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(st.st_mode)) {
                    e.size = qint64(st.st_size);
                    e.id = {quint64(st.st_dev), quint64(st.st_ino)};
                    e.name = QFile::decodeName(e.native);
                }
            }
            held.lock();
        }
    };
    // The reading thread takes its share once all is read.
    const size_t helpers = std::min(7U, std::max(1U, std::thread::hardware_concurrency()) - 1);
    std::vector<std::thread> workers;
    std::vector<Entry> chunk;
    chunk.reserve(kChunk);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        chunk.push_back({{}, QByteArray(e->d_name), -1, {}, {}});
        if (chunk.size() < kChunk)
            continue;
        {
            const std::lock_guard<std::mutex> held(lock);
            chunks.push_back(std::move(chunk));
        }
        more.notify_one();
        chunk = {};
        chunk.reserve(kChunk);
        if (workers.size() < helpers) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error&) {
                // No more threads: those there are do the rest.
            }
        }
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        chunks.push_back(std::move(chunk));
        allRead = true;
    }
    more.notify_all();
    work();
    for (std::thread& t : workers)
        t.join();
    ::closedir(d);
    // Only the ordinary files are kept: they have a size.
    const auto ordinary = [](const Entry& e) { return e.size >= 0; };
    size_t files = 0;
    for (const std::vector<Entry>& c : chunks)
        files += size_t(std::count_if(c.begin(), c.end(), ordinary));
    std::vector<Entry> entries;
    entries.reserve(files);
    for (std::vector<Entry>& c : chunks)
        std::copy_if(std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()),
                     std::back_inserter(entries), ordinary);
    return entries;
}
#else
std::vector<SameBytes::Entry> SameBytes::list(const QString& dir)
{
    std::vector<Entry> entries;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        entries.push_back({it.fileName(), {}, it.fileInfo().size(), {}, {}});
    }
    return entries;
}
#endif

QStringList SameBytes::likelyCopies(const QString& name) const
{
    QStringList likely;
    for (const auto& [searched, copy] : m_found) {
        if (name.size() > searched.size() && name.startsWith(searched)) {
            likely.append(copy + name.mid(searched.size()));
        } else if (searched.size() > name.size() && searched.startsWith(name)) {
            const QString ending = searched.mid(name.size());
            if (copy.size() > ending.size() && copy.endsWith(ending))
                likely.append(copy.chopped(ending.size()));
        }
    }
    return likely;
}

QString SameBytes::find(const QString& path) const
{
    const QString ownName = QFileInfo(path).fileName();
    // A file being written for a change may never take its place, so it is
    // no copy of anything.
    const auto candidate = [](const QString& name) { return !name.startsWith(kWorkPrefix); };
    // The likely places first, then the listing where few files share the
    // size; same(name, entry) compares one file, entry when it is listed,
    // and is never true of the file itself, under whatever name.
    const auto search = [&](qint64 size, const auto& same, const auto& itself) -> QString {
        for (const QString& name : likelyCopies(ownName)) {
            if (candidate(name) && same(name, nullptr))
                return name;
        }
        int sharing = 0;
        for (const Entry& e : m_entries)
            sharing += e.size == size && candidate(e.name) && !itself(e);
        if (sharing > kMaxCompared)
            return {};
        for (const Entry& e : m_entries) {
            if (e.size == size && candidate(e.name) && same(e.name, &e))
                return e.name;
        }
        return {};
    };
#ifndef Q_OS_WIN
    struct stat want {};
    const int wantFd = openOrdinary(AT_FDCWD, QFile::encodeName(path).constData(), &want);
    if (wantFd < 0)
        return {};
    const FileId wantId{quint64(want.st_dev), quint64(want.st_ino)};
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
        bool same =
            st.st_size == want.st_size && FileId{quint64(st.st_dev), quint64(st.st_ino)} != wantId;
        if (same && listed) {
            listed->sample = middleSample(fd, st.st_size);
            same = listed->sample == wanted;
        }
        same = same && sameContent(wantFd, fd, want.st_size);
        ::close(fd);
        return same;
    };
    const auto itself = [&](const Entry& e) { return e.id == wantId; };
    const QString found = d && wanted ? search(qint64(want.st_size), same, itself) : QString();
    if (d)
        ::closedir(d);
    ::close(wantFd);
#else
    const std::optional<FileId> wantId = fileIdOf(path);
    if (!wantId)
        return {};
    const auto same = [&](const QString& name, const Entry*) {
        const QString file = QDir(m_dir).filePath(name);
        return !QFileInfo(file).isSymLink() && fileIdOf(file) != wantId && sameBytes(path, file);
    };
    // The identity of every listed file would cost an open each: the file
    // itself, under whatever name, is one more of its size at most.
    bool counted = false;
    const auto itself = [&](const Entry&) { return !std::exchange(counted, true); };
    const QString found = search(QFileInfo(path).size(), same, itself);
#endif
    if (found.isEmpty())
        return {};
    m_found.emplace_back(ownName, found);
    return QDir(m_dir).filePath(found);
}

QString findSameBytes(const QString& path, const QString& dir)
{
    return SameBytes(dir).find(path);
}

Failure writeBmp(const QImage& image, const QString& path, const QString& madeFrom)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return notFound(path, failure::kPathNotFound);
    // Encoded first, so that the file gets one write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
        return {failure::kPathFileAccess,
                QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    QCoreApplication::translate("Platform", "The picture could not be encoded")};
    const QFileInfo origin(madeFrom);
    return replaceFile(path, [&](QSaveFile& out) -> Failure {
        if (Failure f = writeAll(out, bytes.constData(), bytes.size(), path); f.failed())
            return f;
        if (!madeFrom.isEmpty() && origin.isFile() &&
            !narrowPermissions(out, origin.permissions() & kWhoBits))
            return fileFailure(out, path);
        return {};
    });
}

} // namespace platform
