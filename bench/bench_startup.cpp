// Figures a user feels: start-up to the first shown frame with state
// directories of growing size, the peak resident memory of the running
// program, a game selection's full refresh, and the export of five slots
// beside ImageMagick doing the same five conversions. Every figure is a
// median of several runs taken side by side in this one run, so ratios
// compare like with like on whatever else the machine is doing.
//
// usage: bench_startup [--runs N] [--sizes 0,1000,...] [--compare FIRSTFRAME]...
//                      [--startup-only]
//   --compare       also start another build's vorlin_firstframe (an
//                   earlier build's, say), taking turns with this one's;
//                   given again, several builds take turns
//   --startup-only  the start-up, listing and memory figures alone
// Needs a display (scripts/bench runs it under Xvfb).

#include "support.h"

#include "commands/export.h"
#include "platform/files.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

using Values = QMap<QByteArray, QByteArray>;

[[nodiscard]] double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[nodiscard]] double minimum(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

QString cpuModel()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = info.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QStringLiteral("unknown CPU");
}

// The ID of game i; game 0 sorts first.
QString gameId(int i)
{
    static const char* const prefixes[] = {"SCES", "SCUS", "SLES", "SLPM", "SLPS", "SLUS"};
    return QStringLiteral("%1_%2.%3")
        .arg(QLatin1String(prefixes[i % 6]))
        .arg(i / 100 % 1000, 3, 10, QLatin1Char('0'))
        .arg(i % 100, 2, 10, QLatin1Char('0'));
}

// A program directory whose state directory holds `files` files: five
// states and five thumbnails for each of files / 10 games, as an emulator
// leaves them. The first game's thumbnails are real pictures; the others'
// files are empty, since at start-up only their names matter. The title
// table lies beside the program as the install puts it, so that its reading
// is part of every start.
bool makeProgramDir(const QString& programDir, int files)
{
    const QString states = sstates::stateDirectory(programDir);
    const QString licences = QDir(programDir).filePath(QStringLiteral("Vorlin licences"));
    if (!QDir().mkpath(states) || !QDir().mkpath(licences) ||
        !QFile::copy(QStringLiteral(VORLIN_TITLE_TABLE),
                     QDir(licences).filePath(QStringLiteral("psx-titles.tsv"))))
        return false;
    for (int g = 0; g < files / 10; ++g) {
        const QString id = gameId(g);
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            if (!bench::writeFile(sstates::statePath(states, sstates::stateFileName(id, k))) ||
                !bench::writeFile(sstates::statePath(states, sstates::thumbnailFileName(id, k)),
                                  g == 0 ? thumbnail::patternThumbnail(k) : QByteArray()))
                return false;
        }
    }
    return true;
}

// A platform that never blocks: a message would stop the measurement, so
// it is counted instead and reported.
class BenchPlatform : public ui::QtPrompt {
  public:
    void messageBox(const QString& prompt) override
    {
        ++messages;
        lastMessage = prompt;
    }
    int messages = 0;
    QString lastMessage;
};

// How long reading the state directory's names takes, without a stat of any
// file and without keeping them: the floor of any listing.
double readNamesMs(const QString& programDir)
{
    const QString dir = sstates::stateDirectory(programDir);
    QElapsedTimer t;
    t.start();
#ifdef Q_OS_UNIX
    if (DIR* d = ::opendir(QFile::encodeName(dir).constData())) {
        while (::readdir(d) != nullptr) {
        }
        ::closedir(d);
    }
#else
    (void)QDir(dir).entryList(QDir::Files, QDir::Unsorted);
#endif
    return t.nsecsElapsed() / 1e6;
}

double catalogueMs(const QString& programDir)
{
    QElapsedTimer t;
    t.start();
    const sstates::Catalogue catalogue =
        sstates::readCatalogue(sstates::stateDirectory(programDir));
    return !catalogue.failure.failed() ? t.nsecsElapsed() / 1e6 : -1;
}

