// The watch of the state directory, without a window: what it reports while
// files come and go, and when.

#include "sstates/catalogue.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/listedits.h"
#include "thumbnail/encoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Everything a watch reports, and the game list it leads to.
struct Reports {
    QStringList list;
    int listChanges = 0;
    int gameChanges = 0;
    bool stepsMatch = true; // every report's steps lead to its own list

    Reports(sstates::CatalogueWatch& watch, const QStringList& shown)
        : list(shown)
    {
        QObject::connect(&watch, &sstates::CatalogueWatch::listChanged, &watch,
                         [this](const sstates::ListEdits& edits, const QStringList& ids) {
                             ++listChanges;
                             list = listedits::applied(list, edits);
                             stepsMatch &= list == ids;
                         });
        QObject::connect(&watch, &sstates::CatalogueWatch::gameChanged, &watch,
                         [this] { ++gameChanges; });
    }
};

// A report still to come would have come by then: the changes gathered for
// as long as the watch ever waits, read, and a little over. A wait this long
// checks that nothing more happens.
constexpr int kNoMoreReportsMs = sstates::CatalogueWatch::kLongestWaitMs + 300;

void noMoreReportsFor()
{
    QTest::qWait(kNoMoreReportsMs);
}

// The system's watch is set on the watch's own thread, which says nothing
// when it is done: a change made before could pass unseen.
void letTheWatchBeSet()
{
    QTest::qWait(kNoMoreReportsMs);
}

const QString kA = QStringLiteral("SCES_000.01");
const QString kB = QStringLiteral("SLUS_004.34");
const QString kC = QStringLiteral("SLUS_010.22");
const QString kD = QStringLiteral("SLES_555.55");

bool writeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

class TestWatch : public QObject {
    Q_OBJECT

