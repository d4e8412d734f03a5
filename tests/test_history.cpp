// The earlier versions of every slot, kept on real files beside a real
// state directory: what is kept, what is read again, what comes back.

#include "history/common.h"
#include "history/history.h"
#include "platform/files.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/tmpfs.h"
#include "support/trash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace {

const QString kState = QStringLiteral("SLUS_012.34.000");
const QString kPicture = kState + QStringLiteral(".pic");
constexpr int kSettleMs = 200;
const QDateTime kADayAgo =
    QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 86400, Qt::UTC);

// The emulator saving a slot a day ago, and atSeconds later: the state
// written in place, its picture beside it.
void save(const fixture::ProgramDir& dir, const QByteArray& state, const QByteArray& picture,
          qint64 atSeconds)
{
    QVERIFY(dir.write(kState, state));
    QFile f(dir.state(kState));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(kADayAgo.addSecs(atSeconds), QFileDevice::FileModificationTime));
    if (!picture.isEmpty())
        QVERIFY(dir.write(kPicture, picture));
}

QList<QByteArray> statesOf(const std::vector<history::Version>& versions,
                           const fixture::ProgramDir& dir)
{
    QList<QByteArray> states;
    const QString objects =
        QDir(QDir(dir.path()).filePath(history::kFolderName)).filePath(QStringLiteral("objects"));
    for (const history::Version& v : versions) {
        QFile f(QDir(objects).filePath(QString::fromLatin1(v.state)));
        states.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return states;
}

// Sets a file's modification time.
void setTime(const QString& path, const QDateTime& time)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Ages every object of the folder past the time a sweep spares new ones.
void ageObjects(const history::Folder& folder)
{
    QDirIterator it(QDir(folder.path()).filePath(QStringLiteral("objects")), QDir::Files);
    while (it.hasNext())
        setTime(it.next(), QDateTime::currentDateTimeUtc().addDays(-2));
}

// A folder that leaves no room free for the emulator: a tiny file system
// then shows what a write that fails does.
history::Folder roomy(const QString& stateDir)
{
    history::Folder folder(stateDir);
    folder.setReserve(0, 0);
    return folder;
}

int filesBelow(const QString& dir, const QString& nameFilter = QStringLiteral("*"))
{
    int n = 0;
    QDirIterator it(dir, {nameFilter}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

  private slots:
    void overwritesInPlaceAreAllKeptNewestFirst()
    {
        fixture::ProgramDir dir;
        save(dir, "first", "pic1", 0);
        history::Folder folder(dir.stateDir());
        QCOMPARE(folder.takeIn().kept, 1);
        save(dir, "second", "pic2", 1);
        QCOMPARE(folder.takeIn().kept, 1);
        save(dir, "third", "pic3", 2);
        QCOMPARE(folder.takeIn().kept, 1);
        QCOMPARE(folder.takeIn().kept, 0);

        QCOMPARE(statesOf(folder.versions(kState), dir),
                 (QList<QByteArray>{"third", "second", "first"}));
        // What the slot holds now is no earlier version.
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir),
                 (QList<QByteArray>{"second", "first"}));
        // The folder is never a game: it is beside sstates, not in it.
        QVERIFY(!QFileInfo::exists(dir.state(history::kFolderName)));
    }

    void aRestartKeepsEveryVersionAndReadsNothingUnchanged()
    {
        fixture::ProgramDir dir;
        save(dir, "first", "pic1", 0);
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 1);
        save(dir, "later", "pic2", 1);
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 1);

        // Other bytes of the same size under the same time, written in place
        // or moved in (as unzip or cp -p leave them): each is another file.
        // Windows's listing tells a file by when it was made, which a write
        // in place leaves.
        save(dir, "LATER", QByteArray(), 1);
        const bool inPlaceShows = QSysInfo::productType() != QLatin1String("windows");
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, inPlaceShows ? 1 : 0);
        const QString beside = QDir(dir.path()).filePath(QStringLiteral("moved"));
        {
            QFile moved(beside);
            QVERIFY(moved.open(QIODevice::WriteOnly) && moved.write("Later") == 5);
            QVERIFY(moved.setFileTime(QFileInfo(dir.state(kState)).lastModified(),
                                      QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::remove(dir.state(kState)) && QFile::rename(beside, dir.state(kState)));
        history::Folder restarted(dir.stateDir());
        QCOMPARE(restarted.takeIn().kept, 1);
        QList<QByteArray> kept = statesOf(restarted.versions(kState), dir);
        std::sort(kept.begin(), kept.end());
        const QList<QByteArray> expected =
            inPlaceShows ? QList<QByteArray>{"LATER", "Later", "first", "later"}
                         : QList<QByteArray>{"Later", "first", "later"};
        QCOMPARE(kept, expected);
    }

    // A later start reads no file that is as it was when it was kept.
    void aRestartReadsNothingUnchanged()
    {
        QTemporaryDir place;
        Tmpfs fs(place.path(), "size=4m", kEveryRead);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        const QStringList files{sstates::statePath(stateDir, kState),
                                sstates::statePath(stateDir, kPicture)};
        for (const QString& path : files) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("bytes of " + path.toUtf8()) > 0);
        }
        QCOMPARE(roomy(stateDir).takeIn().kept, 1);
        QList<QDateTime> read;
        for (const QString& path : files)
            read.append(QFileInfo(path).lastRead());
        QTest::qWait(20);
        QCOMPARE(roomy(stateDir).takeIn().kept, 0);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(QFileInfo(files[i]).lastRead(), read[i]);
        // A reading would have shown.
        QFile f(files.front());
        QVERIFY(f.open(QIODevice::ReadOnly) && !f.readAll().isEmpty());
        QVERIFY(QFileInfo(files.front()).lastRead() > read.front());
    }

    void bringingBackTheOldestKeepsTheOneItReplaced()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "oldest", "pic-old", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        save(dir, "newest", "pic-new", 5);
        // Not taken in yet: bringing back a version keeps what the slot holds first.
        const std::vector<history::Version> before = folder.earlierVersions(kState);
        QCOMPARE(statesOf(before, dir), (QList<QByteArray>{"oldest"}));

        QVERIFY(!folder.restore(before.front()).failed());
        QCOMPARE(dir.read(kState), QByteArray("oldest"));
        QCOMPARE(dir.read(kPicture), QByteArray("pic-old"));
        QCOMPARE(QFileInfo(dir.state(kState)).lastModified(), before.front().saved);
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir), (QList<QByteArray>{"newest"}));
        // Undone with the same menu.
        QVERIFY(!folder.restore(folder.earlierVersions(kState).front()).failed());
        QCOMPARE(dir.read(kState), QByteArray("newest"));
        QCOMPARE(dir.read(kPicture), QByteArray("pic-new"));
    }

    void aFreeSlotListsTheVersionsItHad()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "gone", QByteArray(), 0);
        QVERIFY(!folder.takeIn().failure.failed());
        QVERIFY(QFile::remove(dir.state(kState)));

        const std::vector<history::Version> versions = folder.earlierVersions(kState);
        QCOMPARE(statesOf(versions, dir), (QList<QByteArray>{"gone"}));
        QVERIFY(!folder.restore(versions.front()).failed());
        QCOMPARE(dir.read(kState), QByteArray("gone"));
        QVERIFY(!dir.exists(kPicture));
    }

    void theOldestGoBeyondTheBound()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        const int saves = history::kKeptPerSlot + 5;
        for (int i = 0; i < saves; ++i) {
            save(dir, "state " + QByteArray::number(i), "pic " + QByteArray::number(i), i);
            QVERIFY(!folder.takeIn().failure.failed());
        }
        // The bytes of dropped versions go once they are no longer new
        // (another window may be about to record them).
        const QString objects = QDir(folder.path()).filePath(QStringLiteral("objects"));
        ageObjects(folder);
        save(dir, "state " + QByteArray::number(saves), "pic", saves);
        QVERIFY(!folder.takeIn().failure.failed());

        const QList<QByteArray> kept = statesOf(folder.versions(kState), dir);
        QCOMPARE(kept.size(), history::kKeptPerSlot);
        QCOMPARE(kept.front(), "state " + QByteArray::number(saves));
        QCOMPARE(kept.back(), "state " + QByteArray::number(saves + 1 - history::kKeptPerSlot));
        // A state and a picture for each version kept, nothing more.
        QCOMPARE(filesBelow(objects), 2 * history::kKeptPerSlot);
    }

    void progressUnderTheLaunchIdComesHomeToTheGame()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        const QString launchState = QStringLiteral("SLUS_999.99.000");
        const QString otherGame = QStringLiteral("SCUS_941.63.000");
        const auto saveAs = [&](const QString& name, const QByteArray& bytes) {
            QVERIFY(dir.write(name, bytes));
            QVERIFY(!folder.takeIn().failure.failed());
        };
        save(dir, "home", "pic", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        // The launch copies the game's state in; the player plays and saves twice.
        QVERIFY(!folder.noteLaunch(QStringLiteral("SLUS_012.34")).failed());
        saveAs(launchState, "home");
        QTest::qWait(5);
        saveAs(launchState, "played once");
        QTest::qWait(5);
        saveAs(launchState, "played twice");
        // Then another game is launched and played.
        QTest::qWait(5);
        QVERIFY(!folder.noteLaunch(QStringLiteral("SCUS_941.63")).failed());
        QTest::qWait(5);
        saveAs(launchState, "another game's");

        std::vector<history::Version> mine = folder.earlierVersions(kState);
        QCOMPARE(statesOf(mine, dir), (QList<QByteArray>{"played twice", "played once"}));
        QVERIFY(std::all_of(mine.begin(), mine.end(), [](const auto& v) { return v.played; }));
        QCOMPARE(statesOf(folder.earlierVersions(otherGame), dir),
                 (QList<QByteArray>{"another game's"}));

        QVERIFY(!folder.restore(mine.front(), kState).failed());
        QCOMPARE(dir.read(kState), QByteArray("played twice"));
        QCOMPARE(dir.read(launchState), QByteArray("another game's"));
        // What the game's slot held before is kept, and the progress, now
        // the slot's own, is no earlier version of it.
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir),
                 (QList<QByteArray>{"played once", "home"}));
    }

    // Progress a launch left under the launch ID that the game's slot has
    // not taken: the slot's tooltip points the player to it.
    void progressNotBroughtHomeIsFound_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QByteArray>("found"); // the progress's state, empty for none
        QTest::newRow("nothing done since: the progress") << "nothing" << QByteArray("played");
        QTest::newRow("the slot emptied: the progress") << "empty" << QByteArray("played");
        QTest::newRow("the slot restored to it: none") << "restore" << QByteArray();
        QTest::newRow("the slot saved since: none") << "save" << QByteArray();
        QTest::newRow("no launch: none") << "unlaunched" << QByteArray();
    }

    void progressNotBroughtHomeIsFound()
    {
        QFETCH(QString, then);
        QFETCH(QByteArray, found);
        const QString game = QStringLiteral("SLUS_012.34");
        const QString launchState = sstates::stateFileName(sstates::kLaunchId, 1);
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "home", "pic", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        if (then != QLatin1String("unlaunched"))
            QVERIFY(!folder.noteLaunch(game).failed());
        QTest::qWait(5);
        QVERIFY(dir.write(launchState, "played"));
        QVERIFY(!folder.takeIn().failure.failed());
        if (then == QLatin1String("empty")) {
            QVERIFY(QFile::remove(dir.state(kState)));
            QVERIFY(QFile::remove(dir.state(kPicture)));
        } else if (then == QLatin1String("restore")) {
            const std::vector<history::Version> earlier = folder.earlierVersions(kState);
            QCOMPARE(statesOf(earlier, dir), (QList<QByteArray>{"played"}));
            QVERIFY(!folder.restore(earlier.front(), kState).failed());
        } else if (then == QLatin1String("save")) {
            QTest::qWait(20);
            QVERIFY(dir.write(kState, "saved since"));
            QVERIFY(!folder.takeIn().failure.failed());
        }
        const std::optional<history::Version> progress = folder.progressNotBroughtHome(kState);
        QCOMPARE(progress.has_value(), !found.isEmpty());
        if (progress) {
            QCOMPARE(statesOf({*progress}, dir), QList<QByteArray>{found});
            QVERIFY(progress->played);
        }
        // The launch ID's own slot is no game's home.
        QVERIFY(!folder.progressNotBroughtHome(launchState));
    }

    // What a game's versions take on disk counts each kept file once, however
    // many versions name it.
    void aGamesVersionsTakeTheirDistinctBytes_data()
    {
        QTest::addColumn<QByteArray>("secondPicture");
        QTest::addColumn<bool>("played"); // a launch's progress under the launch ID
        QTest::addColumn<qint64>("bytes");
        const QByteArray same(500, 'p');
        QTest::newRow("two versions sharing a picture")
            << same << false << qint64(1000 + 2000 + 500);
        QTest::newRow("two versions, two pictures")
            << QByteArray(700, 'q') << false << qint64(1000 + 2000 + 500 + 700);
        QTest::newRow("with a launch's progress")
            << same << true << qint64(1000 + 2000 + 500 + 300);
    }

    void aGamesVersionsTakeTheirDistinctBytes()
    {
        QFETCH(QByteArray, secondPicture);
        QFETCH(bool, played);
        QFETCH(qint64, bytes);
        const QString game = QStringLiteral("SLUS_012.34");
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, QByteArray(1000, 'a'), QByteArray(500, 'p'), 0);
        QVERIFY(!folder.takeIn().failure.failed());
        save(dir, QByteArray(2000, 'b'), secondPicture, 5);
        // Another game's versions, and the launch ID's traffic of it, are not this game's.
        QVERIFY(dir.write(QStringLiteral("SCUS_941.63.001"), QByteArray(4000, 'c')));
        QVERIFY(!folder.takeIn().failure.failed());
        QVERIFY(!folder.noteLaunch(played ? game : QStringLiteral("SCUS_941.63")).failed());
        QTest::qWait(5);
        QVERIFY(dir.write(sstates::stateFileName(sstates::kLaunchId, 2), QByteArray(300, 'd')));
        QVERIFY(!folder.takeIn().failure.failed());
        QCOMPARE(folder.gameBytes(game), bytes);
        QCOMPARE(folder.gameBytes(QStringLiteral("SCUS_941.63")),
                 qint64(played ? 4000 : 4000 + 300));
        QCOMPARE(folder.gameBytes(QStringLiteral("SLES_000.00")), qint64(0));
    }

    // A launch of one slot puts it into the launch ID's first: what the
    // player saves there is that slot's progress. After a launch of all
    // slots each is its own.
    void progressGoesHomeToTheSlotLaunched_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("launched"); // the game's slot, 0 for all
        QTest::addColumn<int>("savedIn");  // the launch ID's slot
        QTest::addColumn<int>("listedIn"); // the game's slot
        const QString g = QStringLiteral("SLUS_012.34");
        QTest::newRow("slot 3 alone, saved in the first") << g << 3 << 1 << 3;
        QTest::newRow("slot 3 alone, saved in the third") << g << 3 << 3 << 3;
        QTest::newRow("slot 1 alone") << g << 1 << 1 << 1;
        QTest::newRow("all, saved in the first") << g << 0 << 1 << 1;
        QTest::newRow("all, saved in the third") << g << 0 << 3 << 3;
        QTest::newRow("an ID with a dash, slot 3 alone")
            << QStringLiteral("SLUS-012.34") << 3 << 1 << 3;
        QTest::newRow("an ID with a dash, all") << QStringLiteral("SLUS-012.34") << 0 << 1 << 1;
    }

    void progressGoesHomeToTheSlotLaunched()
    {
        QFETCH(QString, game);
        QFETCH(int, launched);
        QFETCH(int, savedIn);
        QFETCH(int, listedIn);
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        for (int k = 1; k <= sstates::kSlotCount; ++k)
            QVERIFY(dir.write(sstates::stateFileName(game, k), "own " + QByteArray::number(k)));
        QVERIFY(!folder.takeIn().failure.failed());
        QVERIFY(!folder.noteLaunch(game, launched).failed());
        QTest::qWait(5);
        QVERIFY(dir.write(sstates::stateFileName(sstates::kLaunchId, savedIn), "progress"));
        QVERIFY(!folder.takeIn().failure.failed());
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            const QList<QByteArray> earlier =
                statesOf(folder.earlierVersions(sstates::stateFileName(game, k)), dir);
            QCOMPARE(earlier, k == listedIn ? QList<QByteArray>{"progress"} : QList<QByteArray>{});
        }
    }

    // A launch's own copies, which the file system's coarse clock may date
    // a moment before the launch is noted, are no progress of the launch
    // before it.
    void aLaunchsOwnCopiesAreNoProgress()
    {
        const QString game = QStringLiteral("SLUS_012.34");
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        for (int k = 1; k <= sstates::kSlotCount; ++k)
            QVERIFY(dir.write(sstates::stateFileName(game, k), "own " + QByteArray::number(k)));
        QVERIFY(!folder.takeIn().failure.failed());
        QVERIFY(!folder.noteLaunch(game).failed()); // all slots
        QTest::qWait(20);
        // Then slot 3 alone: its copy first, then its note.
        const QString copy = dir.state(sstates::stateFileName(sstates::kLaunchId, 1));
        QVERIFY(dir.write(sstates::stateFileName(sstates::kLaunchId, 1), "own 3"));
        {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-5),
                                  QFileDevice::FileModificationTime));
        }
        QVERIFY(!folder.noteLaunch(game, 3, {copy}).failed());
        QVERIFY(!folder.takeIn().failure.failed());
        for (int k = 1; k <= sstates::kSlotCount; ++k)
            QVERIFY2(folder.earlierVersions(sstates::stateFileName(game, k)).empty(),
                     qPrintable(QString::number(k)));
    }

    // Two windows on one state directory each keep versions with a folder
    // object of their own, at the same time: every record either of them
    // wrote names bytes that are all there and match their hash.
    void twoWindowsOnOneDirectoryKeepTheFolderWhole()
    {
        fixture::ProgramDir dir;
        std::atomic_bool stop{false};
        const auto window = [&] {
            history::Folder folder(dir.stateDir());
            folder.setSettleMs(kSettleMs);
            while (!stop)
                static_cast<void>(folder.takeIn());
        };
        std::thread first(window);
        std::thread second(window);
        // The emulator saving the slot again and again, a save at times
        // settled before the next.
        for (int i = 0; i < 12; ++i) {
            QVERIFY(dir.write(kState,
                              QByteArray(64 * 1024, char('a' + i % 26)) + QByteArray::number(i)));
            QVERIFY(dir.write(kPicture, "pic " + QByteArray::number(i)));
            QTest::qWait(i % 3 == 0 ? kSettleMs + 200 : 20);
        }
        stop = true;
        first.join();
        second.join();

        history::Folder folder(dir.stateDir());
        QVERIFY(!folder.takeIn().failure.failed());
        const std::vector<history::Version> kept = folder.versions(kState);
        QVERIFY(!kept.empty());
        QCOMPARE(statesOf(kept, dir).front(), dir.read(kState));
        for (const history::Version& v : kept) {
            for (const QByteArray& hash : {v.state, v.picture}) {
                QVERIFY(history::isIntact(folder.objectPath(hash), hash));
            }
        }
        // Nothing half-made is left beside the folder's files.
        QCOMPARE(filesBelow(folder.path(), QStringLiteral(".incoming-*")), 0);
    }

    void equalBytesAreStoredOnce()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("SLUS_999.99.000"), "same"));
        QVERIFY(dir.write(QStringLiteral("SLUS_012.34.001"), "same"));
        history::Folder folder(dir.stateDir());
        QCOMPARE(folder.takeIn().kept, 2);
        QCOMPARE(filesBelow(QDir(folder.path()).filePath(QStringLiteral("objects"))), 1);
    }

    // The names a player can check with xxh128sum and b2sum -l 256.
    void objectNamesAreTheHashesOfTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("fast");
        QTest::addColumn<QByteArray>("strong");
        QTest::newRow("nothing") << QByteArray() << QByteArray("99aa06d3014798d86001c324468d497f")
                                 << QByteArray("0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787"
                                               "faab45cdf12fe3a8");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("06b05ab6733a618578af5f94892f3950")
                             << QByteArray("bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262"
                                           "c8c068d52319");
    }

    void objectNamesAreTheHashesOfTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, fast);
        QFETCH(QByteArray, strong);
        QCOMPARE(history::fastName(bytes), fast);
        QCOMPARE(history::strongName(bytes), strong);
        QVERIFY(history::isHash(fast) && history::isHash(strong));
    }

    // The folder's own text files are replaced, never written through a
    // link a copied folder may carry, and an old README that cannot be
    // replaced keeps no version from being kept.
    void theFoldersTextsAreNeverWrittenThroughLinks()
    {
        fixture::ProgramDir dir;
        const QString path = QDir(dir.path()).filePath(history::kFolderName);
        QVERIFY(QDir().mkpath(path));
        const QString victim = QDir(dir.path()).filePath(QStringLiteral("victim.txt"));
        const auto victimHolds = [&] {
            QFile f(victim);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("the player's own") == 16);
        }
        const QString seen = QStringLiteral("seen-") + history::thisMachine().id + ".tsv";
        for (const QString& name : {QStringLiteral("README.txt"), seen})
            QVERIFY(QFile::link(victim, QDir(path).filePath(name)));
        save(dir, "state", "pic", 0);
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 1);
        QCOMPARE(victimHolds(), QByteArray("the player's own"));
        for (const QString& name : {QStringLiteral("README.txt"), seen})
            QVERIFY2(!QFileInfo(QDir(path).filePath(name)).isSymLink(), qPrintable(name));

        QVERIFY(QFile::remove(QDir(path).filePath(QStringLiteral("README.txt"))));
        QVERIFY(QDir(path).mkdir(QStringLiteral("README.txt")));
        save(dir, "later", "pic2", 1);
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 1);
    }

    // Contents are told apart by their bytes, never by the fast hash alone:
    // under a hash by which every content collides, each state and picture
    // is kept, equal bytes still once, and each version comes back whole.
    void contentsOfOneFastNameAreKeptApart()
    {
        const auto real = history::fastHash;
        history::fastHash = [](QByteArrayView) { return QByteArray(16, '\0'); };
        const auto undo = qScopeGuard([&] { history::fastHash = real; });
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        const QList<QByteArray> states{"first", "second", "third", "first"};
        for (int i = 0; i < states.size(); ++i) {
            save(dir, states[i], "pic of " + states[i], i);
            QVERIFY(!folder.takeIn().failure.failed());
        }
        QCOMPARE(statesOf(folder.versions(kState), dir),
                 (QList<QByteArray>{"first", "third", "second", "first"}));
        QCOMPARE(filesBelow(QDir(folder.path()).filePath(QStringLiteral("objects"))), 6);
        for (const QByteArray state : {"second", "third"}) {
            const std::vector<history::Version> earlier = folder.earlierVersions(kState);
            const auto v = std::find_if(earlier.begin(), earlier.end(), [&](const auto& e) {
                return statesOf({e}, dir).front() == state;
            });
            QVERIFY(v != earlier.end());
            QVERIFY(!folder.restore(*v).failed());
            QCOMPARE(dir.read(kState), state);
            QCOMPARE(dir.read(kPicture), "pic of " + state);
        }
    }

    // A folder written before objects were named by XXH3 holds BLAKE2b-256
    // names: its versions are still listed and brought back, and told equal
    // to the same bytes kept today (no launch copy taken for progress, no
    // version listed twice).
    void aFolderOfEarlierNamesIsReadOn()
    {
        fixture::ProgramDir dir;
        save(dir, "home", "pic", 0);
        QVERIFY(!history::Folder(dir.stateDir()).takeIn().failure.failed());
        // As the earlier build wrote it: every name by the other hash.
        const QString path = QDir(dir.path()).filePath(history::kFolderName);
        QDirIterator objects(QDir(path).filePath(QStringLiteral("objects")), QDir::Files);
        QList<std::pair<QByteArray, QByteArray>> renamed;
        while (objects.hasNext()) {
            objects.next();
            QFile f(objects.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray strong = history::strongName(f.readAll());
            QVERIFY(f.rename(objects.fileInfo().dir().filePath(QString::fromLatin1(strong))));
            renamed.append({objects.fileName().toLatin1(), strong});
        }
        QDirIterator texts(path, QDir::Files, QDirIterator::Subdirectories);
        while (texts.hasNext()) {
            texts.next();
            QFile f(texts.filePath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray text = f.readAll();
            QString name = texts.fileName();
            for (const auto& [fast, strong] : renamed) {
                text.replace(fast, strong);
                name.replace(QString::fromLatin1(fast.left(16)),
                             QString::fromLatin1(strong.left(16)));
            }
            QVERIFY(f.resize(0) && f.write(text) == text.size());
            f.close();
            QVERIFY(name == texts.fileName() || f.rename(texts.fileInfo().dir().filePath(name)));
        }

        // The same bytes saved again at a later time are no new version.
        save(dir, "home", "pic", 1);
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 0);

        history::Folder folder(dir.stateDir());
        const QString launchState = QStringLiteral("SLUS_999.99.000");
        QVERIFY(!folder.noteLaunch(QStringLiteral("SLUS_012.34")).failed());
        QTest::qWait(5); // past the launch, by the file system's coarse clock too
        QVERIFY(dir.write(launchState, "home"));
        QVERIFY(!folder.takeIn().failure.failed());
        QTest::qWait(5);
        QVERIFY(dir.write(launchState, "played"));
        QVERIFY(!folder.takeIn().failure.failed());
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir), (QList<QByteArray>{"played"}));

        save(dir, "newer", "pic2", 5);
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir),
                 (QList<QByteArray>{"played", "home"}));
        QVERIFY(!folder.restore(folder.earlierVersions(kState).back()).failed());
        QCOMPARE(dir.read(kState), QByteArray("home"));
        QCOMPARE(dir.read(kPicture), QByteArray("pic"));
        // Newest first by when they were kept, whatever time they came with.
        QCOMPARE(statesOf(folder.earlierVersions(kState), dir),
                 (QList<QByteArray>{"newer", "played"}));
        // Read again from nothing but the records: still each version once.
        QVERIFY(QFile::remove(
            QDir(path).filePath(QStringLiteral("seen-") + history::thisMachine().id + ".tsv")));
        history::Folder again(dir.stateDir());
        QCOMPARE(again.takeIn().kept, 0);
        QCOMPARE(statesOf(again.versions(kState), dir), (QList<QByteArray>{"newer", "home"}));
        QCOMPARE(statesOf(again.earlierVersions(kState), dir),
                 (QList<QByteArray>{"newer", "played"}));
    }

    void whatTheFolderHoldsIsNeverTrusted()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "kept", "pic", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        save(dir, "now", "pic2", 1);
        QVERIFY(!folder.takeIn().failure.failed());
        const QString records = folder.ownRecordDir(QStringLiteral("SLUS_012.34"));
        const auto put = [&](const QString& name, const QByteArray& text) {
            QFile f(QDir(records).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(text) == text.size());
        };
        const QByteArray missing(64, 'a');
        put(kState + QStringLiteral(".garbage"), "not a record");
        put(kState + QStringLiteral(".1-aaaaaaaaaaaaaaaa"),
            "state=" + missing + "\npicture=\nsize=4\nsaved=1\n"); // no such bytes
        put(kState + QStringLiteral(".2-bbbbbbbbbbbbbbbb"), "state=../../x\nsize=1\nsaved=2\n");
        QCOMPARE(statesOf(folder.versions(kState), dir), (QList<QByteArray>{"now", "kept"}));

        // Bytes that no longer match their hash are not written back.
        const history::Version old = folder.earlierVersions(kState).front();
        QFile object(QDir(folder.path())
                         .filePath(QStringLiteral("objects/") + QString::fromLatin1(old.state)));
        QVERIFY(object.open(QIODevice::WriteOnly));
        QVERIFY(object.write("KEPT") == 4);
        object.close();
        QVERIFY(folder.restore(old).failed());
        QCOMPARE(dir.read(kState), QByteArray("now"));
    }

    void aStateThatChangesWhileItIsCopiedIsTakenAgainLater()
    {
#ifdef Q_OS_WIN
        QSKIP("the emulator's rewrites are played by a POSIX shell");
#endif
        fixture::ProgramDir dir;
        // The emulator rewriting the slot over and over, each time with
        // another letter throughout: a torn copy would mix two.
        QProcess writer;
        writer.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while :; do for c in a b c d; do head -c 1048576 /dev/zero"
                                     " | tr '\\0' $c > \"$0\"; done; done"),
                      dir.state(kState)});
        QVERIFY(writer.waitForStarted());
        // A settling time, as the program sets: a pipe's writes may pause
        // between two chunks, and a state that stands still half-written
        // for the whole of a copy is only told by how recently it changed.
        history::Folder folder(dir.stateDir());
        folder.setSettleMs(kSettleMs);
        int changing = 0;
        QElapsedTimer t;
        t.start();
        while (changing == 0 && t.elapsed() < 10'000)
            changing += int(folder.takeIn().changing.size());
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QVERIFY(changing > 0);
        // The last save, once the writer's last pipe has run dry.
        QTest::qWait(200);
        QVERIFY(dir.write(kState, QByteArray(1 << 20, 'z')));
        QTest::qWait(kSettleMs + 100);

        QVERIFY(!folder.takeIn().failure.failed());
        const QList<QByteArray> kept = statesOf(folder.versions(kState), dir);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept.front(), dir.read(kState));
        for (const QByteArray& state : kept) {
            QCOMPARE(state.size(), 1 << 20);
            QCOMPARE(state.count(state.front()), state.size());
        }
    }

    // A game's progress under the launch ID is bounded by the game's slot
    // alone: every other game's launches save there too.
    void progressOutlivesOtherGamesLaunches()
    {
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        const QString launchState = sstates::stateFileName(sstates::kLaunchId, 1);
        save(dir, "home", "pic", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        QVERIFY(!folder.noteLaunch(QStringLiteral("SLUS_012.34"), 1).failed());
        QTest::qWait(5);
        QVERIFY(dir.write(launchState, "progress"));
        QVERIFY(!folder.takeIn().failure.failed());
        QTest::qWait(5);
        QVERIFY(!folder.noteLaunch(QStringLiteral("SCUS_941.63"), 1).failed());
        QTest::qWait(5);
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            QVERIFY(dir.write(launchState, "other game's " + QByteArray::number(i)));
            QVERIFY(!folder.takeIn().failure.failed());
            if (i == history::kKeptPerSlot - 1)
                ageObjects(folder);
        }
        const std::vector<history::Version> mine = folder.earlierVersions(kState);
        QCOMPARE(statesOf(mine, dir), (QList<QByteArray>{"progress"}));
        QVERIFY(mine.front().played);
        // The launch ID's own bound still holds for the rest.
        QCOMPARE(int(folder.versions(launchState).size()), history::kKeptPerSlot + 1);
        QCOMPARE(statesOf(folder.earlierVersions(QStringLiteral("SCUS_941.63.000")), dir).size(),
                 history::kKeptPerSlot);
    }

    // The newest version is the one kept last, whatever time its state came
    // with: one copied in with its old time survives the bound, and a record
    // dated beyond any clock never crowds out the real ones.
    void theBoundKeepsWhatArrivedLast_data()
    {
        QTest::addColumn<bool>("planted");
        QTest::newRow("a state copied in with a time of 2015") << false;
        QTest::newRow("beside a record planted in year 292278994") << true;
    }
    void theBoundKeepsWhatArrivedLast()
    {
        QFETCH(bool, planted);
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        for (int i = 0; i < history::kKeptPerSlot; ++i) {
            save(dir, "state " + QByteArray::number(i), QByteArray(), i);
            QVERIFY(!folder.takeIn().failure.failed());
        }
        if (planted) {
            // The oldest version's record, moved to the end of time.
            history::Version v = folder.versions(kState).back();
            const QString records = folder.ownRecordDir(QStringLiteral("SLUS_012.34"));
            QVERIFY(QFile::remove(QDir(records).filePath(history::recordName(v))));
            v.saved = QDateTime::fromMSecsSinceEpoch(
                std::numeric_limits<qint64>::max() / 1000 * 1000, Qt::UTC);
            const QString path = QDir(records).filePath(history::recordName(v));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("state=" + v.state + "\npicture=\nsize=" + QByteArray::number(v.size) +
                    "\nsaved=" + QByteArray::number(v.saved.toMSecsSinceEpoch()) + '\n');
            f.close();
            setTime(path, QDateTime(QDate(2400, 1, 1), QTime(0, 0), Qt::UTC));
            QCOMPARE(int(folder.versions(kState).size()), history::kKeptPerSlot);
        }
        QVERIFY(dir.write(kState, "copied in"));
        setTime(dir.state(kState), QDateTime(QDate(2015, 6, 1), QTime(12, 0), Qt::UTC));
        QVERIFY(!folder.takeIn().failure.failed());
        save(dir, "saved after", QByteArray(), 100);
        QVERIFY(!folder.takeIn().failure.failed());

        const QList<QByteArray> kept = statesOf(folder.versions(kState), dir);
        QCOMPARE(kept.size(), history::kKeptPerSlot);
        QCOMPARE(kept.mid(0, 2), (QList<QByteArray>{"saved after", "copied in"}));
        // The time shown is still the state's own.
        QCOMPARE(folder.versions(kState).at(1).saved.date().year(), 2015);
        QVERIFY(!kept.contains("state 0"));
    }

    // The emulator's next save needs the room: with less free than the
    // reserve, nothing is taken in until there is room again.
    void aNearlyFullDiskIsLeftToTheEmulator()
    {
        QTemporaryDir place;
        Tmpfs fs(place.path(), "size=100m");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        for (int k = 0; k < 12; ++k) {
            QFile f(sstates::statePath(
                stateDir, QStringLiteral("SLUS_012.%1.000").arg(k, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(1 << 20, char('a' + k))) == 1 << 20);
        }
        // 8 MB free.
        const QString filler = QDir(place.path()).filePath(QStringLiteral("filler"));
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const qint64 fill = QStorageInfo(place.path()).bytesAvailable() - (8 << 20);
            QVERIFY(f.write(QByteArray(fill, 'f')) == fill);
        }
        const qint64 before = QStorageInfo(place.path()).bytesAvailable();
        history::Folder folder(stateDir);
        history::TakeIn took = folder.takeIn();
        QVERIFY(!took.failure.failed());
        QVERIFY(took.nearlyFull);
        QCOMPARE(took.kept, 0);
        QVERIFY(QStorageInfo(place.path()).bytesAvailable() >= before - (64 << 10));

        QVERIFY(QFile::remove(filler));
        took = folder.takeIn();
        QVERIFY(!took.nearlyFull);
        QCOMPARE(took.kept, 12);
    }

    // A restore that cannot be made says the system's reason, and leaves
    // the slot as it was.
    void aRestoreOnAFullDiskSaysWhy()
    {
        QTemporaryDir place;
        Tmpfs fs(place.path(), "size=4m");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        history::Folder folder = roomy(stateDir);
        const QString state = sstates::statePath(stateDir, kState);
        const QByteArray first(300 * 1024, '1');
        const QByteArray second(200 * 1024, '2');
        for (const QByteArray& bytes : {first, second}) {
            QFile f(state);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            f.close();
            QVERIFY(QFile(sstates::statePath(stateDir, kPicture)).open(QIODevice::WriteOnly));
            QVERIFY(!folder.takeIn().failure.failed());
            QTest::qWait(5);
        }
        QVERIFY(fs.fill());
        const std::vector<history::Version> earlier = folder.earlierVersions(kState);
        QCOMPARE(earlier.size(), size_t(1));
        const platform::Failure f = folder.restore(earlier.front());
        QVERIFY(f.failed());
        QVERIFY2(f.message().contains(QStringLiteral("No space left on device")),
                 qPrintable(f.message()));
        QFile now(state);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), second);
    }

    // A restore whose picture cannot take its place (a directory there,
    // which no file replaces) changes nothing: the state already placed is
    // taken out again and the old one is back, byte for byte, with nothing
    // left beside it and nothing in the trash.
    void aRestoreIsWholeOrNotAtAll()
    {
        TrashHome home;
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "oldest", "pic-old", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        save(dir, "newest", "pic-new", 5);
        QVERIFY(!folder.takeIn().failure.failed());
        const std::vector<history::Version> earlier = folder.earlierVersions(kState);
        QCOMPARE(statesOf(earlier, dir), (QList<QByteArray>{"oldest"}));
        QVERIFY(QFile::remove(dir.state(kPicture)));
        QVERIFY(QDir().mkdir(dir.state(kPicture)));
        const auto entries = [&] {
            return QDir(dir.stateDir())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();
        const QDateTime saved = QFileInfo(dir.state(kState)).lastModified();

        const platform::Failure f = folder.restore(earlier.front());
        QVERIFY(f.failed());
        QVERIFY2(f.message().contains(QDir::toNativeSeparators(dir.state(kPicture))),
                 qPrintable(f.message()));
        QCOMPARE(dir.read(kState), QByteArray("newest"));
        QCOMPARE(QFileInfo(dir.state(kState)).lastModified(), saved);
        QVERIFY(QFileInfo(dir.state(kPicture)).isDir());
        QCOMPARE(entries(), before);
        QCOMPARE(home.files(), (QMap<QString, QByteArray>()));
    }

    // A state too big to keep is no version: the menu lists what is kept,
    // and bringing one back puts the big state in the trash first.
    void aStateTooBigToKeepGoesToTheTrash()
    {
        TrashHome home;
        if (home.trashDir().isEmpty())
            QSKIP("the test's trash is not on the file system of its temporary files");
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        save(dir, "small", "pic", 0);
        QVERIFY(!folder.takeIn().failure.failed());
        {
            QFile big(dir.state(kState));
            QVERIFY(big.open(QIODevice::ReadWrite) && big.resize(platform::kMaxCopyBytes + 1));
        }
        QVERIFY(!folder.takeIn().failure.failed());
        const std::vector<history::Version> earlier = folder.earlierVersions(kState);
        QCOMPARE(statesOf(earlier, dir), (QList<QByteArray>{"small"}));
        QVERIFY(!folder.restore(earlier.front()).failed());
        QCOMPARE(dir.read(kState), QByteArray("small"));
        QVERIFY(home.files().contains(kState));
    }

    // A seen.tsv far larger than any the folder writes is damaged: it is
    // not read, and what it would say is learnt again.
    void aHugeSeenFileIsNotRead()
    {
        QTemporaryDir place;
        Tmpfs fs(place.path(), "size=64m", kEveryRead);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        {
            QFile state(sstates::statePath(stateDir, kState));
            QVERIFY(state.open(QIODevice::WriteOnly) && state.write("state") == 5);
        }
        history::Folder first = roomy(stateDir);
        QCOMPARE(first.takeIn().kept, 1);
        const QString seen =
            QDir(first.path()).filePath(QStringLiteral("seen-") + first.machine().id + ".tsv");
        {
            QFile f(seen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(40 << 20, 'x')) == 40 << 20);
        }
        // A second name for it, which the file written anew leaves as it is.
        const QString old = QDir(first.path()).filePath(QStringLiteral("seen.old"));
#ifndef Q_OS_WIN // where a tmpfs is mounted at all
        QVERIFY(::link(QFile::encodeName(seen).constData(), QFile::encodeName(old).constData()) ==
                0);
#endif
        const QDateTime read = QFileInfo(old).lastRead();
        QTest::qWait(20);
        history::Folder again = roomy(stateDir);
        QCOMPARE(again.takeIn().kept, 0);
        QCOMPARE(QFileInfo(old).lastRead(), read);
        QVERIFY(QFileInfo(seen).size() < 1024);
    }

    void aFolderThatCannotBeWrittenChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only medium") << QByteArray("size=4m") << true;
        QTest::newRow("full disk") << QByteArray("size=1200k") << false;
    }
    void aFolderThatCannotBeWrittenChangesNothing()
    {
        QFETCH(QByteArray, options);
        QFETCH(bool, readOnly);
        QTemporaryDir place;
        Tmpfs fs(place.path(), options);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        QFile state(sstates::statePath(stateDir, kState));
        QVERIFY(state.open(QIODevice::WriteOnly));
        QVERIFY(state.write(QByteArray(700 * 1024, 's')) == 700 * 1024);
        state.close();
        if (readOnly)
            QVERIFY(fs.makeReadOnly());

        history::Folder folder = roomy(stateDir);
        const history::TakeIn took = folder.takeIn();
        QVERIFY(took.failure.failed());
        QCOMPARE(took.kept, 0);
        QVERIFY(!took.failure.reason.isEmpty());
        if (readOnly) // the system's own words, not only that it failed
            QVERIFY2(took.failure.reason.contains(QStringLiteral("Read-only file system")),
                     qPrintable(took.failure.message()));
        // No partial version: neither bytes nor a record.
        const QString objects = QDir(folder.path()).filePath(QStringLiteral("objects"));
        QCOMPARE(filesBelow(objects), 0);
        QCOMPARE(filesBelow(QDir(folder.path()).filePath(QStringLiteral("records"))), 0);
        QVERIFY(folder.versions(kState).empty());
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
