#include "platform/files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace platform {

namespace {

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

bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

Failure copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return notFound(source);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return notFound(target, failure::kPathNotFound);
    if (!in.open(QIODevice::ReadOnly))
        return fileFailure(in, source);
    return replaceFile(target, [&](QSaveFile& out) -> Failure {
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size())
                return fileFailure(out, target);
        }
        if (in.error() != QFileDevice::NoError)
            return fileFailure(in, source);
        return {};
    });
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

Failure writeBmp(const QImage& image, const QString& path)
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
    return replaceFile(path, [&](QSaveFile& out) -> Failure {
        if (out.write(bytes) != bytes.size())
            return fileFailure(out, path);
        return {};
    });
}

} // namespace platform
