// Starting a program on POSIX systems, forked and executed here rather than
// by Qt, and what the running one keeps to itself there.

#include "platform/process.h"
#include "platform/process_p.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Marks every descriptor from 3 on close-on-exec, so that the program that
// is executed next gets the standard three only, while a descriptor that is
// to report a failed exec stays open until then. Runs in a forked child, so
// it calls nothing but the system.
void closeOnExecFrom3()
{
#if defined(SYS_close_range)
    constexpr unsigned kCloseRangeCloexec = 1u << 2; // CLOSE_RANGE_CLOEXEC
    if (::syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0)
        return;
#endif
    // Kernels before 5.11: every descriptor the limit allows.
    struct rlimit limit;
    int highest = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    for (int fd = 3; fd < highest; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

// Starts program detached: forked twice so that it belongs to no process of
// ours, in a session of its own, in the child environment and with no
// descriptor of ours beyond the standard three. QProcess::startDetached
// hands on every descriptor not marked close-on-exec, the web engine's
// sockets and shared memory among them, which then keep the engine's
// processes alive as long as the emulator runs; Qt before 6.6 has no way to
// stop that.
Failure startDetached(const QString& program, const QStringList& arguments,
                      const QString& workingDir)
{
    // Everything the child needs is made now: after the fork it may only
    // call the system.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes{path};
    for (const QString& a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    const std::vector<std::string> env = childEnvironment();
    for (const std::string& var : env)
        envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workingDir);

    // The child writes errno here when it cannot run the program; the pipe
    // closes unwritten when the exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return startFailure(program, QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                (void)!::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        closeOnExecFrom3();
        if (dir.isEmpty() || ::chdir(dir.constData()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return startFailure(program, QString::fromLocal8Bit(std::strerror(forkError)));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0)
        return startFailure(program, QString::fromLocal8Bit(std::strerror(error)));
    return {};
}

namespace {

// The waited-for program, for the signal handler.
volatile sig_atomic_t g_waited = 0;

void forwardSignal(int signal)
{
    if (const pid_t child = g_waited; child > 0)
        ::kill(child, signal);
}

} // namespace

void prepareWaited(QProcess& process)
{
    Q_UNUSED(process);
}

// A front-end that ends its emulator (an exit key, closing the game) ends
// us, and the signal is passed on: the emulator ends and its last saves are
// kept, and nothing stays running that nobody knows of.
void waitedStarted(const QProcess& process)
{
    g_waited = sig_atomic_t(process.processId());
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int exitCodeOf(const QProcess& process)
{
    // Qt gives the signal's number as the code of a crash.
    constexpr int kSignalled = 128;
    return process.exitStatus() == QProcess::CrashExit ? kSignalled + process.exitCode()
                                                       : process.exitCode();
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> env;
    for (char** var = environ; var && *var; ++var)
        env.emplace_back(*var);
    return env;
}

void storeNoSettings()
{
    static const bool redirected = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    Q_UNUSED(redirected);
}

// storeNoSettings() leaves Qt no place to store them.
struct DialogSettingsAsFound::Found {};

DialogSettingsAsFound::DialogSettingsAsFound() = default;
DialogSettingsAsFound::~DialogSettingsAsFound() = default;

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    return arguments;
}

QString programDirectory()
{
    // Where Qt's applicationDirPath() looks too, without the application
    // object it needs.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

} // namespace platform
