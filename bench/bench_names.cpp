// What names given to states cost: naming a state as the window does it
// (the command, its dialog answered at once), the name read for a slot's
// tooltip, every game's names read for typing in the game list, and the
// start-up to the first frame with 10,000 named versions beside the same
// folder with no name at all, the two taking turns.
//
//   bench_names [--runs N]   (needs a display for the start-up)

#include "commands/name.h"
#include "commands/prompt.h"
#include "history/history.h"
#include "sstates/names.h"

#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Answers the name dialog at once with the next name.
class Answering : public commands::Prompt {
  public:
    void messageBox(const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool question(const QString&) override { return false; }
    QString saveDialog(const commands::SaveDialogRequest&) override { return {}; }
    std::optional<QString> textLine(const commands::TextRequest&) override { return next; }
    void processPendingEvents() override {}
    QString next;
};

constexpr int kGames = 2000; // five slots each: 10,000 states

QString gameId(int i)
{
    return QStringLiteral("SLUS_%1.%2")
        .arg(i / 100, 3, 10, QLatin1Char('0'))
        .arg(i % 100, 2, 10, QLatin1Char('0'));
}

// 10,000 states of 4 KiB, each kept, and each named when `named`.
bool layOut(const QString& programDir, bool named)
{
    const QString dir = sstates::stateDirectory(programDir);
    if (!QDir().mkpath(dir))
        return false;
    for (int g = 0; g < kGames; ++g) {
        for (int slot = 1; slot <= sstates::kSlotCount; ++slot) {
            QByteArray bytes(4096, char(slot));
            bytes.replace(0, 4, QByteArray::number(g).rightJustified(4, '0'));
            if (!bench::writeFile(sstates::statePath(dir, sstates::stateFileName(gameId(g), slot)),
                                  bytes))
                return false;
        }
    }
    history::Folder folder(dir);
    if (folder.takeIn().failure.failed())
        return false;
    if (!named)
        return true;
    for (int g = 0; g < kGames; ++g) {
        for (int slot = 1; slot <= sstates::kSlotCount; ++slot) {
            if (folder
                    .setName(sstates::stateFileName(gameId(g), slot),
                             QStringLiteral("before the boss of level %1").arg(slot))
                    .failed())
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < args.size())
        runs = args.at(at + 1).toInt();

    QTemporaryDir named;
    QTemporaryDir plain;
    QElapsedTimer laying;
    laying.start();
    if (!layOut(named.path(), true) || !layOut(plain.path(), false)) {
        std::fprintf(stderr, "could not lay out the program directories\n");
        return 1;
    }
    std::printf("laid out 2 x 10,000 states, one with every state named, in %.1f s\n",
                laying.elapsed() / 1000.0);

    const QString stateDir = sstates::stateDirectory(named.path());
    history::SharedFolder shared(stateDir);
    // As in the window, where the first take-in after the first frame has
    // read what was seen of every slot before any menu opens.
    if (shared.use()->takeIn().failure.failed())
        return 1;
    Answering prompt;
    std::vector<double> naming;
    std::vector<double> tip;
    for (int i = 0; i < 200; ++i) {
        const QString id = gameId(i * 7 % kGames);
        const int slot = i % sstates::kSlotCount + 1;
        prompt.next = QStringLiteral("renamed %1").arg(i);
        QElapsedTimer t;
        t.start();
        if (!commands::NameState(prompt, shared, id, slot))
            return 1;
        naming.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (shared.use()->nameOf(sstates::stateFileName(id, slot)) != prompt.next)
            return 1;
        tip.push_back(t.nsecsElapsed() / 1e6);
    }
    std::vector<double> all;
    int games = 0;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        games = int(history::Folder(stateDir).allNames().size());
        all.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("naming a state, the command on the window's thread: median %.2f ms, slowest "
                "%.2f ms (200 namings)\n",
                bench::median(naming), *std::max_element(naming.begin(), naming.end()));
    std::printf("a slot's name read for its tooltip: median %.3f ms\n", bench::median(tip));
    std::printf("every game's names read (%d games, off the window's thread): median %.1f ms\n",
                games, bench::median(all));

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return 0;
    std::vector<double> withNames;
    std::vector<double> without;
    for (int r = 0; r < runs; ++r) {
        without.push_back(bench::firstFrameMs(QStringLiteral(VORLIN_FIRSTFRAME), plain.path()));
        withNames.push_back(bench::firstFrameMs(QStringLiteral(VORLIN_FIRSTFRAME), named.path()));
    }
    std::printf("first frame, 10,000 versions: without names %.1f ms, every one named %.1f ms "
                "(medians of %d runs each, taking turns)\n",
                bench::median(without), bench::median(withNames), runs);
    return 0;
}
