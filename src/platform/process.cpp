#include "platform/process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <vector>
#endif

namespace platform {

Failure startProcess(const QString& program, const QStringList& arguments,
                     const QString& workingDir)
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

QString programDirectory()
{
    // Where Qt's applicationDirPath() looks too, without the application
    // object it needs.
#ifdef Q_OS_WIN
    std::vector<wchar_t> path(32768);
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (size == 0 || size >= path.size())
        return {};
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(size))))
        .absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
#endif
}

} // namespace platform
