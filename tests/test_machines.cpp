// Machines that share one folder of versions, as a sync engine makes them
// do: here two state directories beside one folder, each written as a
// machine of its own, and files carried between two folders by hand where
// the order in which they arrive matters. The real engine's tests are in
// test_sync.

#include "history/history.h"
#include "sstates/names.h"
#include "support/fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kState = QStringLiteral("SLUS_012.34.000");
const QString kPicture = kState + QStringLiteral(".pic");
const history::Machine kDesk{QStringLiteral("00000000000000d1"), QStringLiteral("desk")};
const history::Machine kDeck{QStringLiteral("00000000000000d2"), QStringLiteral("deck")};

void setTime(const QString& path, const QDateTime& time)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// One machine: a state directory of its own and the folder it writes as
// that machine.
struct Side {
    QString stateDir;
    history::Folder folder;
    Side(const QString& stateDir, const history::Machine& machine)
        : stateDir(stateDir)
        , folder((QDir().mkpath(stateDir), stateDir))
    {
        folder.setMachine(machine);
    }
    // The emulator saving the slot, minutesAgo before now.
    void save(const QByteArray& state, int minutesAgo, const QString& name = kState) const
    {
        const QString path = sstates::statePath(stateDir, name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(state) == state.size());
        f.close();
        setTime(path, QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        QFile picture(sstates::statePath(stateDir, name + QStringLiteral(".pic")));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("pic " + state) > 0);
    }
    [[nodiscard]] QByteArray slot() const
    {
        QFile f(sstates::statePath(stateDir, kState));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    [[nodiscard]] QByteArray bytesOf(const history::Version& v) const
    {
        QFile f(folder.objectPath(v.state));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Each listed version as "machine:bytes", newest first.
    [[nodiscard]] QStringList listed(const std::vector<history::Version>& versions) const
    {
        QStringList out;
        for (const history::Version& v : versions)
            out.append(v.machine + u':' + QString::fromLatin1(bytesOf(v)));
        return out;
    }
};

// The desk's and the deck's state directories beside one folder of versions.
struct Beside {
    QTemporaryDir place;
    Side desk{QDir(place.path()).filePath(QStringLiteral("desk")), kDesk};
    Side deck{QDir(place.path()).filePath(QStringLiteral("deck")), kDeck};
};

// Every file below dir, by its path there.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A sync engine's work, by hand: the files of one folder that the other
// lacks, copied with their times. `only` picks them by their path.
void carry(const QString& from, const QString& to,
           const std::function<bool(const QString&)>& only = nullptr)
{
    for (const QString& file : filesBelow(from)) {
        const QString target = QDir(to).filePath(file);
        if ((only && !only(file)) || QFileInfo::exists(target) || file.startsWith(u"seen") ||
            file == QStringLiteral(".stignore"))
            continue;
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::copy(QDir(from).filePath(file), target));
        setTime(target, QFileInfo(QDir(from).filePath(file)).lastModified());
    }
}

} // namespace

class TestMachines : public QObject {
    Q_OBJECT

  private slots:
    // What one machine kept is listed on the other, named by its host, and
    // comes back there as any version does; this machine's own look as
    // ever. Neither writes a path the other writes.
    void anotherMachinesVersionsAreListedAndRestored()
    {
        Beside beside;
        Side& desk = beside.desk;
        Side& deck = beside.deck;
        desk.save("desk first", 30);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        desk.save("desk second", 20);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        deck.save("deck own", 10);
        QCOMPARE(deck.folder.takeIn().kept, 1);

        QCOMPARE(
            deck.listed(deck.folder.earlierVersions(kState)),
            (QStringList{QStringLiteral("desk:desk second"), QStringLiteral("desk:desk first")}));
        QCOMPARE(desk.listed(desk.folder.earlierVersions(kState)),
                 (QStringList{QStringLiteral("deck:deck own"), QStringLiteral(":desk first")}));
        const auto newer = desk.folder.newerElsewhere(kState);
        QVERIFY(newer);
        QCOMPARE(newer->machine, QStringLiteral("deck"));

        QVERIFY(!deck.folder.restore(deck.folder.earlierVersions(kState).front()).failed());
        QCOMPARE(deck.slot(), QByteArray("desk second"));
        // Kept there as its own as well: the desk may drop its record.
        QVERIFY(deck.listed(deck.folder.versions(kState)).contains(QStringLiteral(":desk second")));

        // Besides the objects (named by their bytes) and the texts every
        // machine writes alike, each file is one machine's by its name.
        const QString folder = desk.folder.path();
        for (const QString& file : filesBelow(folder)) {
            const bool shared = file.startsWith(QStringLiteral("objects/")) ||
                                file == QStringLiteral("README.txt") ||
                                file == QStringLiteral("FORMAT") ||
                                file == QStringLiteral(".stignore");
            const bool desks = file.contains(kDesk.id);
            const bool decks = file.contains(kDeck.id);
            QVERIFY2(shared != (desks || decks) && !(desks && decks), qPrintable(file));
        }
    }

