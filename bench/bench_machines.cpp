// What a folder of versions shared by machines costs: the start-up to the
// first frame beside a folder that holds the versions of five machines
// (10,000 each) and beside one that holds this machine's alone, the two
// taking turns; a slot with 1,000 versions of five machines, its menu filled
// and its tooltip's lines read; and another machine's records arriving while
// the window's thread runs, how soon a menu lists them and the longest step
// of that thread meanwhile.
//
//   bench_machines [--runs N]   (needs a display for the start-up)

#include "history/history.h"
#include "sstates/names.h"
#include "ui/versions.h"

#include "support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGames = 2000; // five slots each: 10,000 states
constexpr int kMachines = 5;

QString gameId(int i)
{
    return QStringLiteral("SLUS_%1.%2")
        .arg(i / 100, 3, 10, QLatin1Char('0'))
        .arg(i % 100, 2, 10, QLatin1Char('0'));
}

history::Machine machine(int m)
{
    return {QStringLiteral("%1").arg(m + 1, 16, 16, QLatin1Char('0')),
            QStringLiteral("machine-%1").arg(m + 1)};
}

// 10,000 states of 4 KiB in the program directory's sstates, each kept as
// this machine's; with `others`, the folder holds as many versions of each
// of four more machines, kept from state directories of their own beside it.
bool layOut(const QString& programDir, bool others)
{
    for (int m = 0; m < (others ? kMachines : 1); ++m) {
        const QString dir = m == 0 ? sstates::stateDirectory(programDir)
                                   : QDir(programDir).filePath(QStringLiteral("m%1").arg(m));
        if (!QDir().mkpath(dir))
            return false;
        for (int g = 0; g < kGames; ++g) {
            for (int slot = 1; slot <= sstates::kSlotCount; ++slot) {
                QByteArray bytes(4096, char(slot + m));
                bytes.replace(0, 6, QByteArray::number(g * 10 + m).rightJustified(6, '0'));
                if (!bench::writeFile(
                        sstates::statePath(dir, sstates::stateFileName(gameId(g), slot)), bytes))
                    return false;
            }
        }
        history::Folder folder(dir);
        folder.setMachine(m == 0 ? history::thisMachine() : machine(m));
        if (folder.takeIn().failure.failed())
            return false;
    }
    return true;
}

// A record of another machine's, as its folder writes one, with its object.
bool plantVersion(const QString& folder, const history::Machine& m, const QString& stateName, int n)
{
    const QByteArray bytes = "version " + QByteArray::number(n) + " of " + m.id.toLatin1();
    const QByteArray hash =
        QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex();
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("objects"))) ||
        !bench::writeFile(QDir(folder).filePath(QStringLiteral("objects/") + hash), bytes))
        return false;
    history::Version v;
    v.stateName = stateName;
    v.saved = QDateTime::currentDateTimeUtc().addSecs(-n);
    v.state = hash;
    const QString name = stateName + u'.' + QString::number(v.saved.toMSecsSinceEpoch()) + u'-' +
                         QString::fromLatin1(hash.left(16));
    const QString dir = QDir(folder).filePath(QStringLiteral("records/") +
                                              sstates::gameIdOf(stateName) + u'@' + m.id);
    if (!QDir().mkpath(dir))
        return false;
    return bench::writeFile(
        QDir(dir).filePath(name),
        "state=" + hash + "\npicture=\nsize=" + QByteArray::number(bytes.size()) +
            "\nsaved=" + QByteArray::number(v.saved.toMSecsSinceEpoch()) + '\n');
}

