// What vorlin --play costs the game it starts: how much later the emulator
// starts through it than when started directly, at 10,000 files in sstates
// (the two take turns, so that the medians compare like with like); the
// resident memory of the keeper while the emulator runs at 10,000 files,
// its first take-in into an empty folder of versions included; and the
// processor time it takes while nothing is saved, at 1,000 files.
//
//   bench_play [--runs N]

#include "history/history.h"
#include "sstates/names.h"

#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// A home laid out as the emulator's Linux build keeps it, with `files`
// files in sstates (five states of 16 KB and five pictures a game) and the
// stand-in as the emulator.
bool layOut(const QString& home, int files)
{
    const QString emulatorDir = QDir(home).filePath(QStringLiteral(".epsxe"));
    const QString dir = sstates::stateDirectory(emulatorDir);
    if (!QDir().mkpath(dir) || !QDir().mkpath(QDir(home).filePath(QStringLiteral("bin"))))
        return false;
    const QByteArray state(16 * 1024, 's');
    const QByteArray picture(36864, 'p');
    for (int i = 0; i < files / 2; ++i) {
        const QString id = QStringLiteral("SLUS_%1.%2")
                               .arg(i / 100 / sstates::kSlotCount, 3, 10, QLatin1Char('0'))
                               .arg(i / sstates::kSlotCount % 100, 2, 10, QLatin1Char('0'));
        const int slot = i % sstates::kSlotCount + 1;
        QByteArray own = state;
        std::memcpy(own.data(), &i, sizeof i);
        if (!bench::writeFile(sstates::statePath(dir, sstates::stateFileName(id, slot)), own) ||
            !bench::writeFile(sstates::statePath(dir, sstates::thumbnailFileName(id, slot)),
                              picture))
            return false;
    }
    const QString emulator = QDir(emulatorDir).filePath(QStringLiteral("epsxe"));
    return QFile::copy(QStringLiteral(PLAY_STANDIN), emulator) &&
           QFile::setPermissions(emulator, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment environment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("PATH"), QDir(home).filePath(QStringLiteral("bin")));
    env.insert(QStringLiteral("PLAY_STANDIN_LOG"), QDir(home).filePath(QStringLiteral("started")));
    return env;
}

// How long after just before its start the stand-in noted its own, in ms.
double startedAfter(const QString& home, const QString& program, const QStringList& arguments)
{
    QFile::remove(QDir(home).filePath(QStringLiteral("started")));
    QProcess p;
    p.setProcessEnvironment(environment(home));
    p.setStandardOutputFile(QProcess::nullDevice());
    const qint64 before = bench::nowNs();
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    QFile f(QDir(home).filePath(QStringLiteral("started")));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return double(f.readAll().trimmed().toLongLong() - before) / 1e6;
}

// A field of /proc/<pid>/status in kB, or -1.
qint64 statusKb(qint64 pid, const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The processor time of pid so far, every thread's, those ended too, in ns
// (counted in the system's clock ticks).
qint64 cpuNs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // After the command's name in parentheses, which may hold blanks: the
    // state is the third field, user and system time the 14th and 15th.
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000000000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 21;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < args.size())
        runs = args.at(at + 1).toInt();

    // The program in a folder of its own: the build's holds a folder named
    // sstates.
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("vorlin"));
    if (!QFile::copy(QStringLiteral(VORLIN_PROGRAM), program))
        return 1;
    QTemporaryDir tenThousand;
    if (!layOut(tenThousand.path(), 10000))
        return 1;
    const QString home = tenThousand.path();
    const QString emulator = QDir(home).filePath(QStringLiteral(".epsxe/epsxe"));

    std::vector<double> viaPlay, direct, differences;
    for (int run = -1; run < runs; ++run) {
        const double a = startedAfter(home, program, {QStringLiteral("--play")});
        const double b = startedAfter(home, emulator, {});
        if (a < 0 || b < 0)
            return 1;
        if (run < 0)
            continue; // warms the caches
        viaPlay.push_back(a);
        direct.push_back(b);
        differences.push_back(a - b);
    }
    std::printf("the emulator started, 10,000 files: through vorlin --play %.2f ms, directly "
                "%.2f ms; later by %.2f ms (median of each run's own; goal: at most 15)\n",
                bench::median(viaPlay), bench::median(direct), bench::median(differences));

    const int memoryRuns = std::max(3, runs / 7);
    std::vector<double> peakMb, steadyMb;
    for (int run = 0; run < memoryRuns; ++run) {
        QDir(QDir(home).filePath(QStringLiteral(".epsxe/") + history::kFolderName))
            .removeRecursively();
        QProcess p;
        p.setProcessEnvironment(environment(home));
        p.start(program, {QStringLiteral("--play"), QStringLiteral("6000")});
        if (!p.waitForStarted())
            return 1;
        qint64 peak = 0;
        qint64 last = 0;
        while (!p.waitForFinished(20)) {
            const qint64 hwm = statusKb(p.processId(), "VmHWM");
            if (hwm > 0)
                peak = hwm;
            if (const qint64 rss = statusKb(p.processId(), "VmRSS"); rss > 0)
                last = rss;
        }
        peakMb.push_back(double(peak) / 1024);
        steadyMb.push_back(double(last) / 1024);
    }
    std::printf("resident while the emulator runs, 10,000 files: at most %.1f MB over the first "
                "take-in into an empty folder, %.1f MB after it (goal: at most 25)\n",
                bench::median(peakMb), bench::median(steadyMb));

    QTemporaryDir thousand;
    if (!layOut(thousand.path(), 1000))
        return 1;
    std::vector<double> share;
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        p.setProcessEnvironment(environment(thousand.path()));
        p.start(program, {QStringLiteral("--play"), QStringLiteral("19000")});
        if (!p.waitForStarted())
            return 1;
        // The first take-in is over by then.
        QThread::msleep(3000);
        const qint64 from = cpuNs(p.processId());
        const qint64 fromNs = bench::nowNs();
        QThread::msleep(15000);
        const qint64 used = cpuNs(p.processId()) - from;
        const qint64 elapsed = bench::nowNs() - fromNs;
        if (!p.waitForFinished(30000))
            return 1;
        share.push_back(100.0 * double(used) / double(elapsed));
    }
    std::printf("processor while nothing is saved, 1,000 files: %.2f %% of one core (goal: at "
                "most 1)\n",
                bench::median(share));
    return 0;
}
