#pragma once
// What the commands need from the outside world: messages, the save dialog,
// file tests and copies, deletions, image writes and starting a process.
// Commands reach all of it through Platform, so a test can read the messages
// a command shows and answer its dialogs without a person at the screen,
// while the files and processes stay real.

#include <QString>
#include <QStringList>

#include <functional>

class QImage;
class QSaveFile;
class QWidget;

namespace failure {
// Codes a step of a command may fail with. A command that goes on after
// failures keeps the most recent one (a Failure, empty at its start) and
// tests it for a single code at its end.
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
} // namespace failure

struct Failure {
    int code = 0;   // 0: the step succeeded
    QString reason; // the system's words, for the user

    [[nodiscard]] bool failed() const { return code != 0; }
    // The most recent failure replaces an earlier one; success changes nothing.
    void record(const Failure& step)
    {
        if (step.failed())
            *this = step;
    }
};

// Every file the program creates or replaces goes through here: written
// beside the target and renamed over it, so a failed or interrupted write
// leaves the previous file whole and nothing beside it. fill writes the
// content and says whether that worked.
[[nodiscard]] Failure replaceFile(const QString& target,
                                  const std::function<Failure(QSaveFile&)>& fill);

struct SaveDialogRequest {
    QWidget* owner = nullptr;
    QString filter; // "description|pattern|..." pairs
    QString title;
    QString initialDir;
    QString defaultName;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Modal, OK only, no icon, caption "Vorlin"; returns when closed.
    virtual void messageBox(const QString& prompt) = 0;
    // The chosen full path, or the empty text when the user cancels.
    virtual QString saveDialog(const SaveDialogRequest& request) = 0;
    // Runs queued window events, repainting among them, once.
    virtual void processPendingEvents();

    // An ordinary file: exists, is no directory, is not hidden.
    [[nodiscard]] bool fileExists(const QString& path) const;
    // Replaces an existing target whole or leaves it untouched; 53 when the
    // source is missing. A symbolic link at the target is replaced, never
    // written through.
    [[nodiscard]] Failure copyFile(const QString& source, const QString& target) const;
    // 53 when there is no such file.
    [[nodiscard]] Failure deleteFile(const QString& path) const;
    // Writes the image as a BMP file, replacing an existing file whole or
    // leaving it untouched; like copyFile, never through a symbolic link.
    [[nodiscard]] Failure writeBmp(const QImage& image, const QString& path) const;
    // Starts the program detached, with no shell; 53 when it does not exist.
    [[nodiscard]] Failure startProcess(const QString& program, const QStringList& arguments,
                                       const QString& workingDir) const;

    // The window is laid out in logical pixels, 15 twips to each.
    [[nodiscard]] static int twipsPerPixelX() { return 15; }
    [[nodiscard]] static int twipsPerPixelY() { return 15; }
};

// The platform of the running program: real message boxes and dialogs.
class QtPlatform : public Platform {
  public:
    void messageBox(const QString& prompt) override;
    QString saveDialog(const SaveDialogRequest& request) override;
};

// The caption of every message box.
inline const QString kAppTitle = QStringLiteral("Vorlin");
