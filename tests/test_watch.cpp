// The watch of the state directory, without a window: what it reports while
// files come and go, and when.

#include "store/catalogue.h"
#include "store/names.h"
#include "support/fixtures.h"
#include "support/listedits.h"
#include "thumbnail/encoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Everything a watch reports, and the game list it leads to.
struct Reports {
    QStringList list;
    int listChanges = 0;
    int gameChanges = 0;
    bool stepsMatch = true; // every report's steps lead to its own list

    Reports(store::CatalogueWatch& watch, const QStringList& shown)
        : list(shown)
    {
        QObject::connect(&watch, &store::CatalogueWatch::listChanged, &watch,
                         [this](const store::ListEdits& edits, const QStringList& ids) {
                             ++listChanges;
                             list = listedits::applied(list, edits);
                             stepsMatch &= list == ids;
                         });
        QObject::connect(&watch, &store::CatalogueWatch::gameChanged, &watch,
                         [this] { ++gameChanges; });
    }
};

// Waits until the watch has had time to gather and read, and a little over.
void settle()
{
    QTest::qWait(store::CatalogueWatch::kLongestWaitMs + 300);
}

const QString kA = QStringLiteral("SCES_000.01");
const QString kB = QStringLiteral("SLUS_004.34");
const QString kC = QStringLiteral("SLUS_010.22");

} // namespace

class TestWatch : public QObject {
    Q_OBJECT

  private slots:
    void listFollowsTheDirectory_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("games");
        QTest::addColumn<int>("reports");

        const QString a0 = store::stateFileName(kA, 1);
        const QString b0 = store::stateFileName(kB, 1);
        const QString b0pic = store::thumbnailFileName(kB, 1);
        const QString c2 = store::thumbnailFileName(kC, 3);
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
            << QStringList{a0} << QStringList{store::stateFileName(store::kLaunchId, 1)}
            << QStringList{} << QStringList{kA, store::kLaunchId} << 1;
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
        const QString states = store::stateDirectory(dir.path());
        const QStringList shown = store::readCatalogue(states).gameIds;
        store::CatalogueWatch watch(states, shown);
        Reports seen(watch, shown);

        for (const QString& f : added)
            QVERIFY(dir.write(f));
        for (const QString& f : removed)
            QVERIFY(QFile::remove(dir.state(f)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.list, games, 5000);
        settle();
        QCOMPARE(seen.list, games);
        QVERIFY(seen.stepsMatch);
        QCOMPARE(seen.listChanges, reports);
        QCOMPARE(seen.gameChanges, 0);
    }

    void burstIsOneUpdate()
    {
        fixture::ProgramDir dir;
        const QString states = store::stateDirectory(dir.path());
        store::CatalogueWatch watch(states, {});
        Reports reports(watch, {});
        // An unzip of a pack of states: 300 files as fast as they can be
        // written.
        QStringList games;
        for (int g = 0; g < 30; ++g) {
            const QString id = QStringLiteral("SLUS_100.%1").arg(g, 2, 10, QLatin1Char('0'));
            games.append(id);
            for (int k = 1; k <= store::kSlotCount; ++k) {
                QVERIFY(dir.write(store::stateFileName(id, k)));
                QVERIFY(dir.write(store::thumbnailFileName(id, k)));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, games, 5000);
        settle();
        QCOMPARE(reports.listChanges, 1);
        QVERIFY(reports.stepsMatch);
    }

    void changesAreShownWithinASecond()
    {
        fixture::ProgramDir dir;
        const QString states = store::stateDirectory(dir.path());
        store::CatalogueWatch watch(states, {});
        Reports reports(watch, {});
        QElapsedTimer t;
        t.start();
        QVERIFY(dir.write(store::stateFileName(kB, 1)));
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
                QVERIFY(dir.write(store::stateFileName(id, k)));
                QVERIFY(dir.write(store::thumbnailFileName(id, k), thumbnail::patternThumbnail(k)));
            }
        }
        const QString states = store::stateDirectory(dir.path());
        const QStringList shown = store::readCatalogue(states).gameIds;
        store::CatalogueWatch watch(states, shown);
        watch.setGame(kB);
        Reports reports(watch, shown);
        // A file's time of change counts in milliseconds: let one pass.
        QTest::qWait(20);

        const QStringList words = change.split(QLatin1Char(' '));
        const QString id = words[1] == QLatin1String("A")   ? kA
                           : words[1] == QLatin1String("B") ? kB
                                                            : kC;
        const int slot = words[2].toInt();
        const QString name = words[3] == QLatin1String("pic") ? store::thumbnailFileName(id, slot)
                                                              : store::stateFileName(id, slot);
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
        settle();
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
        QVERIFY(dir.write(store::thumbnailFileName(kB, 1)));
        QVERIFY(dir.write(store::thumbnailFileName(kC, 1)));
        const QString states = store::stateDirectory(dir.path());
        const QStringList shown = store::readCatalogue(states).gameIds;
        store::CatalogueWatch watch(states, shown);
        watch.setGame(kB);
        watch.setGame(kC);
        Reports reports(watch, shown);
        QTest::qWait(20);
        QVERIFY(dir.write(store::thumbnailFileName(kB, 1), "changed"));
        QVERIFY(dir.write(store::thumbnailFileName(kB, 2)));
        settle();
        QCOMPARE(reports.gameChanges, 0);
    }

    void directoryGoneListsNothing()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(store::stateFileName(kA, 1)));
        const QString states = store::stateDirectory(dir.path());
        const QStringList shown = store::readCatalogue(states).gameIds;
        store::CatalogueWatch watch(states, shown);
        Reports reports(watch, shown);
        QVERIFY(QDir(states).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, QStringList{}, 5000);

        // Made again, it is watched again.
        QVERIFY(QDir().mkpath(states));
        QVERIFY(dir.write(store::stateFileName(kB, 1)));
        QTest::qWait(200);
        QVERIFY(dir.write(store::stateFileName(kC, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(reports.list, (QStringList{kB, kC}), 5000);
    }

    // The window may show a new list by other means (an import lists its
    // games at once); a reading under way then reports from that list.
    void stepsFollowAListShownByOtherMeans()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(store::stateFileName(kA, 1)));
        const QString states = store::stateDirectory(dir.path());
        store::CatalogueWatch watch(states, {kA});
        settle();
        Reports seen(watch, {kA});
        QVERIFY(dir.write(store::stateFileName(kB, 1)));
        // The change is noticed, then read at once, and while it is read the
        // window shows the new list itself.
        QTest::qWait(store::CatalogueWatch::kQuietMs * 9 / 10);
        watch.checkNow();
        watch.setShown({kA, kB});
        seen.list = {kA, kB};
        settle();
        QCOMPARE(seen.list, (QStringList{kA, kB}));
        QVERIFY(seen.stepsMatch);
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
            store::CatalogueWatch watch(store::stateDirectory(dir.path()), {});
            QObject::connect(&watch, &store::CatalogueWatch::listChanged, &watch,
                             [&reports] { ++reports; });
            QVERIFY(dir.write(store::stateFileName(kA, 1)));
            QTest::qWait(store::CatalogueWatch::kQuietMs + 50);
            QCoreApplication::processEvents();
            watch.checkNow();
        }
        QTest::qWait(100);
        QVERIFY(reports <= 1);
    }
};

QTEST_GUILESS_MAIN(TestWatch)
#include "test_watch.moc"