int fail(int at)
{
    std::fprintf(stderr, "the layout could not be written (step %d)\n", at);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int runs = 15;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < args.size())
        runs = args.at(at + 1).toInt();

    // A slot with 1,000 versions, 200 of each machine, its menu as the
    // window fills it and the lines of its tooltip.
    {
        QTemporaryDir place;
        const QString stateDir = sstates::stateDirectory(place.path());
        const QString state = sstates::stateFileName(gameId(0), 1);
        if (!QDir().mkpath(stateDir) ||
            !bench::writeFile(sstates::statePath(stateDir, state), "now"))
            return fail(1);
        history::SharedFolder shared(stateDir);
        if (shared.use()->takeIn().failure.failed())
            return fail(2);
        const QString folder = shared.use()->path();
        for (int m = 1; m <= kMachines; ++m) {
            for (int n = 0; n < 200; ++n) {
                if (!plantVersion(folder, machine(m), state, n))
                    return fail(3);
            }
            if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("machines"))) ||
                !bench::writeFile(QDir(folder).filePath(QStringLiteral("machines/") +
                                                        machine(m).id + QStringLiteral(".1")),
                                  "host=" + machine(m).host.toUtf8() + '\n'))
                return fail(4);
        }
        ui::Versions versions(shared);
        std::vector<double> menuMs;
        std::vector<double> tipMs;
        std::vector<double> earlierMs;
        std::vector<double> bytesMs;
        size_t listed = 0;
        for (int run = 0; run < runs; ++run) {
            QMenu menu;
            QElapsedTimer t;
            t.start();
            versions.fillMenu(&menu, state, [](const history::Version&) {});
            menuMs.push_back(t.nsecsElapsed() / 1e6);
            listed = size_t(menu.actions().size());
            t.restart();
            static_cast<void>(shared.use()->earlierVersions(state));
            earlierMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            static_cast<void>(shared.use()->gameBytes(gameId(0)));
            bytesMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            static_cast<void>(versions.progressNotBroughtHome(state));
            static_cast<void>(versions.newerElsewhere(state));
            static_cast<void>(versions.nameOf(state));
            tipMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("a slot with 1,000 versions of 5 machines: its menu filled (%zu entries) in "
                    "%.2f ms, its tooltip's lines read in %.2f ms (goal: within 5 ms)\n",
                    listed, bench::median(menuMs), bench::median(tipMs));
        std::printf(
            "  of which: the versions read %.2f ms, what the game's versions take %.2f ms\n",
            bench::median(earlierMs), bench::median(bytesMs));

        // Another machine's records arriving as a sync engine brings them,
        // one every 20 ms, while the window's thread runs; a menu opened
        // after each lists it at once, as nothing of the folder is cached.
        std::atomic<int> arrived{0};
        std::atomic<bool> done{false};
        const history::Machine other{QStringLiteral("00000000000000ff"), QStringLiteral("other")};
        if (!bench::writeFile(QDir(folder).filePath(QStringLiteral("machines/") + other.id +
                                                    QStringLiteral(".1")),
                              "host=other\n"))
            return fail(5);
        QThread* engine = QThread::create([&] {
            for (int n = 0; n < 100; ++n) {
                if (!plantVersion(folder, other, state, 1000 + n))
                    break;
                ++arrived;
                QThread::msleep(20);
            }
            done = true;
        });
        double longestStep = 0;
        double latestMs = 0;
        QElapsedTimer step;
        step.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStep = std::max(longestStep, step.nsecsElapsed() / 1e6 - 1);
            const int expected = arrived;
            QElapsedTimer t;
            t.start();
            const auto earlier = shared.use()->earlierVersions(state);
            const auto mine = std::count_if(earlier.begin(), earlier.end(),
                                            [](const auto& v) { return v.machine == u"other"; });
            latestMs = std::max(latestMs, t.nsecsElapsed() / 1e6);
            if (mine < expected)
                std::fprintf(stderr, "a record that arrived is not listed\n");
            step.restart();
        });
        tick.start(1);
        engine->start();
        bench::waitFor([&] { return done.load(); }, 60000);
        engine->wait();
        delete engine;
        std::printf("another machine's records arriving every 20 ms: each listed by the next "
                    "menu; the slowest menu %.2f ms, the window's longest step %.2f ms (goal: "
                    "at most 5)\n",
                    latestMs, longestStep);
    }

    QTemporaryDir shared;
    QTemporaryDir alone;
    QElapsedTimer laying;
    laying.start();
    if (!layOut(shared.path(), true) || !layOut(alone.path(), false)) {
        std::fprintf(stderr, "could not lay out the program directories\n");
        return fail(6);
    }
    std::printf("laid out 10,000 states, kept by one machine and by five, in %.1f s\n",
                laying.elapsed() / 1000.0);
    std::vector<double> aloneMs;
    std::vector<double> sharedMs;
    for (int run = 0; run < runs; ++run) {
        aloneMs.push_back(bench::firstFrameMs(QStringLiteral(VORLIN_FIRSTFRAME), alone.path()));
        sharedMs.push_back(bench::firstFrameMs(QStringLiteral(VORLIN_FIRSTFRAME), shared.path()));
    }
    std::printf("first frame, 10,000 states: versions of this machine %.1f ms, of five machines "
                "(50,000 versions) %.1f ms, ratio %.2f\n",
                bench::median(aloneMs), bench::median(sharedMs),
                bench::median(sharedMs) / bench::median(aloneMs));
    return 0;
}
