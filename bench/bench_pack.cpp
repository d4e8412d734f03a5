// Saving a game's pack (its five states and five pictures, 1 MiB each)
// against `zip -0 -q -j` of the same files, side by side in one run: each
// round writes both, in turn, into a fresh place, and the medians and their
// ratio are printed.

#include "commands/pack.h"
#include "sstates/names.h"

#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Must stay a multiple of four, since the buffer is filled as 32-bit words.
constexpr int kFileBytes = 1 << 20; // incompressible, as a compressed state is
constexpr int kRounds = 21;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        std::fprintf(stderr, "bench_pack: zip not found (scripts/setup installs it)\n");
        return 1;
    }
    const QString game = QStringLiteral("SCUS_941.63");
    const QDir states(tmp.filePath(QStringLiteral("sstates")));
    QDir().mkpath(states.path());
    // The fixed seed gives every run of the benchmark the same file contents.
    QRandomGenerator random(15);
    QByteArray bytes(kFileBytes, '\0');
    QStringList files;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        for (const QString& name :
             {sstates::stateFileName(game, k), sstates::thumbnailFileName(game, k)}) {
            // fillRange counts words, not bytes: 1,048,576 / 4 = 262,144. The generator runs on
            // from file to file, so the one reused buffer holds new bytes for each.
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileBytes / 4);
            const QString path = states.filePath(name);
            if (!bench::writeFile(path, bytes)) {
                std::fprintf(stderr, "bench_pack: the states could not be written\n");
                return 1;
            }
            files.append(path);
        }
    }
    const QString zipped = tmp.filePath(QStringLiteral("zip.zip"));
    const QString pack = tmp.filePath(QStringLiteral("pack.zip"));
    const QString readme = commands::packReadme(game, QString());
    // zip takes the first name after its options as the archive to write, so the input files may
    // only be appended behind it.
    QStringList zipArguments = {QStringLiteral("-0"), QStringLiteral("-q"), QStringLiteral("-j"),
                                zipped};
    zipArguments.append(files);

    bool ok = true;
    std::vector<double> zipMs, packMs;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        // An existing archive would be updated by zip instead of written anew. A missing one, as
        // in the first round, counts as success. Both removals come before the timer starts.
        ok = (!QFile::exists(zipped) || QFile::remove(zipped)) && ok;
        ok = (!QFile::exists(pack) || QFile::remove(pack)) && ok;
        timer.start();
        // This time includes starting the zip process and waiting for its end, while writePack
        // runs inside this one. The call stands left of && so that it still runs after an earlier
        // failure.
        ok = QProcess::execute(zip, zipArguments) == 0 && ok;
        zipMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        ok = !commands::writePack(files, pack, readme).failed() && ok;
        packMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!ok) {
        std::fprintf(stderr, "bench_pack: a run failed\n");
        return 1;
    }
    std::printf("a game's %d files of %d KiB, stored; %d rounds\n", int(files.size()),
                kFileBytes / 1024, kRounds);
    std::printf("%-20s %10s %10s %8s\n", "", "zip -0", "pack", "ratio");
    // The ratio divides one median by the other: 12 ms for the pack against 10 ms for zip prints
    // 1.20x, and below 1 the pack is faster.
    std::printf("%-20s %8.1f ms %8.1f ms %7.2fx\n", "into a new file", bench::median(zipMs),
                bench::median(packMs), bench::median(packMs) / bench::median(zipMs));
    // These are the last round's archives, in whole KiB rounded down.
    std::printf("%-20s %8lld KiB %6lld KiB\n", "size", QFile(zipped).size() / 1024,
                QFile(pack).size() / 1024);
    return 0;
}