// One start of the instrumented program; its report, empty on failure.
Values startOnce(const QString& programDir, const QStringList& options,
                 const QString& program = QStringLiteral(VORLIN_FIRSTFRAME))
{
    QProcess p;
    p.setProgram(program);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The clock is read last, so only the start of the process is timed.
    p.setArguments(QStringList{programDir, QString::number(bench::nowNs())} + options);
    p.start();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "start-up run failed in %s\n", qPrintable(programDir));
        return {};
    }
    Values values;
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    for (const QByteArray& f : fields) {
        const int eq = f.indexOf('=');
        if (eq > 0)
            values.insert(f.left(eq), f.mid(eq + 1));
    }
    return values;
}

struct SizeRuns {
    int files = 0;
    QString programDir;
    std::vector<Values> runs;
    std::vector<double> namesMs;     // reading the names alone
    std::vector<double> catalogueMs; // the game list, as start-up builds it

    [[nodiscard]] std::vector<double> series(const char* key) const
    {
        std::vector<double> v;
        for (const Values& r : runs) {
            bool ok = false;
            const double x = r.value(key).toDouble(&ok);
            if (ok && x >= 0)
                v.push_back(x);
        }
        return v;
    }
};

// A way of starting: the program as main.cpp starts it, or with a change
// whose effect is worth a figure of its own.
struct Variant {
    QByteArray title;
    QStringList options;
    std::vector<SizeRuns> sizes;
    QString program = QStringLiteral(VORLIN_FIRSTFRAME);
};

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

void printStartup(const Variant& v, int runs)
{
    std::printf("\n## Start-up to the first shown frame, %s (platform %s, %d runs, medians)\n\n",
                v.title.constData(), v.sizes.front().runs.front().value("platform").constData(),
                runs);
    std::printf("%8s %7s %10s %8s %7s | %8s %8s %8s %9s %8s\n", "files", "games", "frame ms",
                "min ms", "ratio", "main ms", "app ms", "form ms", "listed ms", "start ms");
    const double base = median(v.sizes.front().series("frame_ms"));
    for (const SizeRuns& s : v.sizes) {
        const double frame = median(s.series("frame_ms"));
        std::printf("%8d %7s %10.1f %8.1f %6.2fx | %8.1f %8.1f %8.1f %9.1f %8.1f\n", s.files,
                    s.runs.front().value("games").constData(), frame, minimum(s.series("frame_ms")),
                    frame / base, median(s.series("exec_ms")), median(s.series("app_ms")),
                    median(s.series("form_ms")), median(s.series("listed_ms")),
                    median(s.series("start_ms")));
    }
    std::printf("(phases, from the process's start: main entered, QApplication made, Form1 made, "
                "the listing done, start() returned)\n");
    for (const SizeRuns& s : v.sizes) {
        const double ratio = median(s.series("frame_ms")) / base;
        if (s.files == 10000)
            std::printf("goal: 10,000 files within 1.1x of empty: %.2fx, %s\n", ratio,
                        verdict(ratio <= 1.1));
        if (s.files == 100000)
            std::printf("goal: 100,000 files within 1.5x of empty: %.2fx, %s\n", ratio,
                        verdict(ratio <= 1.5));
    }
}

// The listing's share, timed here in one process: what the names alone cost,
// and the start-up ratio that cost alone would give.
void printListing(const std::vector<Variant>& variants, int runs)
{
    std::printf("\n## Listing the state directory (in this process, %d runs, medians)\n\n", runs);
    std::printf("%8s %10s %14s %8s", "files", "names ms", "catalogue ms", "ratio");
    for (size_t i = 0; i < variants.size(); ++i)
        std::printf("  floor ratio %zu", i + 1);
    std::printf("\n");
    for (size_t k = 0; k < variants.front().sizes.size(); ++k) {
        const SizeRuns& s = variants.front().sizes[k];
        const double names = median(s.namesMs);
        const double catalogue = median(s.catalogueMs);
        std::printf("%8d %10.1f %14.1f %7.2fx", s.files, names, catalogue,
                    names > 0 ? catalogue / names : 1.0);
        for (const Variant& v : variants) {
            const double base = median(v.sizes.front().series("frame_ms"));
            std::printf("  %12.2fx", (base + names) / base);
        }
        std::printf("\n");
    }
    std::printf(
        "(names: readdir alone; catalogue: sstates::readCatalogue, the names read, sorted and "
        "made game IDs;\n ratio: catalogue / names; floor ratio n: start-up of variant n with "
        "nothing but the names\n added to the empty start)\n");
}

