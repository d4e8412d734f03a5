#include "platform/process.h"
#include "platform/process_p.h"

#include <QFileInfo>

#include <optional>

namespace platform {

namespace {

// Set by keepChildEnvironment().
std::optional<std::vector<std::string>> g_keptEnvironment;

} // namespace

std::vector<std::string> childEnvironment()
{
    return g_keptEnvironment ? *g_keptEnvironment : currentEnvironment();
}

Failure startFailure(const QString& program, const QString& reason)
{
    return failureAt(program, failure::kPathFileAccess, reason);
}

void keepChildEnvironment()
{
    if (!g_keptEnvironment)
        g_keptEnvironment = currentEnvironment();
}

Failure startProcess(const QString& program, const QStringList& arguments,
                     const QString& workingDir)
{
    // Absolute, so the file tested here is the one that runs after the child
    // has changed to its working directory.
    const QFileInfo info(program);
    if (!info.isFile())
        return notFound(program);
    const QString dir = workingDir.isEmpty() ? QString() : QFileInfo(workingDir).absoluteFilePath();
    return startDetached(info.absoluteFilePath(), arguments, dir);
}

} // namespace platform
