#pragma once
// Pictures written in the emulator's thumbnail layout, for the tests, the
// benchmarks and the demo tool; the program itself only reads thumbnails.

#include <QByteArray>
#include <QImage>

namespace thumbnail {

// The bytes of a thumbnail file showing the picture's first 128 x 96 pixels.
[[nodiscard]] QByteArray encodeThumbnail(const QImage& picture);

// Thumbnail bytes in which neighbouring pixels differ, as in a real picture,
// so that a shifted row or a swapped colour shows; each seed its own.
[[nodiscard]] QByteArray patternThumbnail(int seed = 0);

} // namespace thumbnail