void printMemory(const Variant& v, int runs)
{
    std::printf("\n## Peak resident memory, %s (VmHWM, %d runs, medians)\n\n", v.title.constData(),
                runs);
    std::printf("%8s %16s %22s\n", "files", "first frame MB", "game selected MB");
    double worst = 0;
    for (const SizeRuns& s : v.sizes) {
        const double atFrame = median(s.series("frame_kb")) / 1024;
        const std::vector<double> selected = s.series("selected_kb");
        worst = std::max(worst, atFrame);
        if (selected.empty()) {
            std::printf("%8d %16.1f %22s\n", s.files, atFrame, "(no game)");
        } else {
            worst = std::max(worst, median(selected) / 1024);
            std::printf("%8d %16.1f %22.1f\n", s.files, atFrame, median(selected) / 1024);
        }
    }
    std::printf("goal: under 40 MB before the download panel opens: at most %.1f MB, %s\n", worst,
                verdict(worst < 40));
}

// After the panel: the same start, then a click on its button and a few
// seconds for its module and page.
void printMemoryAfterPanel(const SizeRuns& s)
{
#ifdef VORLIN_WEBVIEW_MODULE
    // The panel loads its web view from beside the program.
    const QString module = QStringLiteral(VORLIN_WEBVIEW_MODULE);
    QFile::copy(module, QDir(s.programDir).filePath(QFileInfo(module).fileName()));
#endif
    std::vector<double> after;
    QByteArray state;
    for (int r = 0; r < 3; ++r) {
        state = startOnce(s.programDir, {QStringLiteral("--panel")}).value("panel_kb");
        bool ok = false;
        const double kb = state.toDouble(&ok);
        if (!ok)
            break;
        after.push_back(kb);
    }
    if (after.empty())
        std::printf("after the download panel opened (%d files): %s on this build\n", s.files,
                    state.isEmpty() ? "failed" : state.constData());
    else
        std::printf("after the download panel opened (%d files): %.1f MB (median of %zu)\n",
                    s.files, median(after) / 1024, after.size());
}

void benchStartup(const QString& root, const std::vector<int>& sizes, int runs,
                  const QStringList& compare)
{
    std::vector<SizeRuns> dirs;
    for (int files : sizes) {
        SizeRuns s;
        s.files = files;
        s.programDir = QDir(root).filePath(QStringLiteral("files-%1").arg(files));
        if (!makeProgramDir(s.programDir, files)) {
            std::fprintf(stderr, "cannot lay out %s\n", qPrintable(s.programDir));
            return;
        }
        dirs.push_back(s);
    }
    // The web view needs a shared OpenGL context, which the panel now makes
    // when it first opens; the second variant shows what making it at start,
    // as earlier builds did, cost every start.
    // The third shows what beginning the listing before the toolkit gained.
    std::vector<Variant> variants{
        {"as the program starts", {}, dirs},
        {"with the shared OpenGL context made at start", {QStringLiteral("--gl-share")}, dirs},
        {"with the listing begun after the toolkit", {QStringLiteral("--late-listing")}, dirs},
    };
    for (const QString& program : compare)
        variants.push_back({"as " + QFile::encodeName(program) + " starts", {}, dirs, program});
    // One unmeasured start of each warms the caches; then all take turns, so
    // a change in the machine's load touches them alike.
    for (Variant& v : variants) {
        for (SizeRuns& s : v.sizes)
            (void)startOnce(s.programDir, v.options, v.program);
    }
    for (int r = 0; r < runs; ++r) {
        for (Variant& v : variants) {
            for (SizeRuns& s : v.sizes) {
                Values values = startOnce(s.programDir, v.options, v.program);
                if (values.isEmpty())
                    return;
                s.runs.push_back(values);
            }
        }
        // In turns which goes first, so that neither always meets the
        // caches the other left.
        for (SizeRuns& s : variants.front().sizes) {
            if (r % 2 == 0)
                s.namesMs.push_back(readNamesMs(s.programDir));
            s.catalogueMs.push_back(catalogueMs(s.programDir));
            if (r % 2 == 1)
                s.namesMs.push_back(readNamesMs(s.programDir));
        }
    }
    for (const Variant& v : variants)
        printStartup(v, runs);
    printListing(variants, runs);
    for (const Variant& v : variants)
        printMemory(v, runs);
    printMemoryAfterPanel(dirs.size() > 1 ? dirs[1] : dirs.front());
}

