#include "thumbnail/decoder.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thumbnail {

namespace {

// Opens the path for reading only if it is an ordinary file. A FIFO bearing a
// thumbnail's name would block a plain open until some writer turned up, and
// a device may never end; neither is a thumbnail.
bool openOrdinaryFile(QFile& file, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
#ifdef Q_OS_UNIX
    // Checked again on what was actually opened, without blocking, in case
    // the name was replaced after the test above.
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
#else
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

} // namespace

std::optional<QImage> decodeThumbnail(const QByteArray& bytes)
{
    if (bytes.size() < kBytes)
        return std::nullopt;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const auto* src = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x, src += 3)
            row[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

std::optional<QImage> readThumbnail(const QString& path)
{
    QFile file;
    if (!openOrdinaryFile(file, path))
        return std::nullopt;
    const QByteArray bytes = file.read(kBytes);
    file.close();
    return decodeThumbnail(bytes);
}

} // namespace thumbnail