  private:
#ifdef Q_OS_LINUX
    // As followsWithoutTheSystemsWatch's own run, with no inotify watch to
    // be had: games that come and go, the directory moved away and another
    // made, and the shown game's file written where it lies, all seen.
    void followByLooking()
    {
        const int probe = inotify_init1(IN_CLOEXEC);
        QVERIFY(probe >= 0);
        const bool refused = inotify_add_watch(probe, "/", IN_CREATE) < 0;
        ::close(probe);
        QVERIFY2(refused, "inotify still sets watches here");

        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kA, 1)));
        const QString states = dir.stateDir();
        sstates::CatalogueWatch watch(states, {kA});
        watch.setGame(kA);
        Reports seen(watch, {kA});
        const int wait = 3 * sstates::CatalogueWatch::kPollMs;

        QVERIFY(dir.write(sstates::stateFileName(kB, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, (QStringList{kA, kB}), wait);
        // As the emulator saves: the file written where it lies.
        QTest::qWait(20);
        {
            QFile f(dir.state(sstates::stateFileName(kA, 1)));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write("saved again"), qint64(11));
        }
        QTRY_COMPARE_WITH_TIMEOUT(seen.gameChanges, 1, wait);

        QVERIFY(QDir().rename(states, states + QStringLiteral(".old")));
        QVERIFY(QDir().mkdir(states));
        QVERIFY(dir.write(sstates::stateFileName(kC, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, QStringList{kC}, wait);
        QVERIFY(seen.stepsMatch);
    }
#endif

  private slots:
    void listFollowsTheDirectory_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("games");
        QTest::addColumn<int>("reports");

        const QString a0 = sstates::stateFileName(kA, 1);
        const QString b0 = sstates::stateFileName(kB, 1);
        const QString b0pic = sstates::thumbnailFileName(kB, 1);
        const QString c2 = sstates::thumbnailFileName(kC, 3);
        QTest::newRow("a game comes, in its place")
            << QStringList{a0, c2} << QStringList{b0, b0pic} << QStringList{}
            << QStringList{kA, kB, kC} << 1;
        QTest::newRow("a game whose files are all gone leaves")
            << QStringList{a0, b0, b0pic, c2} << QStringList{} << QStringList{b0, b0pic}
            << QStringList{kA, kC} << 1;
        QTest::newRow("a game with a file left stays")
            << QStringList{a0, b0, b0pic} << QStringList{} << QStringList{b0pic}
            << QStringList{kA, kB} << 0;
        QTest::newRow("into an empty directory")
            << QStringList{} << QStringList{c2, a0} << QStringList{} << QStringList{kA, kC} << 1;
        QTest::newRow("the launch ID is listed once its files come")
            << QStringList{a0} << QStringList{sstates::stateFileName(sstates::kLaunchId, 1)}
            << QStringList{} << QStringList{kA, sstates::kLaunchId} << 1;
        QTest::newRow("one comes while another goes")
            << QStringList{a0, b0} << QStringList{c2} << QStringList{a0} << QStringList{kB, kC}
            << 1;
    }

    void listFollowsTheDirectory()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, added);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, games);
        QFETCH(int, reports);
        fixture::ProgramDir dir;
        for (const QString& f : before)
            QVERIFY(dir.write(f));
        const QString states = sstates::stateDirectory(dir.path());
        const QStringList shown = sstates::readCatalogue(states).gameIds;
        sstates::CatalogueWatch watch(states, shown);
        Reports seen(watch, shown);
        QSignalSpy read(&watch, &sstates::CatalogueWatch::settled);

        for (const QString& f : added)
            QVERIFY(dir.write(f));
        for (const QString& f : removed)
            QVERIFY(QFile::remove(dir.state(f)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, games, 5000);
        // Read, even where the list stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), 5000);
        noMoreReportsFor();
        QCOMPARE(seen.list, games);
        QVERIFY(seen.stepsMatch);
        QCOMPARE(seen.listChanges, reports);
        QCOMPARE(seen.gameChanges, 0);
    }

    void burstIsOneUpdate()
    {
        fixture::ProgramDir dir;
        const QString states = sstates::stateDirectory(dir.path());
        sstates::CatalogueWatch watch(states, {});
        Reports reports(watch, {});
        // An unzip of a pack of states: 300 files as fast as they can be
        // written.
        QStringList games;
        for (int g = 0; g < 30; ++g) {
            const QString id = QStringLiteral("SLUS_100.%1").arg(g, 2, 10, QLatin1Char('0'));
            games.append(id);
            for (int k = 1; k <= sstates::kSlotCount; ++k) {
                QVERIFY(dir.write(sstates::stateFileName(id, k)));
                QVERIFY(dir.write(sstates::thumbnailFileName(id, k)));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, games, 5000);
        noMoreReportsFor();
        QCOMPARE(reports.listChanges, 1);
        QVERIFY(reports.stepsMatch);
    }

    void changesAreShownWithinASecond()
    {
        fixture::ProgramDir dir;
        const QString states = sstates::stateDirectory(dir.path());
        sstates::CatalogueWatch watch(states, {});
        Reports reports(watch, {});
        QElapsedTimer t;
        t.start();
        QVERIFY(dir.write(sstates::stateFileName(kB, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, QStringList{kB}, 5000);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
    }

    // The shown game's slots are redrawn when its files change, and only then.
    void shownGameChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reported");

        QTest::newRow("its thumbnail written over where it lies") << "overwrite B 3 pic" << true;
        QTest::newRow("its state written over where it lies") << "overwrite B 3 state" << true;
        QTest::newRow("a slot of its gets a thumbnail") << "add B 5 pic" << true;
        QTest::newRow("a slot of its loses its thumbnail") << "remove B 3 pic" << true;
        QTest::newRow("its thumbnail replaced by a rename") << "rename B 3 pic" << true;
        QTest::newRow("another game's files change") << "overwrite C 1 pic" << false;
        QTest::newRow("another game comes") << "add A 1 state" << false;
    }

    void shownGameChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, reported);
        fixture::ProgramDir dir;
        for (const QString& id : {kB, kC}) {
            for (int k = 1; k <= 3; ++k) {
                QVERIFY(dir.write(sstates::stateFileName(id, k)));
                QVERIFY(
                    dir.write(sstates::thumbnailFileName(id, k), thumbnail::patternThumbnail(k)));
            }
        }
        const QString states = sstates::stateDirectory(dir.path());
        const QStringList shown = sstates::readCatalogue(states).gameIds;
        sstates::CatalogueWatch watch(states, shown);
        watch.setGame(kB);
        Reports reports(watch, shown);
        // A file's time of change counts in milliseconds: let one pass.
        QTest::qWait(20);

        const QStringList words = change.split(QLatin1Char(' '));
        const QString id = words[1] == QLatin1String("A")   ? kA
                           : words[1] == QLatin1String("B") ? kB
                                                            : kC;
        const int slot = words[2].toInt();
        const QString name = words[3] == QLatin1String("pic") ? sstates::thumbnailFileName(id, slot)
                                                              : sstates::stateFileName(id, slot);
        if (words[0] == QLatin1String("overwrite")) {
            // Opened and written where it lies, as the emulator saves: the
            // directory itself does not change.
            QFile f(dir.state(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write(thumbnail::patternThumbnail(9).left(300)) == 300);
            f.close();
        } else if (words[0] == QLatin1String("add")) {
            QVERIFY(dir.write(name, thumbnail::patternThumbnail(5)));
        } else if (words[0] == QLatin1String("remove")) {
            QVERIFY(QFile::remove(dir.state(name)));
        } else {
            QVERIFY(dir.write(QStringLiteral("new.tmp"), thumbnail::patternThumbnail(7)));
            // Renamed over the old file in one step, as a program that
            // saves safely does (a plain rename does not replace on Windows).
            std::error_code error;
            std::filesystem::rename(dir.state(QStringLiteral("new.tmp")).toStdU16String(),
                                    dir.state(name).toStdU16String(), error);
            QVERIFY2(!error, error.message().c_str());
        }
        if (reported)
            QTRY_COMPARE_WITH_TIMEOUT(reports.gameChanges, 1, 5000);
        noMoreReportsFor();
        QCOMPARE(reports.gameChanges, reported ? 1 : 0);

        // Watched afresh after the change: a second one is seen too.
        if (reported && words[0] != QLatin1String("remove")) {
            QTest::qWait(20);
            QFile f(dir.state(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write("again") == 5);
            f.close();
            QTRY_COMPARE_WITH_TIMEOUT(reports.gameChanges, 2, 5000);
        }
    }

    void anotherGameSelectedIsNotReportedForTheFirst()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::thumbnailFileName(kB, 1)));
        QVERIFY(dir.write(sstates::thumbnailFileName(kC, 1)));
        const QString states = sstates::stateDirectory(dir.path());
        const QStringList shown = sstates::readCatalogue(states).gameIds;
        sstates::CatalogueWatch watch(states, shown);
        watch.setGame(kB);
        watch.setGame(kC);
        Reports reports(watch, shown);
        QTest::qWait(20);
        QVERIFY(dir.write(sstates::thumbnailFileName(kB, 1), "changed"));
        QVERIFY(dir.write(sstates::thumbnailFileName(kB, 2)));
        noMoreReportsFor();
        QCOMPARE(reports.gameChanges, 0);
    }

    void directoryGoneListsNothing()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kA, 1)));
        const QString states = sstates::stateDirectory(dir.path());
        const QStringList shown = sstates::readCatalogue(states).gameIds;
        sstates::CatalogueWatch watch(states, shown);
        Reports reports(watch, shown);
        // On Windows a directory being listed (the watch's look) cannot be
        // removed for that moment: the player's file manager tries again,
        // and so does this.
        QTRY_VERIFY(QDir(states).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, QStringList{}, 5000);

        // Made again, it is watched again.
        QVERIFY(QDir().mkpath(states));
        QVERIFY(dir.write(sstates::stateFileName(kB, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, QStringList{kB}, 5000);
        QVERIFY(dir.write(sstates::stateFileName(kC, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, (QStringList{kB, kC}), 5000);
    }

    // The list follows the directory's path, not the directory: one moved
    // away (a player making room, a sync tool) and another in its place is
    // read and watched in its place, and the one moved away no longer counts.
    void followsThePathWhenTheDirectoryIsReplaced_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("then"); // the games once it is replaced

        QTest::newRow("moved away, an empty one made") << "made" << QStringList{};
        QTest::newRow("moved away, another moved in") << "moved in" << QStringList{kC};
#ifndef Q_OS_WIN
        // (QFile::link makes a shortcut file on Windows.)
        QTest::newRow("moved away, a link to another made") << "link" << QStringList{kC};
#endif
        QTest::newRow("moved away and back") << "back" << QStringList{kA};
    }

    void followsThePathWhenTheDirectoryIsReplaced()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, then);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kA, 1)));
        const QString states = dir.stateDir();
        const QString old = states + QStringLiteral(".old");
        const QString other = QDir(dir.path()).filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        QVERIFY(writeFile(sstates::statePath(other, sstates::stateFileName(kC, 1))));
        sstates::CatalogueWatch watch(states, {kA});
        Reports seen(watch, {kA});
        letTheWatchBeSet();

        QVERIFY(QDir().rename(states, old));
        if (how == QLatin1String("made"))
            QVERIFY(QDir().mkdir(states));
        else if (how == QLatin1String("moved in"))
            QVERIFY(QDir().rename(other, states));
        else if (how == QLatin1String("link"))
            QVERIFY(QFile::link(other, states));
        else
            QVERIFY(QDir().rename(old, states));
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, then, 5000);

        // Watched where it is now: a game that comes there is listed.
        QVERIFY(dir.write(sstates::stateFileName(kB, 1)));
        QStringList withB = then + QStringList{kB};
        std::sort(withB.begin(), withB.end());
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, withB, 5000);
        // What happens in the one moved away is no change of the list.
        if (QFileInfo(old).isDir()) {
            QVERIFY(writeFile(sstates::statePath(old, sstates::stateFileName(kD, 1))));
            QVERIFY(QFile::remove(sstates::statePath(old, sstates::stateFileName(kA, 1))));
            noMoreReportsFor();
            QCOMPARE(seen.list, withB);
        }
        QVERIFY(seen.stepsMatch);
    }

    // With no system watch to be had (inotify's limit used up), the watch
    // says so and looks at the directory every couple of seconds instead,
    // following it all the same. The limit is set to nothing in a user
    // namespace of a run of this test of its own, which leaves the
    // system's alone.
    void followsWithoutTheSystemsWatch()
    {
#ifndef Q_OS_LINUX
        QSKIP("inotify's limit is Linux's");
#else
        if (qEnvironmentVariableIsSet("VORLIN_TEST_NO_WATCHES")) {
            followByLooking();
            return;
        }
        const QString limit = QStringLiteral("echo 0 > /proc/sys/user/max_inotify_watches");
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"-U", "-r", "sh", "-c", limit});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            QSKIP(qPrintable(
                QStringLiteral("no user namespace here to use up inotify's limit in: ") +
                probe.errorString() + QString::fromLocal8Bit(probe.readAllStandardError())));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORLIN_TEST_NO_WATCHES"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {"-U", "-r", "sh", "-c", limit + QStringLiteral(" && exec \"$0\" \"$@\""),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("followsWithoutTheSystemsWatch")});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(
            output.contains(QStringLiteral("PASS   : TestWatch::followsWithoutTheSystemsWatch")),
            qPrintable(output));
        // Said once, for the one directory.
        QCOMPARE(output.count(QStringLiteral("it is looked at every 2 seconds instead")), 1);