// A program directory with one game that has five real thumbnails.
struct OneGame {
    QTemporaryDir tmp;
    QString id = QStringLiteral("SCES_003.44");
    std::array<QString, 5> pictures;
    bool ok = true;
    [[nodiscard]] QString stateDir() const { return sstates::stateDirectory(tmp.path()); }

    OneGame()
    {
        ok = tmp.isValid() && QDir().mkpath(sstates::stateDirectory(tmp.path()));
        for (int k = 1; k <= sstates::kSlotCount && ok; ++k) {
            pictures[k - 1] = sstates::statePath(stateDir(), sstates::thumbnailFileName(id, k));
            ok = bench::writeFile(sstates::statePath(stateDir(), sstates::stateFileName(id, k))) &&
                 bench::writeFile(pictures[k - 1], thumbnail::patternThumbnail(k));
        }
    }
};

void benchRefresh(int iterations)
{
    OneGame game;
    BenchPlatform platform;
    ui::Form1 form(game.tmp.path(), platform, QUrl());
    if (!game.ok || !form.start() ||
        !bench::waitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); },
                        5000)) {
        std::fprintf(stderr, "refresh: the window did not show\n");
        return;
    }
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("List2"));
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();

    std::vector<double> call, shown;
    QElapsedTimer t;
    for (int i = 0; i < iterations + 50; ++i) {
        t.start();
        form.RefreshSlotView();
        const qint64 afterCall = t.nsecsElapsed();
        // The repaint it asked for, until the display has the frame.
        QCoreApplication::processEvents();
        QGuiApplication::sync();
        const qint64 afterShown = t.nsecsElapsed();
        if (i >= 50) {
            call.push_back(afterCall / 1e3);
            shown.push_back(afterShown / 1e3);
        }
    }
    const bool drawn = form.slotImage(1).pixel(1, 0) != form.placeholderImage(1).pixel(1, 0);
    std::printf("\n## Refresh of a game selection (five real thumbnails, %d runs, medians)\n\n",
                iterations);
    std::printf("RefreshSlotView call:              %8.1f us (min %.1f)\n", median(call),
                minimum(call));
    std::printf("  with its repaint on the display: %8.1f us (min %.1f)\n", median(shown),
                minimum(shown));
    if (!drawn)
        std::printf("(the slots show placeholders: the thumbnails were not drawn on this build)\n");
    std::printf("goal: a refresh under 1 ms: %.3f ms, %s\n", median(call) / 1e3,
                verdict(median(call) < 1e3));
}

// How long the window's thread goes without getting to its events: a
// precise timer every millisecond, and the longest gap between two of its
// firings, less that millisecond.
class LoopProbe : public QObject {
  public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = bench::nowNs();
            if (m_last != 0)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    [[nodiscard]] double stopMs()
    {
        m_timer.stop();
        return std::max<qint64>(0, m_longest - 1000000) / 1e6;
    }

  private:
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Games that sort among game 0 to `count` * 97 of makeProgramDir(): each
// takes one of those IDs with its last digit turned into a letter.
QStringList newGameIds(int count)
{
    QStringList ids;
    for (int k = 0; k < count; ++k)
        ids.append(gameId(k * 97).left(10) + QLatin1Char('x'));
    return ids;
}

// Writes (or removes) the files of `ids`; returns when the last is done.
qint64 changeFiles(const QString& programDir, const QStringList& ids, bool write)
{
    for (const QString& id : ids) {
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            for (const QString& name :
                 {sstates::stateFileName(id, k), sstates::thumbnailFileName(id, k)}) {
                const QString path = sstates::statePath(sstates::stateDirectory(programDir), name);
                if (write)
                    (void)bench::writeFile(path);
                else
                    QFile::remove(path);
            }
        }
    }
    return bench::nowNs();
}

