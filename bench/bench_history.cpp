// What keeping earlier versions costs: the first take-in of 500 states of
// 1 MB with their pictures, side by side with cp of the same files into an
// empty folder (the runs take turns, so that the medians compare like with
// like), the longest step the window's thread takes meanwhile, and a later
// start with nothing new at 10,000 files, which must read no file whose size
// and time are unchanged.
//
//   bench_history [--runs N] [--later]   (--later: only the later start)

#include "history/history.h"
#include "sstates/cataloguewatch.h"
#include "sstates/lookcost.h"
#include "sstates/names.h"
#include "ui/versions.h"

#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray randomBytes(QRandomGenerator& r, int size)
{
    QByteArray b(size, Qt::Uninitialized);
    r.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return b;
}

// A state directory of `games` games with all five slots, each a state of
// stateSize bytes and a 36 KB picture.
bool layOut(const QString& programDir, int states, int stateSize, QRandomGenerator& r)
{
    const QString dir = sstates::stateDirectory(programDir);
    if (!QDir().mkpath(dir))
        return false;
    for (int i = 0; i < states; ++i) {
        const QString id = QStringLiteral("SLUS_%1.%2")
                               .arg(i / 100 / sstates::kSlotCount, 3, 10, QLatin1Char('0'))
                               .arg(i / sstates::kSlotCount % 100, 2, 10, QLatin1Char('0'));
        const int slot = i % sstates::kSlotCount + 1;
        if (!bench::writeFile(sstates::statePath(dir, sstates::stateFileName(id, slot)),
                              randomBytes(r, stateSize)) ||
            !bench::writeFile(sstates::statePath(dir, sstates::thumbnailFileName(id, slot)),
                              randomBytes(r, 36864)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < args.size())
        runs = args.at(at + 1).toInt();
    QRandomGenerator r(20261224);
    const bool laterOnly = args.contains(QStringLiteral("--later"));

    QTemporaryDir big;
    if (!laterOnly) {
        if (!layOut(big.path(), 500, 1 << 20, r))
            return 1;
        const QString stateDir = sstates::stateDirectory(big.path());
        std::vector<double> takeInMs, cpMs;
        for (int run = 0; run < runs; ++run) {
            QDir(QDir(big.path()).filePath(history::kFolderName)).removeRecursively();
            QTemporaryDir target;
            QElapsedTimer t;
            t.start();
            const int rc = QProcess::execute(
                QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\"/* \"$1\""),
                                       stateDir, target.path()});
            cpMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (rc != 0)
                return 1;
            t.start();
            const history::TakeIn took = history::Folder(stateDir).takeIn();
            takeInMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (took.kept != 500 || took.failure.failed())
                return 1;
        }
        std::printf("first take-in, 500 states of 1 MB with pictures: %.1f ms; cp of the same: "
                    "%.1f ms; ratio %.2f (goal: at most 1.5)\n",
                    bench::median(takeInMs), bench::median(cpMs),
                    bench::median(takeInMs) / bench::median(cpMs));
    }

    // The window's thread while versions are taken in: the keeper's work is
    // on its own thread; the longest gap between two ticks of a 1 ms timer
    // here is the longest step the window would have to wait.
    if (!laterOnly) {
        // The longest gap between two ticks of a 1 ms timer on this thread
        // while `work` runs until it quits the loop.
        const auto longestStep = [](const std::function<void(QEventLoop&)>& work) {
            QElapsedTimer sinceTick;
            qint64 longestNs = 0;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
                longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
                sinceTick.start();
            });
            QEventLoop loop;
            tick.start(1);
            sinceTick.start();
            work(loop);
            loop.exec();
            return double(longestNs) / 1e6;
        };
        std::vector<double> busyMs, idleMs;
        for (int run = 0; run < runs; ++run) {
            QDir(QDir(big.path()).filePath(history::kFolderName)).removeRecursively();
            QElapsedTimer took;
            took.start();
            history::SharedFolder folder(sstates::stateDirectory(big.path()));
            ui::Versions keeper(folder);
            busyMs.push_back(longestStep([&](QEventLoop& loop) {
                QObject::connect(&keeper, &ui::Versions::tookIn, &loop, &QEventLoop::quit);
                keeper.takeIn();
            }));
            const int ms = int(took.elapsed());
            idleMs.push_back(longestStep(
                [&](QEventLoop& loop) { QTimer::singleShot(ms, &loop, &QEventLoop::quit); }));
        }
        std::printf("the window's longest step while 500 states are taken in: %.1f ms, and in as "
                    "long with nothing to do: %.1f ms (goal: at most 5)\n",
                    bench::median(busyMs), bench::median(idleMs));
    }

    // A slot's menu opened while those 500 states are taken in: the menu
    // has the shared folder only while the take-in is not recording, so
    // this is how long the window waits for it.
    if (!laterOnly) {
        std::vector<double> waitMs;
        for (int run = 0; run < runs; ++run) {
            QDir(QDir(big.path()).filePath(history::kFolderName)).removeRecursively();
            history::SharedFolder folder(sstates::stateDirectory(big.path()));
            ui::Versions keeper(folder);
            QEventLoop loop;
            QObject::connect(&keeper, &ui::Versions::tookIn, &loop, &QEventLoop::quit);
            keeper.takeIn();
            QTimer::singleShot(20, &loop, [&] {
                QElapsedTimer t;
                t.start();
                static_cast<void>(folder.use()->earlierVersions(
                    sstates::stateFileName(QStringLiteral("SLUS_000.00"), 1)));
                waitMs.push_back(double(t.nsecsElapsed()) / 1e6);
            });
            loop.exec();
        }
        std::printf("a slot's menu opened 20 ms into that take-in: filled after %.1f ms (the "
                    "slowest run %.1f ms)\n",
                    bench::median(waitMs), *std::max_element(waitMs.begin(), waitMs.end()));
    }

    QTemporaryDir many;
    if (!layOut(many.path(), 5000, 4096, r))
        return 1;
    const QString manyStates = sstates::stateDirectory(many.path());
    if (history::Folder(manyStates).takeIn().kept != 5000)
        return 1;
    std::vector<double> againMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        const history::TakeIn took = history::Folder(manyStates).takeIn();
        againMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (took.kept != 0)
            return 1;
    }
    std::printf("a later start with nothing new, 10,000 files: %.1f ms (goal: under 50)\n",
                bench::median(againMs));
    // What one of the watch's looks for states written in place costs there:
    // its spacing follows from it.
    std::vector<double> lookMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        static_cast<void>(sstates::filesFingerprint(manyStates));
        lookMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("a look for states written in place, 10,000 files: %.1f ms, so one every %.1f s\n",
                bench::median(lookMs),
                std::clamp(bench::median(lookMs) * sstates::LookCost::kShare,
                           double(sstates::LookCost::kLookMs),
                           double(sstates::LookCost::kLongestMs)) /
                    1000);
    return 0;
}
