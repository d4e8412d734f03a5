/*
 * Builds the two texts the player reads: the question before earlier files are replaced, and the
 * report at the end. The question is worked out from the plan's items by looking at the files in
 * the state directory, so it holds only while that directory stays as it was scanned. The report
 * rests on the outcome's lists and counters alone. Both put game ids through the titles and
 * shorten long lists to a number, and neither writes anything.
 */
#include "import/common.h"
#include "import/import.h"
#include "platform/text.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

namespace import {

namespace {

// "SLUS_007.67 slot 1", "SLUS_007.67 slots 1, 2 and 5"; a few games, the rest
// as a number.
QString slotList(const QMap<QString, QList<int>>& byGame, const sstates::Titles& titles)
{
    constexpr int kShownGames = 5;
    QStringList games;
    // The map runs in order of game id, so the games shown are the first five ids, whatever their
    // titles are.
    for (auto it = byGame.cbegin(); it != byGame.cend() && games.size() < kShownGames; ++it) {
        QStringList numbers;
        for (int slot : it.value())
            numbers.append(QString::number(slot));
        // Needs at least one slot per game, which holds because the callers create a game's key
        // only by appending a slot to it. Slots 1, 2 and 5 leave "1, 2" here and 5 as the last; a
        // lone slot leaves the list empty, which picks the singular text. Both strings go into one
        // arg call, so a percent sign in a title is not taken for a place to fill.
        const QString last = numbers.takeLast();
        games.append(numbers.isEmpty() ? QCoreApplication::translate("Import", "%1 slot %2")
                                             .arg(titles.named(it.key()), last)
                                       : QCoreApplication::translate("Import", "%1 slots %2 and %3")
                                             .arg(titles.named(it.key()),
                                                  numbers.join(QStringLiteral(", ")), last));
    }
    // Seven games give five shown and 2 here; five or fewer give 0 and no closing words.
    const qsizetype more = byGame.size() - games.size();
    if (more == 1)
        games.append(QCoreApplication::translate("Import", "and 1 more game"));
    else if (more > 1)
        games.append(QCoreApplication::translate("Import", "and %1 more games").arg(more));
    return games.join(QStringLiteral("; "));
}

} // namespace

// Walks the plan's items once, counting the slots to ask about and, among them, those whose
// earlier file has its bytes elsewhere; the two counts then choose the wording. An empty count is
// not caught: with nothing to ask it would still return a question about 0 states, so call it only
// when plan.differing is above 0.
QString replaceQuestion(const Plan& plan, const FileOps& files, const sstates::Titles& titles)
{
    // Each slot asked about once: by its state when that differs, else by
    // its picture. Items come by name, a state before its picture.
    QMap<QString, QList<int>> asked;
    QMap<QString, QList<int>> copies; // whose earlier file is held elsewhere too
    // Without a rule no copy can be recognised, so every earlier file is announced as going to the
    // trash.
    const std::unique_ptr<platform::TrashRule> rule =
        files.trashRule ? files.trashRule(plan.stateDir) : nullptr;
    QSet<QString> seen;
    int n = 0;
    int nCopies = 0;
    bool inVersions = false; // some earlier file is held among the versions
    for (const Item& item : plan.items) {
        // A picture can need the player's yes and yet replace nothing, when it comes with a
        // differing state and none is there. A picture replaced beside no state needs no yes, so
        // it is not asked about either.
        if (!item.needsYes || !item.replaces || seen.contains(slotKey(item)))
            continue;
        seen.insert(slotKey(item));
        ++n;
        asked[item.gameId].append(item.slot);
        if (rule && !rule->onlyCopy(targetPath(plan.stateDir, item.fileName))) {
            ++nCopies;
            copies[item.gameId].append(item.slot);
            if (files.inVersions && files.inVersions(targetPath(plan.stateDir, item.fileName)))
                inVersions = true;
        }
    }
    // Items come in order of file name, and slotList prints the numbers as it gets them, so they
    // are put in order here.
    for (auto* byGame : {&asked, &copies}) {
        for (QList<int>& numbers : *byGame)
            std::sort(numbers.begin(), numbers.end());
    }
    const bool one = n == 1;
    QStringList text;
    text << (one ? QCoreApplication::translate("Import", "1 state already exists and differs: %1.")
                       .arg(slotList(asked, titles))
                 : QCoreApplication::translate("Import", "%1 states already exist and differ: %2.")
                       .arg(n)
                       .arg(slotList(asked, titles)));
    text << (one ? QCoreApplication::translate("Import", "Replace it?")
                 : QCoreApplication::translate("Import", "Replace them?"));
    const auto tr = [](const char* text) { return QCoreApplication::translate("Import", text); };
    // Why an earlier file needs no trash: its bytes are kept elsewhere.
    const QString whyOne = inVersions ? tr("it is kept in Earlier versions.")
                                      : tr("its bytes are in another file of the state directory "
                                           "too.");
    // One file held among the versions is enough to set inVersions, so the plural text has to
    // allow for the others being elsewhere. The singular needs no such care: with one copy, the
    // flag speaks of that very file.
    const QString whyMany = inVersions ? tr("they are kept in Earlier versions or in other files "
                                            "of the state directory.")
                                       : tr("their bytes are in other files of the state "
                                            "directory too.");
    // nCopies never exceeds n. A single slot therefore ends in one of the first two branches, and
    // the mixed one can speak in the plural: 3 slots with 1 copy give "except that of".
    if (nCopies == 0) {
        text << (one ? tr("The earlier one goes to the trash.")
                     : tr("The earlier ones go to the trash."));
    } else if (nCopies == n) {
        text << (one ? tr("The earlier one is replaced without the trash: %1").arg(whyOne)
                     : tr("The earlier ones are replaced without the trash: %1").arg(whyMany));
    } else {
        text << (nCopies == 1 ? tr("The earlier ones go to the trash, except that of %1, which is "
                                   "replaced without the trash: %2")
                                    .arg(slotList(copies, titles), whyOne)
                              : tr("The earlier ones go to the trash, except those of %1, which "
                                   "are replaced without the trash: %2")
                                    .arg(slotList(copies, titles), whyMany));
    }
    return text.join(QLatin1Char(' '));
}

namespace {

QString skipLabel(Skip why)
{
    switch (why) {
    case Skip::NotAState:
        return QCoreApplication::translate("Import", "not states");
    // Also counts a picture whose state was in the pack but was dropped as empty or conflicting.
    case Skip::PictureAlone:
        return QCoreApplication::translate("Import", "pictures without their state");
    case Skip::Empty:
        return QCoreApplication::translate("Import", "empty files");
    case Skip::UnsafeName:
        return QCoreApplication::translate("Import", "names that lead out of the state directory");
    case Skip::HiddenName:
        return QCoreApplication::translate("Import", "hidden names (beginning with a dot)");
    case Skip::StrangeCharacters:
        return QCoreApplication::translate("Import",
                                           "names with control or text direction characters");
    case Skip::NotUtf8:
        return QCoreApplication::translate("Import", "names that are not valid UTF-8");
    case Skip::Link:
        return QCoreApplication::translate("Import", "links");
    case Skip::NotOrdinary:
        return QCoreApplication::translate("Import", "devices and other special files");
    case Skip::Encrypted:
        return QCoreApplication::translate("Import", "encrypted");
    // Counts each file of the name, the first included: two differing files give 2.
    case Skip::Conflicting:
        return QCoreApplication::translate("Import", "differing files of one name in the pack");
    case Skip::Repeated:
        return QCoreApplication::translate("Import", "the same file twice in the pack");
    // States and pictures count separately, so a slot already there with its picture gives 2.
    case Skip::AlreadyThere:
        return QCoreApplication::translate("Import", "already in the state directory");
    case Skip::Declined:
        return QCoreApplication::translate("Import", "differing states you kept");
    case Skip::AppearedMeanwhile:
        return QCoreApplication::translate("Import", "states that appeared during the import");
    }
    return {};
}

// The texts, marked with QT_TRANSLATE_NOOP where they are written, are
// translated here.
QString count(qsizetype n, const char* one, const char* many)
{
    // The singular text has no place for a number, so arg is left to the plural, which also serves
    // 0.
    return n == 1 ? QCoreApplication::translate("Import", one)
                  : QCoreApplication::translate("Import", many).arg(n);
}

QStringList gamesNamed(const QStringList& ids, const sstates::Titles& titles)
{
    QStringList named;
    for (const QString& id : ids)
        named.append(titles.named(id));
    return named;
}

// At most a few names in a message; the rest as a number.
QString nameList(const QStringList& names)
{
    constexpr int kShown = 10;
    // Ten names are shown whole; eleven become ten "and 1 more".
    if (names.size() <= kShown)
        return names.join(QStringLiteral(", "));
    return QCoreApplication::translate("Import", "%1 and %2 more")
        .arg(names.mid(0, kShown).join(QStringLiteral(", ")))
        .arg(names.size() - kShown);
}

} // namespace

QString summaryText(const Outcome& outcome, const sstates::Titles& titles)
{
    // An error is the whole message: no counts or lists are added to it.
    if (!outcome.error.isEmpty())
        return outcome.error;
    QStringList lines;
    if (outcome.cancelled && outcome.written.isEmpty())
        lines << QCoreApplication::translate("Import", "The import was cancelled.");
    else if (outcome.cancelled)
        lines << QCoreApplication::translate(
            "Import", "The import was cancelled; the files written before are kept.");
    // A cancelled import that wrote nothing gets this line after the one on cancelling.
    if (outcome.written.isEmpty())
        lines << QCoreApplication::translate("Import", "No files were imported.");
    else
        lines << QCoreApplication::translate("Import", "Imported %1 for %2: %3.")
                     .arg(count(outcome.written.size(), QT_TRANSLATE_NOOP("Import", "1 file"),
                                QT_TRANSLATE_NOOP("Import", "%1 files")),
                          count(outcome.games.size(), QT_TRANSLATE_NOOP("Import", "1 game"),
                                QT_TRANSLATE_NOOP("Import", "%1 games")),
                          nameList(gamesNamed(outcome.games, titles)));
    // In files: a differing state kept with its picture is two.
    int skipped = outcome.declinedFiles - outcome.skipped[size_t(Skip::Declined)];
    // The sum adds the declined states back, leaving their files in their place. With 2 states
    // declined as 3 files and 4 other skips, it starts at 1 and adds 6, giving 7.
    for (int n : outcome.skipped)
        skipped += n;
    if (skipped > 0) {
        lines << QCoreApplication::translate("Import", "Skipped %1:")
                     .arg(count(skipped, QT_TRANSLATE_NOOP("Import", "1 file"),
                                QT_TRANSLATE_NOOP("Import", "%1 files")));
        // The cast below relies on the kinds being numbered from 0 without gaps; the lines follow
        // that order.
        for (int k = 0; k < kSkipKinds; ++k) {
            const int n = outcome.skipped[size_t(k)];
            if (n <= 0)
                continue;
            // Two states kept as 3 files read "differing states you kept: 2 (3 files)"; with equal
            // numbers the bracket is left out.
            QString line = QStringLiteral("    %1: %2").arg(skipLabel(Skip(k))).arg(n);
            // States, counted under a header that counts files: the files
            // too, so that the lines add up.
            if (Skip(k) == Skip::Declined && outcome.declinedFiles != n)
                line +=
                    QLatin1Char(' ') +
                    QCoreApplication::translate("Import", "(%1 files)").arg(outcome.declinedFiles);
            lines << line;
        }
    }
    if (!outcome.notWritten.isEmpty())
        lines << QCoreApplication::translate("Import",
                                             "Not written, the files there are as they were: %1")
                     .arg(nameList(outcome.notWritten));
    if (!outcome.trashed.isEmpty())
        lines << QCoreApplication::translate("Import", "The earlier files are in the trash: %1")
                     .arg(nameList(outcome.trashed));
    return lines.join(platform::kLineBreak);
}
} // namespace import