// The window following its state directory: 1,000 new files (100 games, each
// among the listed ones) come into a directory of 100,000 while a game is
// selected; then they go again.
void benchWatch(const QString& root, int runs)
{
    const QString programDir = QDir(root).filePath(QStringLiteral("watch-100000"));
    if (!makeProgramDir(programDir, 100000)) {
        std::fprintf(stderr, "watch: cannot lay out %s\n", qPrintable(programDir));
        return;
    }
    BenchPlatform platform;
    ui::Form1 form(programDir, platform, QUrl());
    if (!form.start() ||
        !bench::waitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); },
                        5000)) {
        std::fprintf(stderr, "watch: the window did not show\n");
        return;
    }
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("List2"));
    QAbstractItemModel* model = list->model();
    const int before = model->rowCount();
    const QModelIndex selected = model->index(before / 2, 0);
    const QString selectedId = selected.data().toString();
    list->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    const QStringList ids = newGameIds(100);

    std::vector<double> shownFirst, shownLast, longestIn, goneLast, longestOut;
    bool allShown = true;
    bool keptSelection = true;
    LoopProbe probe;
    for (int r = 0; r < runs; ++r) {
        for (bool coming : {true, false}) {
            const int expected = before + (coming ? int(ids.size()) : 0);
            probe.start();
            const qint64 first = bench::nowNs();
            // Another thread writes, as the emulator or an unzip would from
            // another process, while this one is in its event loop.
            qint64 last = 0;
            std::thread files([&] { last = changeFiles(programDir, ids, coming); });
            const bool listed =
                bench::waitFor([&] { return model->rowCount() == expected; }, 10000);
            files.join();
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            const qint64 shown = bench::nowNs();
            // Until the last reading has surely ended.
            bench::waitFor([] { return false; }, 2 * sstates::CatalogueWatch::kLongestWaitMs);
            const double longest = probe.stopMs();
            allShown &= listed && model->rowCount() == expected;
            keptSelection &= form.selectedGameId() == selectedId;
            if (coming) {
                shownFirst.push_back((shown - first) / 1e6);
                shownLast.push_back((shown - last) / 1e6);
                longestIn.push_back(longest);
            } else {
                goneLast.push_back((shown - last) / 1e6);
                longestOut.push_back(longest);
            }
        }
    }
    std::printf("\n## The window following its state directory (100,000 files, %d runs, "
                "medians)\n\n",
                runs);
    std::printf("1,000 new files (100 games among the listed ones), written by another "
                "thread:\n");
    std::printf("  shown after the first file:      %8.1f ms (max %.1f)\n", median(shownFirst),
                *std::max_element(shownFirst.begin(), shownFirst.end()));
    std::printf("  shown after the last file:       %8.1f ms (max %.1f)\n", median(shownLast),
                *std::max_element(shownLast.begin(), shownLast.end()));
    std::printf("  longest step on the window's thread: %4.1f ms (max %.1f)\n", median(longestIn),
                *std::max_element(longestIn.begin(), longestIn.end()));
    std::printf("the same files removed again:\n");
    std::printf("  gone after the last file:        %8.1f ms (max %.1f)\n", median(goneLast),
                *std::max_element(goneLast.begin(), goneLast.end()));
    std::printf("  longest step on the window's thread: %4.1f ms (max %.1f)\n", median(longestOut),
                *std::max_element(longestOut.begin(), longestOut.end()));
    if (!allShown)
        std::printf("(the list did NOT follow the directory on this build)\n");
    if (!keptSelection)
        std::printf("(the selected game did NOT stay selected)\n");
    const double worstShown = *std::max_element(shownFirst.begin(), shownFirst.end());
    const double worstStep = std::max(*std::max_element(longestIn.begin(), longestIn.end()),
                                      *std::max_element(longestOut.begin(), longestOut.end()));
    std::printf("goal: shown within a second: at most %.1f ms, %s\n", worstShown,
                verdict(allShown && worstShown < 1000));
    std::printf("goal: no step on the window's thread over 20 ms: at most %.1f ms, %s\n", worstStep,
                verdict(worstStep <= 20));
}

// Debian's ImageMagick itself, ahead of anything earlier on the PATH that
// might wrap it and so inflate its time.
QString imageMagickConvert()
{
    const QString debian =
        QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    return debian.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("convert")) : debian;
}

