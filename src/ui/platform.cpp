#include "ui/platform.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>

#include <functional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

Failure fileFailure(const QFileDevice& file, const QString& path)
{
    int code = failure::kPathFileAccess;
    switch (file.error()) {
    case QFileDevice::ResourceError:
        code = failure::kDiskFull;
        break;
    case QFileDevice::PermissionsError:
        code = failure::kPermissionDenied;
        break;
    default:
        break;
    }
    return {code, QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString()};
}

Failure notFound(const QString& path, int code = failure::kFileNotFound)
{
    return {code, QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                      QCoreApplication::translate("Platform", "No such file or directory")};
}

// QSaveFile writes to wherever a symbolic link points. A link in the state
// directory (an unzipped download may hold one) must not steer a copy or an
// image out of it, so a link in the target's place is removed and the new
// file takes its place; what the link pointed to is never touched.
Failure removeLink(const QString& target)
{
    if (!QFileInfo(target).isSymbolicLink())
        return {};
    QFile link(target);
    if (!link.remove())
        return fileFailure(link, target);
    return {};
}

} // namespace

// Every file the program creates or replaces goes through here: written
// beside the target and renamed over it, so a failed or interrupted write
// leaves the previous file whole and nothing beside it. Unbuffered, because a
// write that failed only in the flush inside commit() (a full disk) would not
// stop the rename. fill writes the content and says whether that worked.
Failure replaceFile(const QString& target, const std::function<Failure(QSaveFile&)>& fill)
{
    if (Failure f = removeLink(target); f.failed())
        return f;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fileFailure(out, target);
    if (Failure f = fill(out); f.failed()) {
        out.cancelWriting();
        return f;
    }
    if (!out.commit())
        return fileFailure(out, target);
    return {};
}

void Platform::processPendingEvents()
{
    QCoreApplication::processEvents();
}

bool Platform::fileExists(const QString& path) const
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

Failure Platform::copyFile(const QString& source, const QString& target) const
{
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return notFound(source);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return notFound(target, failure::kPathNotFound);
    if (!in.open(QIODevice::ReadOnly))
        return fileFailure(in, source);
    return replaceFile(target, [&](QSaveFile& out) -> Failure {
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size())
                return fileFailure(out, target);
        }
        if (in.error() != QFileDevice::NoError)
            return fileFailure(in, source);
        return {};
    });
}

Failure Platform::deleteFile(const QString& path) const
{
    if (!fileExists(path))
        return notFound(path);
    QFile file(path);
    if (!file.remove())
        return fileFailure(file, path);
    return {};
}

Failure Platform::writeBmp(const QImage& image, const QString& path) const
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return notFound(path, failure::kPathNotFound);
    // Encoded first, so that the file gets one write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
        return {failure::kPathFileAccess,
                QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    QCoreApplication::translate("Platform", "The picture could not be encoded")};
    return replaceFile(path, [&](QSaveFile& out) -> Failure {
        if (out.write(bytes) != bytes.size())
            return fileFailure(out, path);
        return {};
    });
}

Failure Platform::startProcess(const QString& program, const QStringList& arguments,
                               const QString& workingDir) const
{
    // Absolute, so the file tested here is the one that runs after the child
    // has changed to its working directory.
    const QFileInfo info(program);
    if (!info.isFile())
        return notFound(program);
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(QFileInfo(workingDir).absoluteFilePath());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    if (!process.startDetached())
        return {failure::kPathFileAccess,
                QDir::toNativeSeparators(program) + QStringLiteral(": ") + process.errorString()};
    return {};
}

void QtPlatform::messageBox(const QString& prompt)
{
    // The texts carry CR LF line breaks; the box wants plain line feeds.
    QString shown = prompt;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, shown, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
