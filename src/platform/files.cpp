#include "platform/files.h"

#include "platform/copysource.h"
#include "platform/files_p.h"
#include "platform/identity.h"
#include "platform/listing.h"
#include "platform/trash.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>

namespace platform {

Failure tooLarge(const QString& path)
{
    return failureAt(
        path, failure::kPathFileAccess,
        QCoreApplication::translate("Platform", "Larger than 64 MB, far more than any state"));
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

qint64 freeBytes(const QString& path)
{
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool anythingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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
            return failureAt(path, failure::kDiskFull, diskFullReason());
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

bool sameContent(const QString& a, const QString& b)
{
    QFile fa;
    QFile fb;
    return openOrdinaryFile(fa, a) && openOrdinaryFile(fb, b) && fa.size() == fb.size() &&
           sameContent(fa, fb);
}

namespace {

// The piece a comparison reads at a time.
constexpr qint64 kCompareChunk = 64 * 1024;

} // namespace

ByteComparison::ByteComparison(QIODevice& file)
    : m_file(&file)
    , m_buffer(kCompareChunk, Qt::Uninitialized)
{
}

void ByteComparison::feed(const char* data, qint64 size)
{
    while (m_matching && size > 0) {
        const qint64 n = m_file->read(m_buffer.data(), std::min<qint64>(size, m_buffer.size()));
        if (n <= 0 || std::memcmp(m_buffer.constData(), data, size_t(n)) != 0) {
            m_matching = false;
            return;
        }
        data += n;
        size -= n;
    }
}

bool ByteComparison::same()
{
    char extra = 0;
    return m_matching && m_file->read(&extra, 1) == 0;
}

bool sameContent(QIODevice& a, QIODevice& b)
{
    ByteComparison comparison(a);
    QByteArray chunk(kCompareChunk, Qt::Uninitialized);
    qint64 n = 0;
    while (comparison.matching() && (n = b.read(chunk.data(), chunk.size())) > 0)
        comparison.feed(chunk.constData(), n);
    return n == 0 && comparison.same();
}

CopyFinder::CopyFinder(const QString& dir)
    : m_dir(dir)
    , m_entries(list(dir))
{
}

QStringList CopyFinder::likelyCopies(const QString& name) const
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

QString CopyFinder::search(const QString& name, qint64 size,
                           const std::function<bool(const QString&, const Entry*)>& same,
                           const std::function<bool(const Entry&)>& itself) const
{
    // A file written or set aside for a change may never stay, so it is no
    // copy of anything.
    const auto candidate = [](const QString& n) { return !n.startsWith(kWorkPrefix); };
    for (const QString& likely : likelyCopies(name)) {
        if (candidate(likely) && same(likely, nullptr))
            return likely;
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
}

QString CopyFinder::find(const QString& path) const
{
    const QString found = findCopy(path);
    if (found.isEmpty())
        return {};
    m_found.emplace_back(QFileInfo(path).fileName(), found);
    return QDir(m_dir).filePath(found);
}

QString findCopyOf(const QString& path, const QString& dir)
{
    return CopyFinder(dir).find(path);
}

Failure writeBmp(const QImage& image, const QString& path, const QString& madeFrom)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return notFound(path, failure::kPathNotFound);
    // Encoded first, so that the file gets one write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
        return failureAt(
            path, failure::kPathFileAccess,
            QCoreApplication::translate("Platform", "The picture could not be encoded"));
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
