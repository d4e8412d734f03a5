// What keeping the launch ID's only copies costs a launch: the search of the
// state directory for a file with the same bytes, on directories of 1,000 to
// 100,000 files, the sizes taking turns so that the medians and ratios
// compare like with like. Every run is warm: each directory is searched once
// before the runs are taken.
//
//   bench_keep [--runs N] [--sizes 1000,10000,100000]

#include "commands/launch.h"
#include "commands/prompt.h"
#include "platform/files.h"
#include "sstates/names.h"

#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

class QuietPlatform : public commands::Prompt {
  public:
    void messageBox(const QString&) override {}
    bool question(const QString&) override { return false; }
    QString saveDialog(const commands::SaveDialogRequest&) override { return {}; }
    std::optional<QString> textLine(const commands::TextRequest&) override { return {}; }
    void processPendingEvents() override {}
};

// A state a few kilobytes long and a thumbnail of the real size whose first
// rows are black, as on most screens, so that pictures differ only after
// their first 4 KB.
QByteArray stateBytes(QRandomGenerator& r)
{
    QByteArray b(2048 + int(r.bounded(2048)), Qt::Uninitialized);
    r.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return b;
}

QByteArray pictureBytes(QRandomGenerator& r)
{
    QByteArray b(36864, '\0');
    r.fillRange(reinterpret_cast<quint32*>(b.data() + 4096), (b.size() - 4096) / 4);
    return b;
}

struct Dir {
    int files = 0;
    QString programDir;
    std::vector<double> listMs, stateMs, pictureMs, searchesMs, launchMs, copiesMs;
};

// Ten launch-ID files found nowhere else, as after the player saved in every
// slot.
bool freshLaunchFiles(const Dir& d, QRandomGenerator& r)
{
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        if (!bench::writeFile(sstates::statePath(sstates::stateDirectory(d.programDir),
                                                 sstates::stateFileName(sstates::kLaunchId, k)),
                              stateBytes(r)) ||
            !bench::writeFile(sstates::statePath(sstates::stateDirectory(d.programDir),
                                                 sstates::thumbnailFileName(sstates::kLaunchId, k)),
                              pictureBytes(r)))
            return false;
    }
    return true;
}

