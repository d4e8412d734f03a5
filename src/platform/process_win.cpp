// Starting a program on Windows, through Qt, minimised as the emulator
// expects; and what the running one keeps to itself there, where Qt's user
// settings live in the registry.

#include "platform/process.h"
#include "platform/process_p.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QVariantMap>

#include <qt_windows.h>
#include <shellapi.h>

namespace platform {

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> env;
    const QStringList vars = QProcessEnvironment::systemEnvironment().toStringList();
    for (const QString& var : vars)
        env.push_back(var.toStdString());
    return env;
}

Failure startDetached(const QString& program, const QStringList& arguments, const QString& dir)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(dir);
    QProcessEnvironment env;
    const std::vector<std::string> vars = childEnvironment();
    for (const std::string& var : vars) {
        const QString text = QString::fromStdString(var);
        const qsizetype eq = text.indexOf(QLatin1Char('='), 1);
        if (eq > 0)
            env.insert(text.left(eq), text.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
    if (!process.startDetached())
        return startFailure(program, process.errorString());
    return {};
}

namespace {

// A front-end that ends its emulator ends us: the emulator is in a job that
// ends it when the last handle to the job closes, ours, which only the end
// of this program closes, however it ends. Where the system gives no job the
// emulator simply outlives us, as a detached one does.
void endsWithUs(const QProcess& process)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    HANDLE child =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    const bool assigned =
        child &&
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
        AssignProcessToJobObject(job, child);
    if (child)
        CloseHandle(child);
    if (!assigned)
        CloseHandle(job);
}

} // namespace

struct WaitedProcess::Running {
    QProcess process;
};

WaitedProcess::WaitedProcess() = default;

WaitedProcess::~WaitedProcess()
{
    // Left running: the player's game is not ended because we are.
    if (m_running && m_running->process.state() != QProcess::NotRunning)
        m_running->process.waitForFinished(-1);
}

Failure WaitedProcess::start(const QString& program, const QStringList& arguments,
                             const QString& workingDir)
{
    const QFileInfo info(program);
    if (!info.isFile())
        return notFound(program);
    m_running = std::make_unique<Running>();
    QProcess& process = m_running->process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(QFileInfo(workingDir).absoluteFilePath());
    // A front-end that reads the emulator's output, or feeds it, still does.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
    process.start();
    if (!process.waitForStarted(-1))
        return startFailure(program, process.errorString());
    endsWithUs(process);
    return {};
}

bool WaitedProcess::waitForEnd(int ms)
{
    if (!m_running || m_running->process.state() == QProcess::NotRunning)
        return true;
    return m_running->process.waitForFinished(ms) ||
           m_running->process.state() == QProcess::NotRunning;
}

int WaitedProcess::exitCode() const
{
    // The code Windows gives, whatever ended it.
    return m_running ? m_running->process.exitCode() : 0;
}

void storeNoSettings()
{
    // The registry has no place that cannot be written: DialogSettingsAsFound
    // keeps it as it was instead.
}

// What the dialog's key held when it was found: the first level of it that
// was missing, or the values there.
struct DialogSettingsAsFound::Found {
    // Where QSettings(UserScope, "QtProject") puts the dialog's group.
    inline static const QString kRoot = QStringLiteral("HKEY_CURRENT_USER\\Software");
    inline static const QStringList kLevels = {QStringLiteral("QtProject"),
                                               QStringLiteral("OrganizationDefaults"),
                                               QStringLiteral("FileDialog")};
    QString parent;
    QString missing;
    QVariantMap values;
};

DialogSettingsAsFound::DialogSettingsAsFound()
    : m_found(std::make_unique<Found>())
{
    QString parent = Found::kRoot;
    for (const QString& level : Found::kLevels) {
        if (!QSettings(parent, QSettings::NativeFormat).childGroups().contains(level)) {
            m_found->parent = parent;
            m_found->missing = level;
            return;
        }
        parent += QLatin1Char('\\') + level;
    }
    const QSettings found(parent, QSettings::NativeFormat);
    for (const QString& key : found.allKeys())
        m_found->values.insert(key, found.value(key));
}

DialogSettingsAsFound::~DialogSettingsAsFound()
{
    if (!m_found->missing.isEmpty()) {
        QSettings(m_found->parent, QSettings::NativeFormat).remove(m_found->missing);
        return;
    }
    QSettings group(Found::kRoot + QLatin1Char('\\') + Found::kLevels.join(QLatin1Char('\\')),
                    QSettings::NativeFormat);
    group.remove(QString());
    for (auto it = m_found->values.cbegin(); it != m_found->values.cend(); ++it)
        group.setValue(it.key(), it.value());
}

QStringList commandLineArguments(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    QStringList arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
    return arguments;
}

QString programDirectory()
{
    // Where Qt's applicationDirPath() looks too, without the application
    // object it needs.
    std::vector<wchar_t> path(32768);
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (size == 0 || size >= path.size())
        return {};
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(size))))
        .absolutePath();
}

} // namespace platform