    // Both machines saved one slot while apart, at the same moment: both
    // versions are on both, each under its own name.
    void bothMachinesSavingOneSlotKeepBoth()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        Side desk(QDir(a.path()).filePath(sstates::kStateDirName), kDesk);
        Side deck(QDir(b.path()).filePath(sstates::kStateDirName), kDeck);
        desk.save("saved on the desk", 5);
        deck.save("saved on the deck", 5);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        QCOMPARE(deck.folder.takeIn().kept, 1);
        carry(desk.folder.path(), deck.folder.path());
        carry(deck.folder.path(), desk.folder.path());
        // All but what each has seen of its own state directory.
        const auto carried = [](const QString& folder) {
            return filesBelow(folder).filter(QRegularExpression(QStringLiteral("^(?!seen)")));
        };
        QCOMPARE(carried(desk.folder.path()), carried(deck.folder.path()));
        QCOMPARE(desk.listed(desk.folder.earlierVersions(kState)),
                 QStringList{QStringLiteral("deck:saved on the deck")});
        QCOMPARE(deck.listed(deck.folder.earlierVersions(kState)),
                 QStringList{QStringLiteral("desk:saved on the desk")});
    }

    // A machine drops only its own versions beyond the bound, and the
    // sweep spares every object another machine's records name.
    void aMachineDropsOnlyItsOwn()
    {
        Beside beside;
        Side& desk = beside.desk;
        Side& deck = beside.deck;
        for (int i = 0; i < 3; ++i) {
            deck.save("deck " + QByteArray::number(i), 200 - i);
            QCOMPARE(deck.folder.takeIn().kept, 1);
        }
        // Old enough for the sweep.
        QDirIterator objects(QDir(desk.folder.path()).filePath(QStringLiteral("objects")),
                             QDir::Files);
        while (objects.hasNext())
            setTime(objects.next(), QDateTime::currentDateTimeUtc().addDays(-3));
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            desk.save("desk " + QByteArray::number(i), 100 - i);
            QCOMPARE(desk.folder.takeIn().kept, 1);
        }
        const auto all = desk.folder.versions(kState);
        const auto mine = std::count_if(
            all.begin(), all.end(), [](const history::Version& v) { return v.machine.isEmpty(); });
        QCOMPARE(mine, qsizetype(history::kKeptPerSlot));
        QCOMPARE(deck.listed(deck.folder.versions(kState)).filter(QStringLiteral(":deck ")),
                 (QStringList{QStringLiteral(":deck 2"), QStringLiteral(":deck 1"),
                              QStringLiteral(":deck 0")}));
    }

    // What a sync engine brings may come in any order, or not whole: a
    // record is offered once its bytes are there whole, never before, and
    // the sweep takes nothing meanwhile.
    void aVersionIsOfferedOnlyOnceItsBytesAreWhole_data()
    {
        QTest::addColumn<QString>("object"); // what is in the state's object's place
        QTest::newRow("record before its object") << QString();
        QTest::newRow("object truncated") << QStringLiteral("truncated");
        QTest::newRow("object damaged") << QStringLiteral("damaged");
    }
    void aVersionIsOfferedOnlyOnceItsBytesAreWhole()
    {
        QFETCH(QString, object);
        QTemporaryDir a;
        QTemporaryDir b;
        Side desk(QDir(a.path()).filePath(sstates::kStateDirName), kDesk);
        Side deck(QDir(b.path()).filePath(sstates::kStateDirName), kDeck);
        desk.save("the desk's save", 5);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        const history::Version kept = desk.folder.versions(kState).front();
        const QString stateObject = QStringLiteral("objects/") + QString::fromLatin1(kept.state);
        carry(desk.folder.path(), deck.folder.path(),
              [&](const QString& file) { return file != stateObject; });
        const QString there = QDir(deck.folder.path()).filePath(stateObject);
        if (!object.isEmpty()) {
            QFile f(there);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(object == u"damaged" ? "THE DESK'S SAVE" : "the desk") > 0);
        }
        QVERIFY(deck.folder.earlierVersions(kState).empty() || object == u"damaged");
        if (object == u"damaged") {
            // The same size: only its hash tells, and a restore refuses it.
            QVERIFY(deck.folder.restore(deck.folder.earlierVersions(kState).front()).failed());
            QVERIFY(deck.slot().isEmpty());
        }
        QFile::remove(there);
        carry(desk.folder.path(), deck.folder.path());
        QCOMPARE(deck.listed(deck.folder.earlierVersions(kState)),
                 QStringList{QStringLiteral("desk:the desk's save")});
        QVERIFY(!deck.folder.restore(deck.folder.earlierVersions(kState).front()).failed());
        QCOMPARE(deck.slot(), QByteArray("the desk's save"));
    }

    // A machine whose clock is far ahead: its versions are listed in the
    // order its clock gives, and no other machine drops them.
    void aWrongClockLosesNothing()
    {
        Beside beside;
        Side& desk = beside.desk;
        Side& deck = beside.deck;
        deck.save("from the future", 5);
        QCOMPARE(deck.folder.takeIn().kept, 1);
        QDirIterator records(QDir(deck.folder.path()).filePath(deck.folder.ownRecordDir(kGame)),
                             QDir::Files);
        while (records.hasNext())
            setTime(records.next(), QDateTime::currentDateTimeUtc().addYears(2));
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            desk.save("desk " + QByteArray::number(i), 100 - i);
            QCOMPARE(desk.folder.takeIn().kept, 1);
        }
        const QStringList listed = desk.listed(desk.folder.earlierVersions(kState));
        QCOMPARE(listed.size(), history::kKeptPerSlot);
        QCOMPARE(listed.front(), QStringLiteral("deck:from the future"));
    }

    // A folder written before machines were told apart is this machine's:
    // its versions are listed as this machine's own, and a sync engine's
    // files and conflict copies among them are read as nothing.
    void anEarlierFolderAndAnEnginesFilesAreReadAsTheyAre()
    {
        QTemporaryDir place;
        Side desk(QDir(place.path()).filePath(sstates::kStateDirName), kDesk);
        desk.save("kept before", 10);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        // The record where an earlier build wrote it.
        const QString own = desk.folder.ownRecordDir(kGame);
        const QString legacy =
            QDir(desk.folder.path()).filePath(QStringLiteral("records/") + kGame);
        QVERIFY(QDir().rename(own, legacy));
        const QStringList records = QDir(legacy).entryList(QDir::Files);
        QCOMPARE(records.size(), 1);
        const QString folder = desk.folder.path();
        const auto plant = [&](const QString& path, const QByteArray& bytes) {
            QVERIFY(QDir().mkpath(QFileInfo(QDir(folder).filePath(path)).path()));
            QFile f(QDir(folder).filePath(path));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };
        const QByteArray record = [&] {
            QFile f(QDir(legacy).filePath(records.front()));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString base = records.front();
        plant(QStringLiteral(".stfolder/syncthing-folder-1a2b3c.txt"), "id");
        plant(QStringLiteral(".stversions/records/x"), record);
        plant(QStringLiteral("records/") + kGame + u'/' + base.left(base.lastIndexOf(u'.')) +
                  QStringLiteral(".sync-conflict-20270104-125200-CUOAUUO") +
                  base.mid(base.lastIndexOf(u'.')),
              record);
        plant(QStringLiteral("records/") + kGame + u'/' + base + QStringLiteral(".conflict1"),
              record);
        plant(QStringLiteral("records/") + kGame + QStringLiteral("/.syncthing.") + base +
                  QStringLiteral(".tmp"),
              record);
        plant(QStringLiteral("records/") + kGame + QStringLiteral("/~syncthing~") + base +
                  QStringLiteral(".tmp"),
              record);
        plant(QStringLiteral("machines/") + kDeck.id + QStringLiteral(".1.sync-conflict-x"),
              "host=bad");
        QCOMPARE(desk.listed(desk.folder.versions(kState)),
                 QStringList{QStringLiteral(":kept before")});
        // And the next save is kept in this machine's own folder beside it.
        desk.save("kept after", 5);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        QCOMPARE(desk.listed(desk.folder.versions(kState)),
                 (QStringList{QStringLiteral(":kept after"), QStringLiteral(":kept before")}));
    }

    // A sync engine's conflict copy in sstates is kept as a version of the
    // slot it copies, named by the device its name gives, with the picture
    // copied beside it; the slot and the copy stay as they are.
    void aConflictCopyIsKeptAsAVersionOfItsSlot_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("pictureCopy"); // empty: none
        QTest::addColumn<QString>("device");
        QTest::newRow("Syncthing")
            << QStringLiteral("SLUS_012.34.sync-conflict-20270104-125200-CUOAUUO.000")
            << QStringLiteral("SLUS_012.34.000.sync-conflict-20270104-125201-CUOAUUO.pic")
            << QStringLiteral("CUOAUUO");
        QTest::newRow("Dropbox")
            << QStringLiteral("SLUS_012.34 (Deck's conflicted copy 2027-01-04).000")
            << QStringLiteral("SLUS_012.34.000 (Deck's conflicted copy 2027-01-04).pic")
            << QStringLiteral("Deck");
        QTest::newRow("rclone, no device")
            << QStringLiteral("SLUS_012.34.000.conflict1") << QString() << QString();
    }
    void aConflictCopyIsKeptAsAVersionOfItsSlot()
    {
        QFETCH(QString, copy);
        QFETCH(QString, pictureCopy);
        QFETCH(QString, device);
        QTemporaryDir place;
        Side desk(QDir(place.path()).filePath(sstates::kStateDirName), kDesk);
        desk.save("the slot's own", 10);
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile f(sstates::statePath(desk.stateDir, name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };
        put(copy, "the other side's");
        if (!pictureCopy.isEmpty())
            put(pictureCopy, "the other side's picture");
        QCOMPARE(desk.folder.takeIn().kept, 2);
        const auto earlier = desk.folder.earlierVersions(kState);
        QCOMPARE(desk.listed(earlier), QStringList{device + QStringLiteral(":the other side's")});
        QVERIFY(earlier.front().conflictCopy);
        QCOMPARE(earlier.front().stateName, kState);
        QCOMPARE(earlier.front().picture.isEmpty(), pictureCopy.isEmpty());
        // Nothing of it is on another machine.
        QVERIFY(!desk.folder.newerElsewhere(kState));
        QCOMPARE(desk.slot(), QByteArray("the slot's own"));
        QVERIFY(QFile::exists(sstates::statePath(desk.stateDir, copy)));
        // Seen once: a later take-in reads it no more.
        history::Folder again(desk.stateDir);
        again.setMachine(kDesk);
        QCOMPARE(again.takeIn().kept, 0);
        QVERIFY(!desk.folder.restore(earlier.front()).failed());
        QCOMPARE(desk.slot(), QByteArray("the other side's"));
        // With the picture copied beside it, or none.
        QFile picture(sstates::statePath(desk.stateDir, kPicture));
        QCOMPARE(picture.open(QIODevice::ReadOnly), !pictureCopy.isEmpty());
        if (!pictureCopy.isEmpty())
            QCOMPARE(picture.readAll(), QByteArray("the other side's picture"));
    }

    // A folder the Linux build wrote as another machine ("penguin") is read
    // as it is, on every system: its versions listed with its name and the
    // name given to a state, and brought back here.
    void aFolderWrittenOnAnotherSystemIsRead()
    {
        const QString written = QFINDTESTDATA("data/versions-from-linux");
        QVERIFY(!written.isEmpty());
        QTemporaryDir place;
        const QString folder = QDir(place.path()).filePath(history::kFolderName);
        QDirIterator it(written, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString target = QDir(folder).filePath(QDir(written).relativeFilePath(it.next()));
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QVERIFY(QFile::copy(it.filePath(), target));
        }
        Side here(QDir(place.path()).filePath(sstates::kStateDirName), kDesk);
        const QString state = QStringLiteral("SCUS_941.63.001");
        auto earlier = here.folder.earlierVersions(state);
        QCOMPARE(earlier.size(), size_t(2));
        std::sort(earlier.begin(), earlier.end(),
                  [](const auto& a, const auto& b) { return a.saved > b.saved; });
        QCOMPARE(here.listed(earlier),
                 (QStringList{QStringLiteral("penguin:saved on Linux, second"),
                              QStringLiteral("penguin:saved on Linux, first")}));
        QCOMPARE(earlier.front().name, QStringLiteral("before the last boss"));
        QVERIFY(!here.folder.restore(earlier.front(), state).failed());
        QFile restored(sstates::statePath(here.stateDir, state));
        QVERIFY(restored.open(QIODevice::ReadOnly));
        QCOMPARE(restored.readAll(), QByteArray("saved on Linux, second"));
        QFile picture(sstates::statePath(here.stateDir, state + QStringLiteral(".pic")));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("picture two"));
    }

    // Progress a launch on another machine saved under the launch ID is
    // that machine's: listed as played and newer there, dated by its own
    // launches, and no progress of this machine's to bring home.
    void progressPlayedElsewhereIsNewerThere()
    {
        Beside beside;
        Side& desk = beside.desk;
        Side& deck = beside.deck;
        desk.save("home", 60);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        QVERIFY(!deck.folder.noteLaunch(kGame).failed());
        QTest::qWait(5);
        deck.save("played on the deck", 0, sstates::stateFileName(sstates::kLaunchId, 1));
        QCOMPARE(deck.folder.takeIn().kept, 1);
        const auto earlier = desk.folder.earlierVersions(kState);
        QCOMPARE(desk.listed(earlier), QStringList{QStringLiteral("deck:played on the deck")});
        QVERIFY(earlier.front().played);
        QVERIFY(!desk.folder.progressNotBroughtHome(kState));
        const auto newer = desk.folder.newerElsewhere(kState);
        QVERIFY(newer && newer->played && newer->machine == u"deck");
        // On the deck it is progress of its own, not yet brought home.
        QVERIFY(deck.folder.progressNotBroughtHome(kState));
    }

    // The folder says its layout, and tells Syncthing what not to carry;
    // a .stignore the player changed is never written again.
    void theFolderTellsTheEngineWhatNotToCarry()
    {
        QTemporaryDir place;
        Side desk(QDir(place.path()).filePath(sstates::kStateDirName), kDesk);
        desk.save("state", 5);
        QCOMPARE(desk.folder.takeIn().kept, 1);
        const QDir folder(desk.folder.path());
        QFile format(folder.filePath(QStringLiteral("FORMAT")));
        QVERIFY(format.open(QIODevice::ReadOnly));
        QCOMPARE(format.readAll(), QByteArray("2\n"));
        QFile ignore(folder.filePath(QStringLiteral(".stignore")));
        QVERIFY(ignore.open(QIODevice::ReadWrite));
        const QList<QByteArray> patterns = ignore.readAll().split('\n');
        for (const QByteArray& p : {QByteArray(".incoming-*"), QByteArray("/seen*")})
            QVERIFY2(patterns.contains(p), p.constData());
        ignore.resize(0);
        QVERIFY(ignore.write("// mine\n") > 0);
        ignore.close();
        history::Folder again(desk.stateDir);
        desk.save("state 2", 4);
        QCOMPARE(again.takeIn().kept, 1);
        QVERIFY(ignore.open(QIODevice::ReadOnly));
        QCOMPARE(ignore.readAll(), QByteArray("// mine\n"));
    }
};

QTEST_GUILESS_MAIN(TestMachines)
#include "test_machines.moc"
