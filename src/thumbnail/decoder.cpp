#include "thumbnail/decoder.h"

#include <QFile>

std::optional<QImage> decodeThumbnail(const QByteArray& bytes)
{
    if (bytes.size() < kThumbnailBytes)
        return std::nullopt;
    QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    const auto* src = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < kThumbnailHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kThumbnailWidth; ++x, src += 3)
            row[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

std::optional<QImage> readThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kThumbnailBytes);
    file.close();
    return decodeThumbnail(bytes);
}
