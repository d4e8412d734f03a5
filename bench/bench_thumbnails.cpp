// How fast thumbnails reach the slot boxes: decoding one, a whole five-slot
// refresh of the real window, and, in the same run, the naive way of painting
// a thumbnail point by point through a painter, which the refresh must beat.
// Beside them, a game whose folder of versions is full: its refresh, a
// slot's tooltip, which reads the versions as it shows, and the slot's
// Earlier versions filled.

#include "history/history.h"
#include "sstates/names.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString kGame = QStringLiteral("SLUS_004.34");

// A program directory with one game whose five slots all have thumbnails,
// and the window showing that game.
struct Scene {
    QTemporaryDir dir;
    std::array<QByteArray, 5> thumbnails;
    ui::QtPrompt platform;
    std::unique_ptr<ui::Form1> form;
};
Scene* scene = nullptr;

bool setUp(Scene& s)
{
    if (!s.dir.isValid() || !QDir(s.dir.path()).mkpath(sstates::kStateDirName))
        return false;
    for (int k = 1; k <= 5; ++k) {
        s.thumbnails[k - 1] = thumbnail::patternThumbnail(k);
        QFile f(sstates::statePath(sstates::stateDirectory(s.dir.path()),
                                   sstates::thumbnailFileName(kGame, k)));
        if (!f.open(QIODevice::WriteOnly) || f.write(s.thumbnails[k - 1]) != thumbnail::kBytes)
            return false;
    }
    s.form = std::make_unique<ui::Form1>(s.dir.path(), s.platform, QUrl());
    if (!s.form->start())
        return false;
    auto* list = s.form->findChild<QListView*>(QStringLiteral("List2"));
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    return s.form->selectedGameId() == kGame &&
           s.form->slotImage(1) == thumbnail::decodeThumbnail(s.thumbnails[0]);
}

// A game with the most versions the folder keeps: kKeptPerSlot saves of
// each of its five slots, then as many of a launch's progress in the launch
// ID's first slot, all newer than the slots.
struct VersionsScene {
    QTemporaryDir dir;
    ui::QtPrompt platform;
    std::unique_ptr<ui::Form1> form;
};
VersionsScene* versionsScene = nullptr;

bool writeAt(const QString& path, const QByteArray& bytes, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           f.setFileTime(when, QFileDevice::FileModificationTime);
}

bool setUp(VersionsScene& s)
{
    const QString stateDir = sstates::stateDirectory(s.dir.path());
    if (!s.dir.isValid() || !QDir().mkpath(stateDir))
        return false;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    history::Folder folder(stateDir);
    const auto save = [&](const QString& stateName, int round) {
        const QByteArray state(4096, char('a' + round % 26));
        return writeAt(sstates::statePath(stateDir, stateName), state + QByteArray::number(round),
                       start.addSecs(round)) &&
               writeAt(sstates::statePath(stateDir, sstates::StateDir::pictureName(stateName)),
                       thumbnail::patternThumbnail(1 + round % 5), start.addSecs(round));
    };
    for (int round = 0; round < history::kKeptPerSlot; ++round) {
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            if (!save(sstates::stateFileName(kGame, k), round * 10 + k))
                return false;
        }
        if (folder.takeIn().failure.failed())
            return false;
    }
    if (folder.noteLaunch(kGame).failed())
        return false;
    const QString launched = sstates::stateFileName(sstates::kLaunchId, 1);
    for (int round = 0; round < history::kKeptPerSlot; ++round) {
        // Dated from now on: after the launch, as the emulator writes them.
        const QByteArray state(4096, char('A' + round % 26));
        const QDateTime when = QDateTime::currentDateTimeUtc().addMSecs(round + 1);
        if (!writeAt(sstates::statePath(stateDir, launched), state + QByteArray::number(round),
                     when) ||
            !writeAt(sstates::statePath(stateDir, sstates::StateDir::pictureName(launched)),
                     thumbnail::patternThumbnail(1 + round % 5), when) ||
            folder.takeIn().failure.failed())
            return false;
    }
    s.form = std::make_unique<ui::Form1>(s.dir.path(), s.platform, QUrl());
    if (!s.form->start())
        return false;
    auto* list = s.form->findChild<QListView*>(QStringLiteral("List2"));
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString().startsWith(kGame))
            list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect);
    }
    // The window's own first take-in, which finds nothing new, is done.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return s.form->selectedGameId() == kGame &&
           folder.progressNotBroughtHome(sstates::stateFileName(kGame, 1)).has_value();
}

// The naive painting: one pen and one point for every pixel.
QImage paintPointByPoint(const QByteArray& bytes)
{
    QImage image(thumbnail::kWidth, thumbnail::kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < thumbnail::kHeight; ++y) {
        for (int x = 0; x < thumbnail::kWidth; ++x, p += 3) {
            painter.setPen(QColor(p[2], p[1], p[0]));
            painter.drawPoint(x, y);
        }
    }
    return image;
}

void decodeOne(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(thumbnail::decodeThumbnail(scene->thumbnails[0]));
}

