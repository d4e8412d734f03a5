// The file operations where Windows differs from Linux: a target that is
// read-only or held open by another handle can't be replaced there, and
// paths pass 260 characters and hold letters of any script.

#include "commands/launch.h"
#include "history/history.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/trash.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/testprompt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

const QString kGame = QStringLiteral("SLUS_000.01");

// Keeps a file from being replaced the way the row names: the read-only
// attribute (which Qt sets for a file without write permission), or an open
// handle that, like most programs', does not share deletion.
class Hold {
  public:
    Hold(const QString& path, const QString& how)
        : m_path(path)
    {
        if (how == QLatin1String("read-only")) {
            m_readOnly = QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
            m_ok = m_readOnly;
        } else {
            m_open = std::make_unique<QFile>(path);
            m_ok = m_open->open(QIODevice::ReadOnly);
        }
    }
    ~Hold()
    {
        if (m_readOnly)
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                              QFile::WriteUser);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    [[nodiscard]] bool ok() const { return m_ok; }

  private:
    QString m_path;
    bool m_ok = false;
    bool m_readOnly = false;
    std::unique_ptr<QFile> m_open;
};

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void addHoldRows()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("held open") << "held open";
}

} // namespace

class TestWindowsFiles : public QObject {
    Q_OBJECT

