// The thumbnail decoder on any bytes: a 128 x 96 picture of exactly the
// first 36,864 of them when there are that many, nothing otherwise.

#include "check.h"
#include "thumbnail/decoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QImage> image = thumbnail::decodeThumbnail(bytes);
    if (size < size_t(thumbnail::kBytes)) {
        FUZZ_CHECK(!image);
        return 0;
    }
    FUZZ_CHECK(image && !image->isNull());
    FUZZ_CHECK(image->width() == thumbnail::kWidth && image->height() == thumbnail::kHeight);
    // Blue, green, red per pixel, top row first; the bytes after the picture
    // play no part.
    for (int y = 0; y < thumbnail::kHeight; ++y) {
        for (int x = 0; x < thumbnail::kWidth; ++x) {
            const uint8_t* p = data + 3 * (thumbnail::kWidth * y + x);
            FUZZ_CHECK(image->pixel(x, y) == qRgb(p[2], p[1], p[0]));
        }
    }
    return 0;
}
