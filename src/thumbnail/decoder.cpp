/*
 * Turns packed blue, green, red bytes into a 32-bit image; the file reader fetches at most one
 * picture's worth and leaves the length check to the byte decoder.
 */
#include "thumbnail/decoder.h"

#include "platform/listing.h"

#include <QFile>

namespace thumbnail {

std::optional<QImage> decodeThumbnail(const QByteArray& bytes)
{
    if (bytes.size() < kBytes)
        return std::nullopt;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const auto* src = reinterpret_cast<const uchar*>(bytes.constData());
    // The source has no padding between rows, so src runs straight on: row 1 starts at byte 384.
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
    if (!platform::openOrdinaryFile(file, path))
        return std::nullopt;
    const QByteArray bytes = file.read(kBytes);
    file.close();
    return decodeThumbnail(bytes);
}

} // namespace thumbnail
