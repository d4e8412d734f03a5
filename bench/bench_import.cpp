// Importing a pack of 200 states with their thumbnails against `unzip -o` of
// the same pack, side by side in one run: each round empties a directory and
// runs both, in turn, and the medians and their ratio are printed. A second
// pair imports into a directory that already holds the same files, where
// every entry is compared with the file there.

#include "import/fileops.h"
#include "import/import.h"
#include "sstates/names.h"

#include <archive.h>
#include <archive_entry.h>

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
#include <functional>
#include <vector>

namespace {

constexpr int kStates = 200;
constexpr int kStateBytes = 1 << 20; // incompressible, as a compressed state is
constexpr int kPictureBytes = 36864; // 128 x 96 pixels of 24 bits

// The generator's fixed seed gives every run of the bench the same states, so that times from
// different runs compare like with like. One state and one picture buffer are refilled for each
// entry.
bool writePack(const QString& path)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    QRandomGenerator random(15);
    QByteArray state(kStateBytes, '\0');
    QByteArray picture(kPictureBytes, '\0');
    for (int i = 0; ok && i < kStates; ++i) {
        // Entry 7 becomes SLUS_001.07 in slot 3. The quotient i / 5 and the slot i % 5 + 1
        // together settle i, so no two entries share a name even once their folders are flattened;
        // the file count checked in main rests on this.
        const QString id = QStringLiteral("SLUS_%1.%2")
                               .arg(i / 5, 3, 10, QLatin1Char('0'))
                               .arg(i % 97, 2, 10, QLatin1Char('0'));
        const QString folder = id + QLatin1Char('/');
        // fillRange counts 32-bit words, so kStateBytes has to stay a multiple of 4 or the last
        // bytes would not be refilled.
        random.fillRange(reinterpret_cast<quint32*>(state.data()), kStateBytes / 4);
        // A regular pattern that deflates well, unlike the random state. p / 384 shifts it by one
        // with each row of 128 pixels: byte 384 of picture 1 is (2688 + 31 + 1) & 0xFF = 160.
        for (int p = 0; p < kPictureBytes; ++p)
            picture[p] = char((p * 7 + i * 31 + p / 384) & 0xFF);
        for (const auto& [name, bytes] :
             {std::pair{folder + sstates::stateFileName(id, i % 5 + 1), &state},
              std::pair{folder + sstates::thumbnailFileName(id, i % 5 + 1), &picture}}) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name.toUtf8().constData());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size belongs to the header and so must be set before it is written; a data call
            // that takes fewer bytes counts as a failure.
            archive_entry_set_size(e, bytes->size());
            ok = archive_write_header(a, e) == ARCHIVE_OK &&
                 archive_write_data(a, bytes->constData(), size_t(bytes->size())) == bytes->size();
            archive_entry_free(e);
        }
    }
    // The close stands left of && so that it runs even after a failure. It writes the zip's
    // central directory, without which the pack is incomplete.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// run() comes first in the && so that it is still called after an earlier failure, while ok, once
// false, stays false.
double timeMs(const std::function<bool()>& run, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = run() && ok;
    return double(timer.nsecsElapsed()) / 1e6;
}

// removeRecursively deletes the directory itself too, hence the mkpath afterwards; a directory
// that does not exist yet is simply created.
bool emptyDir(const QString& path)
{
    QDir dir(path);
    return (!dir.exists() || dir.removeRecursively()) && QDir().mkpath(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    // Set before any import or child process starts, so that lookups of the home or data folder
    // through these variables land in the temporary directory.
    qputenv("HOME", QFile::encodeName(tmp.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("home/share"))));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        std::fprintf(stderr, "bench_import: unzip not found (scripts/setup installs it)\n");
        return 1;
    }
    const QString pack = tmp.filePath(QStringLiteral("pack.zip"));
    if (!writePack(pack)) {
        std::fprintf(stderr, "bench_import: the pack could not be written\n");
        return 1;
    }
    const QString dir = tmp.filePath(QStringLiteral("sstates"));
    const import::FileOps files = import::platformFileOps();
    bool ok = true;

    // execute waits for the process to end, so the time includes starting unzip; a failed start or
    // a crash gives a negative code and counts as failure.
    auto runUnzip = [&] {
        // -j flattens the folders as the import does.
        return QProcess::execute(unzip, {QStringLiteral("-o"), QStringLiteral("-q"),
                                         QStringLiteral("-j"), pack, QStringLiteral("-d"), dir}) ==
               0;
    };
    // Scanning is timed along with writing, as unzip too has to read the pack's directory.
    auto runImport = [&] {
        const import::Plan plan = import::scanPacks({pack}, dir);
        const import::Outcome outcome = import::writePlan(plan, false, files);
        return plan.error.isEmpty() && outcome.notWritten.isEmpty();
    };

    constexpr int kRounds = 11;
    std::vector<double> unzipEmpty, importEmpty, unzipFull, importFull;
    // The order matters: each second run needs the files its own first run left behind. Emptying
    // the directory stays outside the timed calls.
    for (int round = 0; round < kRounds; ++round) {
        ok = emptyDir(dir) && ok;
        unzipEmpty.push_back(timeMs(runUnzip, ok));
        unzipFull.push_back(timeMs(runUnzip, ok));
        ok = emptyDir(dir) && ok;
        importEmpty.push_back(timeMs(runImport, ok));
        importFull.push_back(timeMs(runImport, ok));
    }
    // The directory was last emptied before the final round's imports, so the 400 files expected
    // here are the import's own.
    if (!ok || QDir(dir).entryList(QDir::Files).size() != 2 * kStates) {
        std::fprintf(stderr, "bench_import: a run failed\n");
        return 1;
    }
    std::printf("pack: %d states of %d KiB with thumbnails, %lld KiB zipped; %d rounds\n", kStates,
                kStateBytes / 1024, QFile(pack).size() / 1024, kRounds);
    std::printf("%-40s %10s %10s %8s\n", "", "unzip -o", "import", "ratio");
    // The ratio is import over unzip: medians of 300 ms and 200 ms would print 1.50x, and below 1
    // the import is faster.
    std::printf("%-40s %8.1f ms %8.1f ms %7.2fx\n", "into an empty directory",
                bench::median(unzipEmpty), bench::median(importEmpty),
                bench::median(importEmpty) / bench::median(unzipEmpty));
    std::printf("%-40s %8.1f ms %8.1f ms %7.2fx\n", "into a directory with the same files",
                bench::median(unzipFull), bench::median(importFull),
                bench::median(importFull) / bench::median(unzipFull));
    return 0;
}