void readAndDecodeOne(benchmark::State& state)
{
    const QString path = sstates::statePath(sstates::stateDirectory(scene->dir.path()),
                                            sstates::thumbnailFileName(kGame, 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(thumbnail::readThumbnail(path));
}

// Status texts, the pending events (repainting what the previous refresh
// drew among them), five files tested, read and decoded into the boxes.
void refreshFiveSlots(benchmark::State& state)
{
    for (auto _ : state)
        scene->form->RefreshSlotView();
}

void refreshWithVersions(benchmark::State& state)
{
    for (auto _ : state)
        versionsScene->form->RefreshSlotView();
}

// What the pointer resting on a slot costs: its tooltip event, which reads
// the slot's versions for the line of a launch's progress, and the tip shown.
void slotTip(ui::Form1& form, benchmark::State& state)
{
    QWidget* box = form.findChild<QWidget*>(QStringLiteral("slot1"));
    for (auto _ : state) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &event);
        QToolTip::hideText();
    }
}

void slotTipWithoutVersions(benchmark::State& state)
{
    slotTip(*scene->form, state);
}

void slotTipWithVersions(benchmark::State& state)
{
    slotTip(*versionsScene->form, state);
    if (!versionsScene->form->findChild<QWidget*>(QStringLiteral("slot1"))
             ->toolTip()
             .contains(QStringLiteral("Played progress")))
        state.SkipWithError("no line of the launch's progress");
}

// The slot's Earlier versions as it opens: 59 entries, each with its
// picture read, and what the game's versions take.
void versionsMenuFilled(benchmark::State& state)
{
    auto* menu = versionsScene->form->findChild<QMenu*>(QStringLiteral("ev1"));
    for (auto _ : state)
        emit menu->aboutToShow();
    if (menu->actions().size() < 2 * history::kKeptPerSlot)
        state.SkipWithError("fewer entries than versions");
}

void drawPointOne(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(paintPointByPoint(scene->thumbnails[0]));
}

// From bytes already in memory: no file is read, which favours the baseline.
void drawPointFive(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& bytes : scene->thumbnails)
            benchmark::DoNotOptimize(paintPointByPoint(bytes));
    }
}

BENCHMARK(decodeOne)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(readAndDecodeOne)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(refreshFiveSlots)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(refreshWithVersions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(slotTipWithoutVersions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(slotTipWithVersions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(versionsMenuFilled)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(drawPointOne)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(drawPointFive)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Shows the usual table and keeps each benchmark's median for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved log stays plain text.
    MedianReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median" && !run.error_occurred)
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        const auto median = [this](const char* name) {
            const auto it = m_medians.find(name);
            return it == m_medians.end() ? 0.0 : it->second;
        };
        const double refresh = median("refreshFiveSlots");
        const double five = median("drawPointFive");
        const double decode = median("decodeOne");
        const double one = median("drawPointOne");
        std::printf("\nMedians of the repetitions, wall-clock time in microseconds:\n");
        if (refresh > 0)
            std::printf(
                "  five-slot refresh of the window:           %10.1f us (aim: under 1000)\n",
                refresh);
        if (five > 0)
            std::printf("  five thumbnails painted with drawPoint:    %10.1f us\n", five);
        if (refresh > 0 && five > 0)
            std::printf(
                "  ratio, five drawPoint paints / refresh:    %10.1f x  (aim: at least 20)\n",
                five / refresh);
        if (decode > 0 && one > 0)
            std::printf("  ratio, one drawPoint paint / one decode:   %10.1f x\n", one / decode);
        const double withVersions = median("refreshWithVersions");
        if (withVersions > 0)
            std::printf("  the same, a game with a full folder:      %10.1f us\n", withVersions);
        if (median("slotTipWithVersions") > 0)
            std::printf("  a slot's tooltip, without / with versions: %7.1f / %.1f us\n",
                        median("slotTipWithoutVersions"), median("slotTipWithVersions"));
        if (median("versionsMenuFilled") > 0)
            std::printf("  a full Earlier versions filled:            %10.1f us\n",
                        median("versionsMenuFilled"));
        if (refresh == 0 && five == 0 && decode == 0)
            std::printf("  (no medians: run with --benchmark_repetitions of 2 or more)\n");
    }

  private:
    std::map<std::string, double> m_medians;
};

bool hasFlag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Medians of several repetitions, the benchmarks' repetitions shuffled
    // among one another, so that all of them meet the same machine.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=15";
    std::string minTime = "--benchmark_min_time=0.1";
    std::string shuffle = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (!hasFlag(argc, argv, "--benchmark_repetitions"))
        args.push_back(reps.data());
    if (!hasFlag(argc, argv, "--benchmark_min_time"))
        args.push_back(minTime.data());
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(shuffle.data());
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only"))
        args.push_back(aggregates.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    Scene s;
    if (!setUp(s)) {
        std::fprintf(stderr, "bench_thumbnails: could not lay out the thumbnails and the window\n");
        return 1;
    }
    scene = &s;
    VersionsScene withVersions;
    if (!setUp(withVersions)) {
        std::fprintf(stderr, "bench_thumbnails: could not lay out the folder of versions\n");
        return 1;
    }
    versionsScene = &withVersions;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    versionsScene = nullptr;
    scene = nullptr;
    return 0;
}
