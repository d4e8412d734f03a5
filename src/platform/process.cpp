#include "platform/process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>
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

} // namespace platform
