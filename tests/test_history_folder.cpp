// The folder of versions as a place on disk: what a failed write leaves in
// it, and who may read what it keeps.

#include "history/history.h"
#include "store/names.h"
#include "support/fixtures.h"
#include "support/tmpfs.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kState = QStringLiteral("SLUS_012.34.000");
const QByteArray kKept = "the bytes kept first";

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
        // Two objects, a record, a launch, what was seen, the README.
        QCOMPARE(files, 6);
#endif
    }
};

QTEST_GUILESS_MAIN(TestHistoryFolder)
#include "test_history_folder.moc"