void benchExport(int runs)
{
    OneGame game;
    BenchPlatform platform;
    std::array<QImage, 5> images;
    for (int k = 0; k < 5; ++k)
        images[k] = *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(k + 1));
    const QString convert = imageMagickConvert();
    QTemporaryDir out;
    if (!game.ok || !out.isValid() || convert.isEmpty()) {
        std::fprintf(stderr, "export: %s\n",
                     convert.isEmpty() ? "ImageMagick's convert is not installed" : "no temp dir");
        return;
    }

    std::vector<double> ours, writes, theirs;
    bool convertFailed = false;
    bool writeFailed = false;
    for (int r = 0; r < runs + 1; ++r) {
        QElapsedTimer t;
        t.start();
        commands::ExportAllSlots(platform, game.stateDir(), game.id, images);
        const double oursUs = t.nsecsElapsed() / 1e3;

        // The five image writes alone, as the platform layer does them.
        t.start();
        for (int k = 0; k < 5; ++k)
            writeFailed |=
                platform::writeBmp(images[k], out.filePath(QStringLiteral("w%1.bmp").arg(k)))
                    .failed();
        const double writesUs = t.nsecsElapsed() / 1e3;

        t.start();
        for (int k = 0; k < 5; ++k) {
            const int rc =
                QProcess::execute(convert, {QStringLiteral("-size"), QStringLiteral("128x96"),
                                            QStringLiteral("-depth"), QStringLiteral("8"),
                                            QStringLiteral("bgr:") + game.pictures[k],
                                            out.filePath(QStringLiteral("%1.bmp").arg(k))});
            convertFailed |= rc != 0;
        }
        const double theirsUs = t.nsecsElapsed() / 1e3;
        if (r > 0) {
            ours.push_back(oursUs);
            writes.push_back(writesUs);
            theirs.push_back(theirsUs);
        }
    }

    int written = 0;
    for (int k = 0; k < 5; ++k) {
        const QFileInfo bmp(
            sstates::statePath(game.stateDir(), sstates::exportFileName(game.id, k + 1)));
        written += bmp.isFile() && bmp.size() > 0;
    }
    std::printf("\n## Export of five slots (%d runs, medians)\n\n", runs);
    std::printf("ExportAllSlots, five BMP files:    %10.1f us (min %.1f)\n", median(ours),
                minimum(ours));
    std::printf("ImageMagick, five conversions:     %10.1f us (min %.1f)  [%s]\n", median(theirs),
                minimum(theirs), qPrintable(convert));
    std::printf("five platform::writeBmp alone:     %10.1f us (min %.1f)%s, %.1fx faster than "
                "ImageMagick\n",
                median(writes), minimum(writes), writeFailed ? " (a write FAILED)" : "",
                median(theirs) / median(writes));
    if (convertFailed)
        std::printf("(ImageMagick reported a failure)\n");
    if (platform.messages > 0)
        std::printf("ExportAllSlots showed: %s\n", qPrintable(platform.lastMessage));
    if (written != 5 || platform.messages > 0) {
        std::printf("ExportAllSlots wrote %d of 5 files: no ratio, the export is not complete on "
                    "this build\n",
                    written);
        return;
    }
    const double ratio = median(theirs) / median(ours);
    std::printf("ratio: ExportAllSlots is %.1fx faster\n", ratio);
    std::printf("goal: at least 10x faster than ImageMagick: %s\n", verdict(ratio >= 10));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int runs = 21;
    std::vector<int> sizes{0, 1000, 10000, 100000};
    QStringList compare;
    bool startupOnly = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--compare") && i + 1 < args.size()) {
            compare.append(args[++i]);
        } else if (args[i] == QLatin1String("--startup-only")) {
            startupOnly = true;
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            const QStringList parts = args[++i].split(QLatin1Char(','));
            for (const QString& p : parts)
                sizes.push_back(p.toInt());
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--sizes 0,1000,...] [--compare FIRSTFRAME]... "
                         "[--startup-only]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        return 2;

    std::printf("# bench_startup: %d CPUs, %s, Qt %s, platform %s\n", QThread::idealThreadCount(),
                qPrintable(cpuModel()), qVersion(), qPrintable(QGuiApplication::platformName()));
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    benchStartup(root.path(), sizes, runs, compare);
    if (startupOnly)
        return 0;
    benchRefresh(1000);
    benchWatch(root.path(), std::min(runs, 7));
    benchExport(runs);
    return 0;
}
