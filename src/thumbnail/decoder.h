#pragma once
// The emulator's thumbnail files: 128 x 96 pixels of blue, green and red
// bytes, top row first, no header.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

inline constexpr int kThumbnailWidth = 128;
inline constexpr int kThumbnailHeight = 96;
inline constexpr int kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3; // 36,864

// The picture the bytes hold; nothing when there are fewer than 36,864 of
// them. Bytes past the picture are ignored.
[[nodiscard]] std::optional<QImage> decodeThumbnail(const QByteArray& bytes);

// Reads and decodes a thumbnail file. Nothing when it cannot be read or is too
// short; only the picture's bytes are read, however large the file.
[[nodiscard]] std::optional<QImage> readThumbnail(const QString& path);

// The slot box a slot number paints: 1 to 5 their own, any other number 1.
[[nodiscard]] constexpr int slotBoxFor(int slotNumber)
{
    return slotNumber >= 1 && slotNumber <= 5 ? slotNumber : 1;
}
