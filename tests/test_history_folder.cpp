// The folder of versions as a place on disk: what a failed write leaves in
// it, who may read what it keeps, and where a link planted in it leads.

#include "history/history.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/tmpfs.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kState = QStringLiteral("SLUS_012.34.000");
const QString kLaunchState = QStringLiteral("SLUS_999.99.000");
const QByteArray kKept = "the bytes kept first";

// Where this machine keeps a game's records, within the folder.
QString ownRecords(const QString& gameId)
{
    return QStringLiteral("records/") + gameId + u'@' + history::thisMachine().id;
}

// Which of the versions are a launch's progress, newest first.
QList<bool> played(const std::vector<history::Version>& versions)
{
    QList<bool> flags;
    for (const history::Version& v : versions)
        flags.append(v.played);
    return flags;
}

} // namespace

class TestHistoryFolder : public QObject {
    Q_OBJECT

  private slots:
    // While the disk is full the take-in is tried again and again: no try
    // leaves a file behind, wherever its write failed.
    void aFullDiskLeavesNoFileBehind_data()
    {
        QTest::addColumn<QString>("stateName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bytes new to the folder")
            << QStringLiteral("SLUS_012.34.001") << QByteArray("bytes new to the folder");
        QTest::newRow("a record of bytes kept already")
            << QStringLiteral("SLUS_012.34.001") << kKept;
        QTest::newRow("the first record of a new game")
            << QStringLiteral("SLUS_555.55.000") << kKept;
    }
    void aFullDiskLeavesNoFileBehind()
    {
        QFETCH(QString, stateName);
        QFETCH(QByteArray, bytes);
        fixture::ProgramDir dir;
        Tmpfs fs(dir.path(), "size=256k");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        QVERIFY(QDir().mkpath(dir.stateDir()));
        QVERIFY(dir.write(kState, kKept));
        history::Folder folder(dir.stateDir());
        // No room left to the emulator: what a write that fails leaves shows.
        folder.setReserve(0, 0);
        QCOMPARE(folder.takeIn().kept, 1);
        QVERIFY(dir.write(stateName, bytes));
        QVERIFY(fs.fill());

        const auto before = fixture::checksums(folder.path());
        for (int retry = 0; retry < 3; ++retry) {
            const history::TakeIn took = folder.takeIn();
            QVERIFY(took.failure.failed());
            QCOMPARE(took.kept, 0);
        }
        QCOMPARE(fixture::checksums(folder.path()).keys(), before.keys());
        QCOMPARE(fixture::checksums(folder.path()), before);
    }

    // Folders get no more than the state directory's modes, files no more
    // than it without the right to run, and objects no more than the file
    // they were copied from, whatever the umask lets through.
    void nothingKeptIsMoreReadableThanTheState_data()
    {
        QTest::addColumn<int>("stateDirMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderBefore"); // the folder's own mode, there already; 0: none
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("texts");
        QTest::newRow("a private state directory") << 0700 << 0600 << 0 << 0700 << 0600 << 0600;
        QTest::newRow("open files in a private directory")
            << 0700 << 0644 << 0 << 0700 << 0600 << 0600;
        QTest::newRow("private files in an open directory")
            << 0755 << 0600 << 0 << 0755 << 0600 << 0644;
        QTest::newRow("a directory the group may read")
            << 0750 << 0640 << 0 << 0750 << 0640 << 0640;
        QTest::newRow("an open directory, as ever") << 0755 << 0644 << 0 << 0755 << 0644 << 0644;
        QTest::newRow("a folder from before, open to all, beside a private directory")
            << 0700 << 0600 << 0755 << 0700 << 0600 << 0600;
        // What is made in it still goes to the group it gave the folder.
        QTest::newRow("a group's folder from before, open to all")
            << 0750 << 0640 << 02777 << 02750 << 0640 << 0640;
    }
    void nothingKeptIsMoreReadableThanTheState()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps no mode bits");
#else
        QFETCH(int, stateDirMode);
        QFETCH(int, fileMode);
        QFETCH(int, folderBefore);
        QFETCH(int, folders);
        QFETCH(int, objects);
        QFETCH(int, texts);
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([&] { ::umask(mask); });
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, "state"));
        QVERIFY(dir.write(kState + QStringLiteral(".pic"), "picture"));
        for (const QString& name : {kState, kState + QStringLiteral(".pic")})
            QCOMPARE(::chmod(QFile::encodeName(dir.state(name)).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.stateDir()).constData(), mode_t(stateDirMode)), 0);
        history::Folder folder(dir.stateDir());
        if (folderBefore != 0) {
            QVERIFY(QDir().mkdir(folder.path()));
            QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), mode_t(folderBefore)),
                     0);
        }
        QCOMPARE(folder.takeIn().kept, 1);
        QVERIFY(!folder.noteLaunch(kGame).failed());

        const QDir top(folder.path());
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
        };
        QCOMPARE(modeOf(folder.path()) & 07777, folders);
        int files = 0;
        QDirIterator it(folder.path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = top.relativeFilePath(path);
            const int mode = modeOf(path);
            const int expected = S_ISDIR(mode)                                 ? folders
                                 : name.startsWith(QStringLiteral("objects/")) ? objects
                                                                               : texts;
            files += S_ISREG(mode);
            QVERIFY2((mode & 07777) == expected,
                     qPrintable(QStringLiteral("%1 is %2, not %3")
                                    .arg(name, QString::number(mode & 07777, 8),
                                         QString::number(expected, 8))));
        }
        // Two objects, a record, a launch, what was seen, the README, the
        // layout's version, what a sync engine is not to carry, which host
        // this machine is.
        QCOMPARE(files, 9);
