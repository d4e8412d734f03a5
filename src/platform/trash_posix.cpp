// The freedesktop trash: the home trash for files on the home's file system,
// else the trash at the top of the file's own file system. Written here
// rather than taken from Qt, whose trash tries names without end when its
// info directory cannot take a new file (read-only, full, another owner's).

#include "platform/trash.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A trash holding as many files of one name is full for that name.
constexpr int kNameTries = 1000;

Failure refused(const QString& path, const QString& why)
{
    return failureAt(path, failure::kTrashRefused, why);
}

// A place of the trash and the system's reason it failed.
QString placeFailed(const QByteArray& place, int error)
{
    return failureAt(QFile::decodeName(place), failure::kTrashRefused, qt_error_string(error))
        .message();
}

// A directory of the trash, made for the user alone when missing. An existing
// one must be a directory of its own, not a link to one elsewhere; 0 or the
// errno why not.
int ensureDir(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The user's data directory, where the home trash lies: only an absolute
// one, since a relative name would put the trash wherever the program was
// started.
QByteArray dataHome()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::isAbsolutePath(data) ? QFile::encodeName(QDir::cleanPath(data)) : QByteArray();
}

// The top of the file system dir lies on: the last directory up from it on
// the same device.
QByteArray topOf(const QByteArray& dir, dev_t device)
{
    QByteArray top = dir;
    while (top != "/") {
        const qsizetype slash = top.lastIndexOf('/');
        const QByteArray up = slash <= 0 ? QByteArray("/") : top.left(slash);
        struct stat st {};
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// A trash the file may go to: its directory, and the top of the file system
// it serves, to which the trash records its files' places (empty for the
// home trash, which records them whole).
struct Place {
    QByteArray dir;
    QByteArray top;
};

// The trash a file on that device in dir goes to, made where missing; none,
// with the reason, when there is none it may use.
std::optional<Place> trashFor(const QByteArray& dir, dev_t device, QString& why)
{
    // Without a home of its own the user has no trash: a guess could put
    // the files anywhere.
    const QByteArray data = dataHome();
    struct stat st {};
    if (data.isEmpty() || !QDir().mkpath(QFile::decodeName(data)) ||
        ::stat(data.constData(), &st) != 0) {
        why = QCoreApplication::translate("Platform", "There is no trash for this user");
        return std::nullopt;
    }
    if (st.st_dev == device) {
        const QByteArray home = data + "/Trash";
        if (const int e = ensureDir(home); e != 0) {
            why = placeFailed(home, e);
            return std::nullopt;
        }
        return Place{home, {}};
    }
    const QByteArray top = topOf(dir, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    // An administrator's shared trash, sticky so that no user can take
    // another's, and no link that could lead the files anywhere.
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ensureDir(shared + '/' + uid) == 0)
        return Place{shared + '/' + uid, top};
    const QByteArray own = base + "/.Trash-" + uid;
    int e = ensureDir(own);
    if (e == 0 && (::lstat(own.constData(), &st) != 0 || st.st_uid != ::getuid()))
        e = EACCES;
    if (e != 0) {
        why = placeFailed(own, e);
        return std::nullopt;
    }
    return Place{own, top};
}

// Writes all of bytes, or says why not: a write that takes fewer bytes is
// asked again, so that a full disk is told as such.
int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace

Failure trashFile(const QString& path, Trashed* where)
{
    const QFileInfo file(path);
    const QByteArray native = QFile::encodeName(file.absoluteFilePath());
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return notFound(path);
        return refused(path, qt_error_string(errno));
    }
    // The directory as the system knows it, so that the top of its file
    // system is found whatever links the path went through.
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(file.absolutePath()).constData(), real))
        return refused(path, qt_error_string(errno));
    const QByteArray dir(real);
    const QByteArray name = QFile::encodeName(file.fileName());

    QString why;
    const std::optional<Place> trash = trashFor(dir, st.st_dev, why);
    if (!trash)
        return refused(path, why);
    const QByteArray files = trash->dir + "/files";
    const QByteArray infos = trash->dir + "/info";
    for (const QByteArray& d : {files, infos}) {
        if (const int e = ensureDir(d); e != 0)
            return refused(path, placeFailed(d, e));
    }

    // The original place, relative to the top for a trash there.
    const QByteArray original = (dir == "/" ? QByteArray() : dir) + '/' + name;
    const QByteArray recorded = trash->top.isEmpty() ? original
                                : trash->top == "/"  ? original.mid(1)
                                                     : original.mid(trash->top.size() + 1);
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QFile::decodeName(recorded), "/") +
        "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() +
        '\n';

    // The record is made first, under a name no other file has taken, so
    // that two programs never claim one name; a bounded number of names.
    for (int n = 0; n < kNameTries; ++n) {
        const QByteArray trashedName = n == 0 ? name : name + ' ' + QByteArray::number(n);
        const QByteArray info = infos + '/' + trashedName + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return refused(path, placeFailed(info, errno));
        }
        int error = writeAll(fd, record);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlink(info.constData());
            return refused(path, placeFailed(info, error));
        }
        const QByteArray target = files + '/' + trashedName;
        struct stat taken {};
        if (::lstat(target.constData(), &taken) == 0) {
            // A file without its record: the name stays taken.
            ::unlink(info.constData());
            continue;
        }
        if (::rename(native.constData(), target.constData()) != 0) {
            const int e = errno;
            ::unlink(info.constData());
            return refused(path, placeFailed(target, e));
        }
        if (where)
            *where = {file.absoluteFilePath(), QFile::decodeName(target), QFile::decodeName(info)};
        return {};
    }
    return refused(path, placeFailed(infos, EEXIST));
}

Failure restoreFromTrash(const Trashed& trashed)
{
    const QByteArray from = QFile::encodeName(trashed.inTrash);
    const QByteArray to = QFile::encodeName(trashed.original);
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return failureAt(trashed.original, failure::kPathFileAccess, qt_error_string(EEXIST));
    if (::rename(from.constData(), to.constData()) != 0)
        return failureAt(trashed.original, failure::kPathFileAccess, qt_error_string(errno));
    if (!trashed.info.isEmpty())
        ::unlink(QFile::encodeName(trashed.info).constData());
    return {};
}

} // namespace platform
