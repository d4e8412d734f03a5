// Starting a program on POSIX systems, forked and executed here rather than
// by Qt, and what the running one keeps to itself there.

#include "platform/process.h"
#include "platform/process_p.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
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

// What exec needs, made before the fork: after it the child may only call
// the system.
struct ChildCall {
    std::vector<QByteArray> argBytes;
    std::vector<char*> argv;
    std::vector<std::string> env;
    std::vector<char*> envp;
    QByteArray dir;
};

ChildCall childCall(std::vector<QByteArray> argBytes, QByteArray dir)
{
    ChildCall call;
    call.argBytes = std::move(argBytes);
    for (QByteArray& a : call.argBytes)
        call.argv.push_back(a.data());
    call.argv.push_back(nullptr);
    call.env = childEnvironment();
    for (const std::string& var : call.env)
        call.envp.push_back(const_cast<char*>(var.c_str()));
    call.envp.push_back(nullptr);
    call.dir = std::move(dir);
    return call;
}

// In the forked child: the signals as a new program expects them, no
// descriptor of ours beyond the standard three, then the program; errno
// goes to report when it cannot be run.
[[noreturn]] void execChild(const ChildCall& call, int report)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    closeOnExecFrom3();
    if (call.dir.isEmpty() || ::chdir(call.dir.constData()) == 0)
        ::execve(call.argv[0], call.argv.data(), call.envp.data());
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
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
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    const ChildCall call = childCall(std::move(argBytes), QFile::encodeName(workingDir));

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
        execChild(call, report[1]);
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

// A front-end that ends its emulator (an exit key, closing the game) ends
// us, and the signal is passed on: the emulator ends and its last saves are
// kept, and nothing stays running that nobody knows of.
void forwardSignalsTo(pid_t child)
{
    g_waited = sig_atomic_t(child);
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The first and last of the characters that hold a byte that is no UTF-8.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

// An argument as the system takes it: UTF-8, or, where it holds escaped
// bytes, those bytes as they came.
QByteArray argumentBytes(const QString& argument)
{
    const bool escaped = std::any_of(argument.cbegin(), argument.cend(), [](QChar c) {
        return c.unicode() >= kFirstEscape && c.unicode() <= kLastEscape;
    });
    if (!escaped)
        return argument.toUtf8();
    QByteArray bytes;
    for (const QChar c : argument)
        bytes.append(char(c.unicode() >= kFirstEscape ? c.unicode() - 0xDC00 : c.unicode()));
    return bytes;
}

} // namespace

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes) {
            // Not UTF-8 (a name in an older encoding): every byte beyond
            // ASCII escaped, so that it goes on unchanged.
            text.clear();
            for (const char b : bytes)
                text.append(uchar(b) < 0x80 ? QChar(uchar(b)) : QChar(char16_t(0xDC00 + uchar(b))));
        }
        arguments.append(text);
    }
    return arguments;
}

struct WaitedProcess::Running {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    int endFd = -1; // readable once it has ended, where the kernel gives one
};

WaitedProcess::WaitedProcess() = default;

WaitedProcess::~WaitedProcess()
{
    // Left running: the player's game is not ended because we are.
    if (m_running && !m_running->ended)
        static_cast<void>(waitForEnd(-1));
    if (m_running && m_running->endFd >= 0)
        ::close(m_running->endFd);
}

// Forked and executed as startDetached() does, but as our child, in our
// session, so that we can wait for it and the terminal's signals reach it.
Failure WaitedProcess::start(const QString& program, const QStringList& arguments,
                             const QString& workingDir)
{
    const QFileInfo info(program);
    if (!info.isFile())
        return notFound(program);
    std::vector<QByteArray> argBytes{QFile::encodeName(info.absoluteFilePath())};
    for (const QString& a : arguments)
        argBytes.push_back(argumentBytes(a));
    const ChildCall call = childCall(
        std::move(argBytes), workingDir.isEmpty()
                                 ? QByteArray()
                                 : QFile::encodeName(QFileInfo(workingDir).absoluteFilePath()));

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return startFailure(program, QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t child = ::fork();
    if (child == 0)
        execChild(call, report[1]);
    const int forkError = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return startFailure(program, QString::fromLocal8Bit(std::strerror(forkError)));
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    m_running = std::make_unique<Running>();
    m_running->pid = child;
    if (got > 0) {
        static_cast<void>(waitForEnd(-1));
        m_running.reset();
        return startFailure(program, QString::fromLocal8Bit(std::strerror(error)));
    }
#if defined(SYS_pidfd_open)
    m_running->endFd = int(::syscall(SYS_pidfd_open, child, 0));
#endif
    forwardSignalsTo(child);
    return {};
}

bool WaitedProcess::waitForEnd(int ms)
{
    if (!m_running || m_running->ended)
        return true;
    Running& r = *m_running;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(r.pid, &status, ms < 0 ? 0 : WNOHANG);
        if (got == r.pid) {
            r.status = status;
            r.ended = true;
            g_waited = 0;
            return true;
        }
        if (got < 0 && errno != EINTR) {
            // Not ours to wait for any more: nothing to tell of it.
            r.ended = true;
            g_waited = 0;
            return true;
        }
        const qint64 left = ms < 0 ? -1 : ms - waited.elapsed();
        if (ms >= 0 && left <= 0)
            return false;
        if (got < 0)
            continue; // a signal, passed on
        // Where the kernel gives no descriptor for the end, a look every
        // 10 ms.
        if (r.endFd >= 0) {
            pollfd end{r.endFd, POLLIN, 0};
            ::poll(&end, 1, int(left));
        } else {
            ::usleep(useconds_t(std::min<qint64>(left, 10) * 1000));
        }
    }
}

int WaitedProcess::exitCode() const
{
    if (!m_running || !m_running->ended)
        return 0;
    // As a shell tells a program a signal ended.
    constexpr int kSignalled = 128;
    const int status = m_running->status;
    return WIFSIGNALED(status) ? kSignalled + WTERMSIG(status) : WEXITSTATUS(status);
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

QString programDirectory()
{
    // Where Qt's applicationDirPath() looks too, without the application
    // object it needs.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

} // namespace platform
