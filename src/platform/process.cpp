#include "platform/process.h"
#include "platform/process_p.h"

#include <QFileInfo>
#include <QProcess>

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

WaitedProcess::WaitedProcess() = default;

WaitedProcess::~WaitedProcess()
{
    // Left running: the player's game is not ended because we are.
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(-1);
}

Failure WaitedProcess::start(const QString& program, const QStringList& arguments,
                             const QString& workingDir)
{
    const QFileInfo info(program);
    if (!info.isFile())
        return notFound(program);
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(info.absoluteFilePath());
    m_process->setArguments(arguments);
    if (!workingDir.isEmpty())
        m_process->setWorkingDirectory(QFileInfo(workingDir).absoluteFilePath());
    // A front-end that reads the emulator's output, or feeds it, still does.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    prepareWaited(*m_process);
    m_process->start();
    if (!m_process->waitForStarted(-1))
        return startFailure(program, m_process->errorString());
    waitedStarted(*m_process);
    return {};
}

bool WaitedProcess::waitForEnd(int ms)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(ms) || m_process->state() == QProcess::NotRunning;
}

int WaitedProcess::exitCode() const
{
    return m_process ? exitCodeOf(*m_process) : 0;
}

} // namespace platform
