#pragma once
// The emulator's thumbnail files: 128 x 96 pixels of blue, green and red
// bytes, top row first, no header.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace thumbnail {

inline constexpr int kWidth = 128;
inline constexpr int kHeight = 96;
inline constexpr int kBytes = kWidth * kHeight * 3; // 36,864

// The picture the bytes hold; nothing when there are fewer than 36,864 of
// them. Bytes past the picture are ignored.
[[nodiscard]] std::optional<QImage> decodeThumbnail(const QByteArray& bytes);

// Reads and decodes a thumbnail file. Nothing when it cannot be read or is too
// short; only the picture's bytes are read, however large the file.
[[nodiscard]] std::optional<QImage> readThumbnail(const QString& path);

} // namespace thumbnail
