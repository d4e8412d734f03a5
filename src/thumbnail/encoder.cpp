/*
 * Makes thumbnail bytes from a picture or from a formula, kBytes of them either way.
 */
#include "thumbnail/encoder.h"

#include "thumbnail/decoder.h"

namespace thumbnail {

QByteArray encodeThumbnail(const QImage& picture)
{
    // The loops read each pixel as a QRgb, so other formats are converted first.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    bytes.reserve(kBytes);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            bytes.append(char(qBlue(row[x])));
            bytes.append(char(qGreen(row[x])));
            bytes.append(char(qRed(row[x])));
        }
    }
    return bytes;
}

QByteArray patternThumbnail(int seed)
{
    QByteArray bytes(kBytes, '\0');
    // A row is 384 bytes, so i / 384 adds the row number: with seed 0, byte 384 is (2688 + 1) &
    // 0xFF = 129.
    for (int i = 0; i < kBytes; ++i)
        bytes[i] = char((i * 7 + seed * 31 + i / 384) & 0xFF);
    return bytes;
}

} // namespace thumbnail
