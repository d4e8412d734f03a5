#pragma once
// The file operations of the commands: tests, copies, deletions and image
// writes. Every file the program creates or replaces is written beside its
// target and renamed over it (replaceFile), so a failure leaves the previous
// file whole.

#include "platform/failure.h"

#include <QString>

#include <functional>

class QImage;
class QSaveFile;

namespace platform {

// An ordinary file: exists, is no directory, is not hidden.
[[nodiscard]] bool fileExists(const QString& path);
// Replaces an existing target whole or leaves it untouched; 53 when the
// source is missing. A symbolic link at the target is replaced, never
// written through.
[[nodiscard]] Failure copyFile(const QString& source, const QString& target);
// 53 when there is no such file.
[[nodiscard]] Failure deleteFile(const QString& path);
// Writes the image as a BMP file, replacing an existing file whole or
// leaving it untouched; like copyFile, never through a symbolic link.
[[nodiscard]] Failure writeBmp(const QImage& image, const QString& path);

// Creates or replaces target: fill writes the content into the file beside
// it and says whether that worked; only then is it renamed over the target.
// A symbolic link at the target is replaced, never written through.
[[nodiscard]] Failure replaceFile(const QString& target,
                                  const std::function<Failure(QSaveFile&)>& fill);

} // namespace platform