// The launch-ID files as a launch of another game left them when the player
// saved nothing: mere copies of that game's slots.
bool copiedLaunchFiles(const Dir& d, const QString& gameId)
{
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        for (const auto& name : {&sstates::stateFileName, &sstates::thumbnailFileName}) {
            QFile from(sstates::statePath(sstates::stateDirectory(d.programDir), name(gameId, k)));
            if (!from.open(QIODevice::ReadOnly) ||
                !bench::writeFile(sstates::statePath(sstates::stateDirectory(d.programDir),
                                                     name(sstates::kLaunchId, k)),
                                  from.readAll()))
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 11;
    QList<int> sizes = {1000, 10000, 100000};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : args[i + 1].split(QLatin1Char(',')))
                sizes.append(s.toInt());
        }
    }

    // The trash of these runs lies in the same temporary directory.
    QTemporaryDir root;
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("home/share"))));
    QRandomGenerator r(12);
    std::vector<Dir> dirs;
    for (int files : sizes) {
        Dir d;
        d.files = files;
        d.programDir = root.filePath(QString::number(files));
        QDir().mkpath(sstates::stateDirectory(d.programDir));
        // A launch looks for the emulator before anything else and stops
        // where there is none: a stand-in that does nothing is started.
        QFile emulator(QDir(d.programDir).filePath(sstates::emulatorNames().first()));
        if (!bench::writeFile(emulator.fileName(), "#!/bin/sh\nexit 0\n") ||
            !emulator.setPermissions(emulator.permissions() | QFile::ExeOwner))
            return 1;
        // Five states and five thumbnails a game; the launch ID is one game.
        for (int g = 0; g < files / 10 - 1; ++g) {
            const QString id = QStringLiteral("SLUS_%1.%2")
                                   .arg(g / 100, 3, 10, QLatin1Char('0'))
                                   .arg(g % 100, 2, 10, QLatin1Char('0'));
            for (int k = 1; k <= sstates::kSlotCount; ++k) {
                if (!bench::writeFile(sstates::statePath(sstates::stateDirectory(d.programDir),
                                                         sstates::stateFileName(id, k)),
                                      stateBytes(r)) ||
                    !bench::writeFile(sstates::statePath(sstates::stateDirectory(d.programDir),
                                                         sstates::thumbnailFileName(id, k)),
                                      pictureBytes(r))) {
                    std::fprintf(stderr, "bench_keep: cannot lay out %s\n",
                                 qPrintable(d.programDir));
                    return 1;
                }
            }
        }
        if (!freshLaunchFiles(d, r))
            return 1;
        dirs.push_back(d);
    }

    QuietPlatform quiet;
    const QString game = QStringLiteral("SLUS_000.01");
    const QString other = QStringLiteral("SLUS_000.02");
    for (int run = -1; run < runs; ++run) {
        for (Dir& d : dirs) {
            const QString stateDir = sstates::stateDirectory(d.programDir);
            const QString state = sstates::statePath(sstates::stateDirectory(d.programDir),
                                                     sstates::stateFileName(sstates::kLaunchId, 1));
            const QString picture =
                sstates::statePath(sstates::stateDirectory(d.programDir),
                                   sstates::thumbnailFileName(sstates::kLaunchId, 1));
            QElapsedTimer t;
            t.start();
            const platform::CopyFinder listed(stateDir);
            const double list = t.nsecsElapsed() / 1e6;
            t.restart();
            const bool stateFound = !listed.find(state).isEmpty();
            const double stateSearch = t.nsecsElapsed() / 1e6;
            t.restart();
            const bool pictureFound = !listed.find(picture).isEmpty();
            const double pictureSearch = t.nsecsElapsed() / 1e6;
            if (stateFound || pictureFound) {
                std::fprintf(stderr, "bench_keep: a copy was found where there is none\n");
                return 1;
            }
            // The searches a launch of all slots makes, in its order: one
            // listing, then each slot's state and picture.
            t.restart();
            {
                const platform::CopyFinder search(stateDir);
                for (int k = 1; k <= sstates::kSlotCount; ++k) {
                    for (const QString& name :
                         {sstates::stateFileName(sstates::kLaunchId, k),
                          sstates::thumbnailFileName(sstates::kLaunchId, k)}) {
                        if (!search.find(sstates::statePath(stateDir, name)).isEmpty())
                            return 1;
                    }
                }
            }
            const double searches = t.nsecsElapsed() / 1e6;
            // The whole launch of all slots: one listing, ten searches, ten
            // files to the trash, the stand-in started.
            t.restart();
            commands::LaunchAllSlots(quiet, {sstates::stateDirectory(d.programDir), {d.programDir}},
                                     game);
            const double launch = t.nsecsElapsed() / 1e6;
            // The same launch where the launch ID holds mere copies of
            // another game's slots: ten searches that find, nothing trashed.
            QDir(root.filePath(QStringLiteral("home/share/Trash"))).removeRecursively();
            if (!copiedLaunchFiles(d, other))
                return 1;
            t.restart();
            commands::LaunchAllSlots(quiet, {stateDir, {d.programDir}}, game);
            const double copies = t.nsecsElapsed() / 1e6;
            if (!QDir(root.filePath(QStringLiteral("home/share/Trash/files"))).isEmpty()) {
                std::fprintf(stderr, "bench_keep: a mere copy went to the trash\n");
                return 1;
            }
            if (!freshLaunchFiles(d, r))
                return 1;
            if (run < 0)
                continue;
            d.listMs.push_back(list);
            d.stateMs.push_back(stateSearch);
            d.pictureMs.push_back(pictureSearch);
            d.searchesMs.push_back(searches);
            d.launchMs.push_back(launch);
            d.copiesMs.push_back(copies);
        }
    }

    std::printf("\n## Keeping the launch ID's only copies (%d runs, medians, warm caches)\n\n",
                runs);
    std::printf("%8s %8s %8s %8s %9s %12s %12s %8s\n", "files", "listing", "state", "picture",
                "searches", "launch", "launch over", "per file");
    std::printf("%8s %8s %8s %8s %9s %12s %12s %8s\n", "", "ms", "search ms", "search ms",
                "of launch", "all slots ms", "copies ms", "us");
    for (const Dir& d : dirs) {
        const double launch = bench::median(d.launchMs);
        std::printf("%8d %8.1f %8.1f %8.1f %9.1f %12.1f %12.1f %8.2f\n", d.files,
                    bench::median(d.listMs), bench::median(d.stateMs), bench::median(d.pictureMs),
                    bench::median(d.searchesMs), launch, bench::median(d.copiesMs),
                    launch * 1000 / d.files);
    }
    std::printf("\nratios to the smallest directory, against the ratio of files:\n");
    for (const Dir& d : dirs)
        std::printf("%8d files: searches %6.1fx, launch %6.1fx for %6.1fx the files\n", d.files,
                    bench::median(d.searchesMs) / bench::median(dirs.front().searchesMs),
                    bench::median(d.launchMs) / bench::median(dirs.front().launchMs),
                    double(d.files) / dirs.front().files);
    return 0;
}
