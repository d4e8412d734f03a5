#include "import/common.h"
#include "import/import.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

namespace import {

namespace {

// "SLUS_007.67 slot 1", "SLUS_007.67 slots 1, 2 and 5"; a few games, the rest
// as a number.
QString slotList(const QMap<QString, QList<int>>& byGame)
{
    constexpr int kShownGames = 5;
    QStringList games;
    for (auto it = byGame.cbegin(); it != byGame.cend() && games.size() < kShownGames; ++it) {
        QStringList numbers;
        for (int slot : it.value())
            numbers.append(QString::number(slot));
        const QString last = numbers.takeLast();
        games.append(
            numbers.isEmpty()
                ? tr("%1 slot %2").arg(it.key(), last)
                : tr("%1 slots %2 and %3").arg(it.key(), numbers.join(QStringLiteral(", ")), last));
    }
    const qsizetype more = byGame.size() - games.size();
    if (more == 1)
        games.append(tr("and 1 more game"));
    else if (more > 1)
        games.append(tr("and %1 more games").arg(more));
    return games.join(QStringLiteral("; "));
}

} // namespace

QString replaceQuestion(const Plan& plan, const FileOps& files)
{
    // Each slot asked about once: by its state when that differs, else by
    // its picture. Items come by name, a state before its picture.
    QMap<QString, QList<int>> asked;
    QMap<QString, QList<int>> copies; // whose earlier file is held elsewhere too
    const std::unique_ptr<platform::KeepSafe> keeper =
        files.keeper ? files.keeper(plan.stateDir) : nullptr;
    QSet<QString> seen;
    int n = 0;
    int nCopies = 0;
    for (const Item& item : plan.items) {
        if (!item.needsYes || !item.replaces || seen.contains(slotKey(item)))
            continue;
        seen.insert(slotKey(item));
        ++n;
        asked[item.gameId].append(item.slot);
        if (keeper && !keeper->onlyCopy(targetPath(plan.stateDir, item.fileName))) {
            ++nCopies;
            copies[item.gameId].append(item.slot);
        }
    }
    for (auto* byGame : {&asked, &copies}) {
        for (QList<int>& numbers : *byGame)
            std::sort(numbers.begin(), numbers.end());
    }
    const bool one = n == 1;
    QStringList text;
    text << (one ? tr("1 state already exists and differs: %1.").arg(slotList(asked))
                 : tr("%1 states already exist and differ: %2.").arg(n).arg(slotList(asked)));
    text << (one ? tr("Replace it?") : tr("Replace them?"));
    if (nCopies == 0) {
        text << (one ? tr("The earlier one goes to the trash.")
                     : tr("The earlier ones go to the trash."));
    } else if (nCopies == n) {
        text << (one ? tr("The earlier one is replaced without the trash: its bytes are in "
                          "another file of the state directory too.")
                     : tr("The earlier ones are replaced without the trash: their bytes are in "
                          "other files of the state directory too."));
    } else {
        text << (nCopies == 1
                     ? tr("The earlier ones go to the trash, except that of %1, which is replaced "
                          "without the trash: its bytes are in another file of the state "
                          "directory too.")
                     : tr("The earlier ones go to the trash, except those of %1, which are "
                          "replaced without the trash: their bytes are in other files of the "
                          "state directory too."))
                    .arg(slotList(copies));
    }
    return text.join(QLatin1Char(' '));
}

namespace {

QString skipLabel(Skip why)
{
    switch (why) {
    case Skip::NotAState:
        return tr("not states");
    case Skip::PictureAlone:
        return tr("pictures without their state");
    case Skip::Empty:
        return tr("empty files");
    case Skip::UnsafeName:
        return tr("names that lead out of the state directory");
    case Skip::HiddenName:
        return tr("hidden names (beginning with a dot)");
    case Skip::StrangeCharacters:
        return tr("names with control or text direction characters");
    case Skip::NotUtf8:
        return tr("names that are not valid UTF-8");
    case Skip::Link:
        return tr("links");
    case Skip::NotOrdinary:
        return tr("devices and other special files");
    case Skip::Encrypted:
        return tr("encrypted");
    case Skip::Conflicting:
        return tr("differing files of one name in the pack");
    case Skip::Repeated:
        return tr("the same file twice in the pack");
    case Skip::AlreadyThere:
        return tr("already in the state directory");
    case Skip::Declined:
        return tr("differing states you kept");
    case Skip::AppearedMeanwhile:
        return tr("states that appeared during the import");
    }
    return {};
}

QString count(qsizetype n, const char* one, const char* many)
{
    return n == 1 ? tr(one) : tr(many).arg(n);
}

// At most a few names in a message; the rest as a number.
QString nameList(const QStringList& names)
{
    constexpr int kShown = 10;
    if (names.size() <= kShown)
        return names.join(QStringLiteral(", "));
    return tr("%1 and %2 more")
        .arg(names.mid(0, kShown).join(QStringLiteral(", ")))
        .arg(names.size() - kShown);
}

} // namespace

QString summaryText(const Outcome& outcome)
{
    if (!outcome.error.isEmpty())
        return outcome.error;
    QStringList lines;
    if (outcome.cancelled)
        lines << tr("The import was cancelled; the files written before are kept.");
    if (outcome.written.isEmpty())
        lines << tr("No files were imported.");
    else
        lines << tr("Imported %1 for %2: %3.")
                     .arg(count(outcome.written.size(), "1 file", "%1 files"),
                          count(outcome.games.size(), "1 game", "%1 games"),
                          nameList(outcome.games));
    // In files: a differing state kept with its picture is two.
    int skipped = outcome.declinedFiles - outcome.skipped[size_t(Skip::Declined)];
    for (int n : outcome.skipped)
        skipped += n;
    if (skipped > 0) {
        lines << tr("Skipped %1:").arg(count(skipped, "1 file", "%1 files"));
        for (int k = 0; k < kSkipKinds; ++k) {
            if (outcome.skipped[size_t(k)] > 0)
                lines << QStringLiteral("    %1: %2")
                             .arg(skipLabel(Skip(k)))
                             .arg(outcome.skipped[size_t(k)]);
        }
    }
    if (!outcome.notWritten.isEmpty())
        lines << tr("Not written, the files there are as they were: %1")
                     .arg(nameList(outcome.notWritten));
    if (!outcome.trashed.isEmpty())
        lines << tr("The earlier files are in the trash: %1").arg(nameList(outcome.trashed));
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace import
