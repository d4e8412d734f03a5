#pragma once
// How a step of a command fails: a code, the file it is about and the
// system's words for it. A command that goes on after failures keeps the
// most recent one (a Failure, empty at its start) and tests it for a single
// code at its end.

#include <QString>

class QFileDevice;

namespace platform {

namespace failure {
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
// The program's own, beyond the platform's: the trash cannot take a file.
inline constexpr int kTrashRefused = 1001;
} // namespace failure

struct Failure {
    int code = 0;   // 0: the step succeeded
    QString reason; // the system's words, without the path
    // The file the failure is about; may be empty. Last, with a default, so
    // that a failure of no file is written {code, reason}.
    QString path = {};

    [[nodiscard]] bool failed() const { return code != 0; }
    // The most recent failure replaces an earlier one; success changes nothing.
    void record(const Failure& step)
    {
        if (step.failed())
            *this = step;
    }
    // For the user: "path: reason", the path as the system writes it; the
    // reason alone when the failure names no file.
    [[nodiscard]] QString message() const;
};

// A failure about path with the system's reason.
[[nodiscard]] Failure failureAt(const QString& path, int code, const QString& reason);
// The failure of a file operation on path, with the system's reason.
[[nodiscard]] Failure fileFailure(const QFileDevice& file, const QString& path);
// No file (53), or no directory for it (76), at path.
[[nodiscard]] Failure notFound(const QString& path, int code = failure::kFileNotFound);

} // namespace platform