#endif
    }

    // The window may show a new list by other means (an import lists its
    // games at once); a reading under way then reports from that list.
    void stepsFollowAListShownByOtherMeans()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kA, 1)));
        const QString states = sstates::stateDirectory(dir.path());
        sstates::CatalogueWatch watch(states, {kA});
        letTheWatchBeSet();
        Reports seen(watch, {kA});
        QVERIFY(dir.write(sstates::stateFileName(kB, 1)));
        // The change is noticed, then read at once, and while it is read the
        // window shows the new list itself.
        QTest::qWait(sstates::CatalogueWatch::kQuietMs * 9 / 10);
        watch.checkNow();
        watch.setShown({kA, kB});
        seen.list = {kA, kB};
        noMoreReportsFor();
        QCOMPARE(seen.list, (QStringList{kA, kB}));
        QVERIFY(seen.stepsMatch);
    }

    // A state the emulator writes where it lies changes no listing, and the
    // system's watch of the directory says nothing of it: the watch's looks
    // at the files' sizes and times find it, once, and find nothing where
    // nothing was written or where a file was only read.
    void looksFindStatesWrittenInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing done") << QString() << false;
        QTest::newRow("a state read") << QStringLiteral("read") << false;
        QTest::newRow("a state written in place") << QStringLiteral("write") << true;
        QTest::newRow("a state's time set back") << QStringLiteral("time") << true;
    }

    void looksFindStatesWrittenInPlace()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        fixture::ProgramDir dir;
        const QString name = sstates::stateFileName(kA, 1);
        QVERIFY(dir.write(name));
        sstates::CatalogueWatch watch(sstates::stateDirectory(dir.path()), {kA});
        QSignalSpy looks(&watch, &sstates::CatalogueWatch::looked);
        // The first look is what the others are compared with.
        QTRY_COMPARE(looks.size(), 1);
        QCOMPARE(looks.takeFirst().at(0).toBool(), false);
        QFile f(dir.state(name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (change == QLatin1String("read"))
            QVERIFY(!f.readAll().isEmpty());
        if (change == QLatin1String("write"))
            QCOMPARE(f.write("saved again"), qint64(11));
        if (change == QLatin1String("time"))
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
        f.close();
        // Three looks more, each at most kLookMs apart on so small a
        // directory.
        QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= 3, 4 * sstates::CatalogueWatch::kLookMs + 1000);
        int found = 0;
        for (const QList<QVariant>& look : std::as_const(looks))
            found += look.at(0).toBool() ? 1 : 0;
        QCOMPARE(found, changed ? 1 : 0);
    }

    void endsWhileReading()
    {
        // A watch destroyed with a reading under way waits for it and
        // reports nothing after.
        fixture::ProgramDir dir;
        for (int i = 0; i < 2000; ++i)
            QVERIFY(dir.write(QStringLiteral("SLUS_%1.000").arg(i, 7, 10, QLatin1Char('0'))));
        int reports = 0;
        {
            sstates::CatalogueWatch watch(sstates::stateDirectory(dir.path()), {});
            QObject::connect(&watch, &sstates::CatalogueWatch::listChanged, &watch,
                             [&reports] { ++reports; });
            QVERIFY(dir.write(sstates::stateFileName(kA, 1)));
            QTest::qWait(sstates::CatalogueWatch::kQuietMs + 50);
            QCoreApplication::processEvents();
            watch.checkNow();
        }
        // Nothing is reported once the watch is gone: a reading left
        // running would have ended by then.
        constexpr int kReadingEndsMs = 100;
        QTest::qWait(kReadingEndsMs);
        QVERIFY(reports <= 1);
    }
};

QTEST_GUILESS_MAIN(TestWatch)
#include "test_watch.moc"
