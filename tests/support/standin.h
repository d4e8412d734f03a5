#pragma once
// A stand-in emulator: a shell script in the program directory under the
// emulator's name that records how it was started.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

// The script writes its working directory, its own path and its arguments,
// one to a line, its open descriptors and its environment, to logs outside
// the program directory (which a test may
// make read-only), renamed into place so the log is never seen half written.
// Its tools are named by their paths, so that it runs whatever PATH holds.
class StandIn {
  public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn()
    {
        if (m_watch >= 0)
            ::close(m_watch);
    }

    bool install(const QString& programDir, const QString& name, bool executable)
    {
        m_path = QDir(programDir).filePath(name);
        QFile f(m_path);
        const QByteArray script = "#!/bin/sh\nlog='" + QFile::encodeName(log()) + "'\n" +
                                  "{ pwd -P; printf '%s\\n' \"$0\" \"$@\"; } > \"$log.tmp\"\n"
                                  "/bin/ls -l /proc/self/fd > \"$log.fds\"\n"
                                  "/usr/bin/env > \"$log.env\"\n"
                                  "/bin/mv \"$log.tmp\" \"$log\"\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
            return false;
        f.close();
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
        if (!f.setPermissions(executable ? rw | QFile::ExeOwner : rw))
            return false;
        // The kernel opens the file to run it before the start returns, so
        // an open seen here tells "started" from "not yet" without waiting.
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return m_watch >= 0 && inotify_add_watch(m_watch, QFile::encodeName(m_path), IN_OPEN) >= 0;
    }

    [[nodiscard]] QString log() const { return m_logDir.filePath(QStringLiteral("started.log")); }

    [[nodiscard]] bool hasStarted() const
    {
        char events[4096];
        while (m_watch >= 0 && ::read(m_watch, events, sizeof events) > 0)
            m_started = true;
        return m_started;
    }

    // Forgets the opens seen so far, such as a test reading the script.
    void forgetOpens()
    {
        (void)hasStarted();
        m_started = false;
    }

    // Working directory, own path, arguments.
    [[nodiscard]] QStringList record() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The descriptors the emulator was started with, by number, each with
    // what it is ("0 -> /dev/null").
    [[nodiscard]] QStringList descriptors() const
    {
        QStringList fds;
        const QStringList lines = readLog(QStringLiteral(".fds"));
        for (const QString& line : lines) {
            const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
            if (arrow < 0)
                continue;
            const QString target = line.mid(arrow + 4);
            // The one the listing itself opened.
            if (QRegularExpression(QStringLiteral("^/proc/[0-9]+/fd$")).match(target).hasMatch())
                continue;
            fds.append(line.mid(line.lastIndexOf(QLatin1Char(' '), arrow - 1) + 1));
        }
        std::sort(fds.begin(), fds.end(), [](const QString& a, const QString& b) {
            return a.section(QLatin1Char(' '), 0, 0).toInt() <
                   b.section(QLatin1Char(' '), 0, 0).toInt();
        });
        return fds;
    }

    // The emulator's environment, "NAME=value" each.
    [[nodiscard]] QStringList environment() const { return readLog(QStringLiteral(".env")); }

  private:
    [[nodiscard]] QStringList readLog(const QString& suffix) const
    {
        QFile f(log() + suffix);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_logDir;
    QString m_path;
    int m_watch = -1;
    mutable bool m_started = false;
};

// While it lives, PATH is `dirs` alone: where a launch looks for the
// emulator after the program's own places is the test's choice.
class SearchPath {
  public:
    explicit SearchPath(const QStringList& dirs)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(dirs.join(QLatin1Char(':'))));
    }
    ~SearchPath() { qputenv("PATH", m_saved); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

  private:
    QByteArray m_saved;
};
