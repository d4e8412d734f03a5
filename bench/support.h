#pragma once
// Small helpers the benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// The middle of the runs (the upper of the two middles of an even count): a
// single slow run on a shared machine moves it little.
[[nodiscard]] inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Writes a file of a benchmark's layout whole; false when it could not.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& bytes = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The steady clock in nanoseconds: on Linux one clock for every process, so
// a child can tell how long ago its parent started it.
inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The first frame of a start-up of vorlin_firstframe (program) on
// programDir, in ms as it reports it; -1 when it failed.
inline double firstFrameMs(const QString& program, const QString& programDir)
{
    QProcess p;
    p.setProgram(program);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setArguments({programDir, QString::number(nowNs())});
    p.start();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    for (const QByteArray& f : p.readAllStandardOutput().trimmed().split(' ')) {
        if (f.startsWith("frame_ms="))
            return f.mid(9).toDouble();
    }
    return -1;
}

} // namespace bench