#endif
    }

    // A link where one of the folder's own folders belongs leads out of it:
    // nothing is written there and nothing there is removed, whether the
    // link was there first or took the folder's place later, and the step
    // that would go through it fails, saying where.
    void nothingIsDoneThroughALinkInTheFolder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("plantedAfter"); // take-ins before the link takes the folder's place
        QTest::addColumn<bool>("takeInFails");
        QTest::addColumn<bool>("launchFails");
        QTest::newRow("a game's records")
            << ownRecords(QStringLiteral("SLUS_012.34")) << 0 << true << false;
        QTest::newRow("a game's records, after its first version")
            << ownRecords(QStringLiteral("SLUS_012.34")) << 1 << true << false;
        QTest::newRow("the records") << QStringLiteral("records") << 0 << true << true;
        QTest::newRow("the objects") << QStringLiteral("objects") << 0 << true << true;
        QTest::newRow("the objects, after the first bytes kept")
            << QStringLiteral("objects") << 1 << true << true;
        QTest::newRow("the launches") << QStringLiteral("launches") << 0 << false << true;
    }
    void nothingIsDoneThroughALinkInTheFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("the links are planted the POSIX way");
#endif
        QFETCH(QString, link);
        QFETCH(int, plantedAfter);
        QFETCH(bool, takeInFails);
        QFETCH(bool, launchFails);
        fixture::ProgramDir dir;
        QTemporaryDir outside;
        // What a sweep takes for an object of the folder's: named by a
        // hash, named by no record, an hour old.
        {
            QFile bait(
                QDir(outside.path()).filePath(QStringLiteral("0123456789abcdef0123456789abcdef")));
            QVERIFY(bait.open(QIODevice::WriteOnly) && bait.write("the player's own") == 16 &&
                    bait.flush());
            QVERIFY(bait.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        }
        const auto before = fixture::checksums(outside.path());
        history::Folder folder(dir.stateDir());
        const QString planted = QDir(folder.path()).filePath(link);
        const auto plant = [&] {
            return QDir().mkpath(QFileInfo(planted).path()) && QDir(planted).removeRecursively() &&
                   QFile::link(outside.path(), planted);
        };
        if (plantedAfter == 0)
            QVERIFY(plant());
        // One version past what a slot keeps: the last take-in drops the
        // oldest and then sweeps the objects.
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            if (i == plantedAfter && i > 0)
                QVERIFY(plant());
            QVERIFY(dir.write(kState, "version " + QByteArray::number(i)));
            const history::TakeIn took = folder.takeIn();
            const bool fails = takeInFails && i >= plantedAfter;
            QVERIFY2(took.failure.failed() == fails, qPrintable(took.failure.message()));
            if (fails)
                QCOMPARE(took.failure.path, planted);
        }
        const platform::Failure launched = folder.noteLaunch(kGame);
        QVERIFY2(launched.failed() == launchFails, qPrintable(launched.message()));
        if (launchFails)
            QCOMPARE(launched.path, planted);
        QCOMPARE(fixture::checksums(outside.path()), before);
        QVERIFY(QFileInfo(planted).isSymLink());
    }

    // Records and launches read through a link count for nothing: the
    // versions they name are not listed, nor is the progress they date.
    void whatALinkLeadsToCountsForNothing_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QList<bool>>("listed"); // whether each version listed is progress
        QTest::newRow("a game's records")
            << ownRecords(QStringLiteral("SLUS_012.34")) << QList<bool>{true};
        QTest::newRow("the records") << QStringLiteral("records") << QList<bool>{};
        QTest::newRow("the launches") << QStringLiteral("launches") << QList<bool>{false};
    }
    void whatALinkLeadsToCountsForNothing()
    {
#ifdef Q_OS_WIN
        QSKIP("the links are planted the POSIX way");
#endif
        QFETCH(QString, link);
        QFETCH(QList<bool>, listed);
        fixture::ProgramDir dir;
        {
            history::Folder folder(dir.stateDir());
            QVERIFY(dir.write(kState, "home"));
            QVERIFY(!folder.takeIn().failure.failed());
            QVERIFY(!folder.noteLaunch(kGame).failed());
            QTest::qWait(5); // past the launch, by the file system's coarse clock too
            QVERIFY(dir.write(kLaunchState, "played"));
            QVERIFY(!folder.takeIn().failure.failed());
            QTest::qWait(5);
            QVERIFY(dir.write(kState, "now"));
            QVERIFY(!folder.takeIn().failure.failed());
            QCOMPARE(played(folder.earlierVersions(kState)), (QList<bool>{true, false}));
        }
        // The folder's own folder moved out, a link to it in its place.
        QTemporaryDir outside;
        const QString planted =
            QDir(QDir(dir.path()).filePath(history::kFolderName)).filePath(link);
        const QString moved = QDir(outside.path()).filePath(QStringLiteral("moved"));
        QVERIFY(QFile::rename(planted, moved));
        QVERIFY(QFile::link(moved, planted));

        history::Folder folder(dir.stateDir());
        QCOMPARE(played(folder.earlierVersions(kState)), listed);
    }

    // An object goes only when no record names it: while a game's records
    // are behind a link, what they name is not known, and the sweep
    // removes nothing.
    void aSweepSparesWhatRecordsBehindALinkMayName()
    {
#ifdef Q_OS_WIN
        QSKIP("the links are planted the POSIX way");
#endif
        fixture::ProgramDir dir;
        history::Folder folder(dir.stateDir());
        const QString other = QStringLiteral("SLUS_555.55.000");
        QVERIFY(dir.write(other, "named behind the link"));
        QVERIFY(!folder.takeIn().failure.failed());
        const QString object = folder.objectPath(folder.versions(other).front().state);
        {
            QFile f(object);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
        }
        QTemporaryDir outside;
        const QString records = folder.ownRecordDir(QStringLiteral("SLUS_555.55"));
        const QString moved = QDir(outside.path()).filePath(QStringLiteral("moved"));
        QVERIFY(QFile::rename(records, moved));
        QVERIFY(QFile::link(moved, records));
        // One version past what a slot keeps, so that the last take-in
        // sweeps.
        for (int i = 0; i <= history::kKeptPerSlot; ++i) {
            QVERIFY(dir.write(kState, "version " + QByteArray::number(i)));
            QVERIFY(!folder.takeIn().failure.failed());
        }
        QCOMPARE(folder.versions(kState).size(), size_t(history::kKeptPerSlot));
        QVERIFY(QFileInfo::exists(object));
    }

    // The folder itself may be a link: a player who keeps the versions on
    // another disk puts one there on purpose.
    void aFolderLinkedToAnotherDiskIsUsed()
    {
#ifdef Q_OS_WIN
        QSKIP("the links are planted the POSIX way");
#endif
        fixture::ProgramDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), QDir(dir.path()).filePath(history::kFolderName)));
        history::Folder folder(dir.stateDir());
        QVERIFY(dir.write(kState, "first"));
        QCOMPARE(folder.takeIn().kept, 1);
        QVERIFY(dir.write(kState, "second"));
        QCOMPARE(folder.takeIn().kept, 1);
        QVERIFY(!folder.noteLaunch(kGame).failed());
        QCOMPARE(folder.versions(kState).size(), size_t(2));
        QVERIFY(QFileInfo(QDir(elsewhere.path()).filePath(ownRecords(kGame))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestHistoryFolder)
#include "test_history_folder.moc"