  private slots:
    // The write fails with the system's reason, and the old file and the
    // directory stay as they were (no half-written file beside them).
    void replacingAHeldFileFailsAndKeepsIt_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("how");
        for (const char* operation : {"copy", "picture"}) {
            for (const char* how : {"read-only", "held open"}) {
                QTest::addRow("%s onto a %s target", operation, how) << operation << how;
            }
        }
    }

    void replacingAHeldFileFailsAndKeepsIt()
    {
        QFETCH(QString, operation);
        QFETCH(QString, how);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("source"), "new content"));
        QVERIFY(dir.write(QStringLiteral("target"), "old content"));
        const QString target = dir.state(QStringLiteral("target"));
        const QStringList before = QDir(sstates::stateDirectory(dir.path())).entryList(QDir::Files);
        platform::Failure f;
        {
            Hold hold(target, how);
            QVERIFY(hold.ok());
            if (operation == QLatin1String("copy")) {
                f = platform::copyFile(dir.state(QStringLiteral("source")), target);
            } else {
                QImage picture(128, 96, QImage::Format_RGB32);
                picture.fill(Qt::red);
                f = platform::writeBmp(picture, target);
            }
        }
        QVERIFY2(f.failed(), "the held file was replaced");
        QVERIFY2(f.message().startsWith(QDir::toNativeSeparators(target) + QStringLiteral(": ")),
                 qPrintable(f.message()));
        QCOMPARE(contentOf(target), QByteArray("old content"));
        QCOMPARE(QDir(sstates::stateDirectory(dir.path())).entryList(QDir::Files), before);
    }

    // Run ALL onto a held launch-ID file: the user is told, and the file is
    // kept.
    void launchOntoAHeldLaunchFileSaysSo_data() { addHoldRows(); }

    void launchOntoAHeldLaunchFileSaysSo()
    {
        QFETCH(QString, how);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kGame, 1), "state 1"));
        QVERIFY(dir.write(sstates::thumbnailFileName(kGame, 1), "picture"));
        const QString first = sstates::stateFileName(sstates::kLaunchId, 1);
        QVERIFY(dir.write(first, "earlier launch"));
        // An emulator where the launch looks, so that it goes on to the
        // copies; it is no program and never runs.
        QFile emulator(QDir(dir.path()).filePath(QStringLiteral("epsxe.exe")));
        QVERIFY(emulator.open(QIODevice::WriteOnly));
        emulator.close();
        TestPrompt platform;
        {
            Hold hold(dir.state(first), how);
            QVERIFY(hold.ok());
            commands::LaunchAllSlots(platform, {dir.stateDir(), {dir.path()}}, kGame);
        }
        QCOMPARE(contentOf(dir.state(first)), QByteArray("earlier launch"));
        // Told why, by the file's name: it could not be copied over or, where
        // the old file must go to the trash first, not be put there.
        QVERIFY2(platform.messages.join(QLatin1Char('\n')).contains(first),
                 qPrintable(platform.messages.join(QStringLiteral("\n---\n"))));
    }

    // A program directory far beyond 260 characters, and names of letters
    // outside any one code page: listed, tested, copied, written, deleted.
    void longPathsAndNamesOfAnyScript()
    {
        fixture::ProgramDir base(false);
        QString programDir = base.path();
        for (int i = 0; i < 16; ++i)
            programDir =
                QDir(programDir).filePath(QStringLiteral("Ordner-%1-ΑΒΓ-ゲーム-目录").arg(i));
        const QString stateDir = sstates::stateDirectory(programDir);
        QVERIFY(QDir().mkpath(stateDir));
        QVERIFY(programDir.size() > 300);
        const QString game = QStringLiteral("ΓΔ_ゲーム目録.01");
        QCOMPARE(sstates::gameIdOf(game + QStringLiteral(".000")), game.left(11));
        const QString id = game.left(11);
        const QString state = sstates::statePath(stateDir, sstates::stateFileName(id, 1));
        {
            QFile f(state);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("state") == 5);
        }
        QCOMPARE(sstates::readCatalogue(stateDir).gameIds, QStringList{id});
        QVERIFY(platform::fileExists(state));

        const QString copy =
            sstates::statePath(stateDir, sstates::stateFileName(sstates::kLaunchId, 1));
        QVERIFY(!platform::copyFile(state, copy).failed());
        QCOMPARE(contentOf(copy), QByteArray("state"));
        // A change of the directory's files: written beside, renamed over.
        platform::TrashRule rule(stateDir);
        QVERIFY(!rule.copy(state, copy).failed());
        QCOMPARE(contentOf(copy), QByteArray("state"));
        QVERIFY(platform::sameFile(copy, QDir::toNativeSeparators(copy)));
        QVERIFY(!platform::sameFile(copy, state));
        QImage picture(128, 96, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString bmp = sstates::statePath(stateDir, sstates::exportFileName(id, 1));
        QVERIFY(!platform::writeBmp(picture, bmp).failed());
        QCOMPARE(QImage(bmp, "BMP").convertToFormat(QImage::Format_RGB32), picture);
        QVERIFY(!platform::deleteFile(state).failed());
        QVERIFY(!QFile::exists(state));
        QCOMPARE(platform::deleteFile(state).code, platform::failure::kFileNotFound);
    }

    // Windows ignores letter case: slus_999.99.000 is the launch ID's first
    // state, and here the only copy of a player's progress. It is never
    // taken for a copy of itself: the launch keeps it as an earlier version
    // and goes ahead; where versions cannot be kept, it must go to the
    // trash, and Wine's trash refuses: the launch says so, the progress is
    // whole, and the emulator stays off.
    void aLowerCaseLaunchFileIsKept_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("versions");
        QTest::newRow("Run state") << false << true;
        QTest::newRow("Run ALL states") << true << true;
        QTest::newRow("Run state, no versions") << false << false;
        QTest::newRow("Run ALL states, no versions") << true << false;
    }

    void aLowerCaseLaunchFileIsKept()
    {
        QFETCH(bool, all);
        QFETCH(bool, versions);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::stateFileName(kGame, 1), "a game's state"));
        QVERIFY(dir.write(sstates::thumbnailFileName(kGame, 1), "its picture"));
        const QString progress = QStringLiteral("slus_999.99.000");
        QVERIFY(dir.write(progress, "the player's progress"));
        const QString launchState = sstates::stateFileName(sstates::kLaunchId, 1);
        QVERIFY(platform::sameFile(dir.state(progress), dir.state(launchState)));
        QCOMPARE(platform::findCopyOf(dir.state(launchState), dir.stateDir()), QString());
        // An emulator where the launch looks, so that it goes on to the
        // copies; it is no program and never runs.
        QFile emulator(QDir(dir.path()).filePath(QStringLiteral("epsxe.exe")));
        QVERIFY(emulator.open(QIODevice::WriteOnly));
        emulator.close();
        if (!versions) {
            QFile block(QDir(dir.path()).filePath(history::kFolderName));
            QVERIFY(block.open(QIODevice::WriteOnly) && block.write("x") == 1);
        }
        const QStringList before = QDir(dir.stateDir()).entryList(QDir::Files | QDir::Hidden);

        TestPrompt platform;
        if (all)
            commands::LaunchAllSlots(platform, {dir.stateDir(), {dir.path()}}, kGame);
        else
            commands::LaunchSlot(platform, {dir.stateDir(), {dir.path()}}, kGame, 1);

        if (versions) {
            QCOMPARE(contentOf(dir.state(launchState)), QByteArray("a game's state"));
            history::Folder folder(dir.stateDir());
            const std::vector<history::Version> kept = folder.versions(launchState);
            QCOMPARE(kept.size(), size_t(1));
            QCOMPARE(contentOf(folder.objectPath(kept.front().state)),
                     QByteArray("the player's progress"));
            QVERIFY2(!platform.messages.isEmpty() &&
                         !platform.messages.first().contains(QStringLiteral("trash")),
                     qPrintable(platform.messages.value(0)));
            return;
        }
        QCOMPARE(contentOf(dir.state(progress)), QByteArray("the player's progress"));
        QCOMPARE(QDir(dir.stateDir()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(platform.messages.size(), 1);
        QVERIFY2(platform.messages.first().startsWith(
                     launchState + QStringLiteral(" exists nowhere else and the trash cannot take "
                                                  "it, so it was kept as it is and ePSXe was not "
                                                  "started: ")),
                 qPrintable(platform.messages.first()));
    }

    // Moving to a trash that refuses ends at once, and the file stays.
    void aTrashThatRefusesEndsAndKeepsTheFile()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("SLUS_000.01.000"), "progress"));
        const QString path = dir.state(QStringLiteral("SLUS_000.01.000"));
        const platform::Failure f = platform::trashFile(path);
        if (!f.failed())
            QSKIP("this system's trash took the file: nothing to refuse");
        QCOMPARE(f.code, platform::failure::kTrashRefused);
        QVERIFY2(f.message().startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(f.message()));
        QCOMPARE(contentOf(path), QByteArray("progress"));
    }
};

QTEST_MAIN(TestWindowsFiles)
#include "test_windows_files.moc"
