// A game's states saved as a pack: the name proposed, what the zip holds as
// the import and unzip read it back, and a folder that cannot take it.

#include "commands/pack.h"
#include "import/fileops.h"
#include "import/import.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "ui/filedrag.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kGame = QStringLiteral("SCUS_941.63");
const QString kTitle = QStringLiteral("Final Fantasy VII (USA) (Disc 1)");
const QString kOther = QStringLiteral("SLUS_004.34");

// The state directory's files of the game; writes each as named, a slot's
// state and picture with bytes of their own.
bool writeGame(const fixture::ProgramDir& dir, const QString& game, const QList<int>& states,
               const QList<int>& pictures, int bytes = 100)
{
    for (int k : states) {
        if (!dir.write(sstates::stateFileName(game, k), QByteArray(bytes, char('a' + k))))
            return false;
    }
    for (int k : pictures) {
        if (!dir.write(sstates::thumbnailFileName(game, k), fixture::solidThumbnail(10 * k, 0, 0)))
            return false;
    }
    return true;
}

// The game's files, by name, as the state directory holds them.
QMap<QString, QByteArray> gameSums(const QString& stateDir, const QString& game)
{
    QMap<QString, QByteArray> sums = fixture::checksums(stateDir);
    for (auto it = sums.begin(); it != sums.end();) {
        if (sstates::gameIdOf(it.key()) == game &&
            !QFileInfo(QDir(stateDir).filePath(it.key())).isSymLink())
            ++it;
        else
            it = sums.erase(it);
    }
    return sums;
}

// The names unzip lists in the pack, in its order.
QStringList unzipNames(const QString& pack)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), pack});
    if (!unzip.waitForFinished() || unzip.exitCode() != 0)
        return {QStringLiteral("unzip failed: ") +
                QString::fromLocal8Bit(unzip.readAllStandardError())};
    return QString::fromLocal8Bit(unzip.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestPack : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void nameIsTheGamesIdAndTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("a title") << kTitle
                                 << kGame + QStringLiteral(" ") + kTitle + QStringLiteral(".zip");
        QTest::newRow("no title") << QString() << kGame + QStringLiteral(".zip");
        QTest::newRow("blanks round the title")
            << QStringLiteral("  Tekken  ") << kGame + QStringLiteral(" Tekken.zip");
        QTest::newRow("characters no name can hold")
            << QStringLiteral("Metal Gear: \"Solid\" <1/2> \\ | ? *")
            << kGame + QStringLiteral(" Metal Gear_ _Solid_ _1_2_ _ _ _ _.zip");
        QTest::newRow("a line break")
            << QStringLiteral("One\nTwo") << kGame + QStringLiteral(" One_Two.zip");
        QTest::newRow("a closing dot")
            << QStringLiteral("Vol. 2 etc.") << kGame + QStringLiteral(" Vol. 2 etc.zip");
    }
    void nameIsTheGamesIdAndTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(commands::packFileName(kGame, title), name);
    }

    // The dialog proposes the name as a zip; a cancel writes nothing and
    // says nothing.
    void dialogProposesThePacksName()
    {
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGame, {1}, {1}));
        TestPrompt prompt;
        commands::SaveStatesAsPack(prompt, nullptr, kGame, kTitle,
                                   ui::gameFilesIn(dir.stateDir(), kGame));
        QCOMPARE(prompt.dialogs.size(), size_t(1));
        QCOMPARE(prompt.dialogs[0].defaultName, commands::packFileName(kGame, kTitle));
        QCOMPARE(prompt.dialogs[0].filter, QStringLiteral("Zip Packs (*.zip)|*.zip"));
        QCOMPARE(prompt.dialogs[0].title, QStringLiteral("Save States As Pack..."));
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(fixture::checksums(dir.path()).size(), 2);
    }

    // The pack holds the game's states and pictures as they are now, at its
    // top under their own names, and the note; nothing of another game, no
    // link. The import and unzip both bring back exactly those files.
    void packComesBackWhole_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<int>("bytes");
        QTest::newRow("every slot with its picture")
            << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4, 5} << 1000;
        QTest::newRow("a state without its picture") << QList<int>{2, 4} << QList<int>{4} << 10;
        QTest::newRow("one slot") << QList<int>{3} << QList<int>{3} << 1;
        QTest::newRow("states of a few megabytes") << QList<int>{1, 5} << QList<int>{} << (3 << 20);
    }
    void packComesBackWhole()
    {
        QFETCH(QList<int>, states);
        QFETCH(QList<int>, pictures);
        QFETCH(int, bytes);
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGame, states, pictures, bytes));
        QVERIFY(writeGame(dir, kOther, {1}, {1}));
        // A link named as one of the game's states is no state of its own.
#ifndef Q_OS_WIN
        // (Windows makes a shortcut file of it, an ordinary file.)
        if (!pictures.contains(5))
            QVERIFY(QFile::link(dir.state(sstates::stateFileName(kOther, 1)),
                                dir.state(sstates::thumbnailFileName(kGame, 5))));
#endif
        const QMap<QString, QByteArray> before = fixture::checksums(dir.stateDir());
        const QMap<QString, QByteArray> game = gameSums(dir.stateDir(), kGame);

        QTemporaryDir out;
        const QString pack = QDir(out.path()).filePath(commands::packFileName(kGame, kTitle));
        TestPrompt prompt;
        prompt.saveAnswers.push_back(pack);
        commands::SaveStatesAsPack(prompt, nullptr, kGame, kTitle,
                                   ui::gameFilesIn(dir.stateDir(), kGame));
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(pack).fileName()});
        QCOMPARE(fixture::checksums(dir.stateDir()), before);

        const bool withUnzip = !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
        QStringList names = game.keys();
        names.append(commands::kPackReadme);
        if (withUnzip) {
            QStringList listed = unzipNames(pack);
            listed.sort();
            names.sort();
            QCOMPARE(listed, names);
        }

        // Imported into a state directory of its own.
        fixture::ProgramDir into;
        const import::Plan plan = import::scanPacks({pack}, into.stateDir());
        QCOMPARE(plan.error, QString());
        const import::Outcome outcome = import::writePlan(plan, false, import::platformFileOps());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.notWritten, QStringList());
        QCOMPARE(fixture::checksums(into.stateDir()), game);

        // Unzipped, with the note beside the states.
        if (!withUnzip)
            QSKIP("unzip not found: the pack read back by the import alone");
        QTemporaryDir unzipped;
        QCOMPARE(
            QProcess::execute(QStringLiteral("unzip"),
                              {QStringLiteral("-q"), pack, QStringLiteral("-d"), unzipped.path()}),
            0);
        QFile readme(QDir(unzipped.path()).filePath(commands::kPackReadme));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(readme.readAll()), commands::packReadme(kGame, kTitle));
        readme.close();
        QVERIFY(readme.remove());
        QCOMPARE(fixture::checksums(unzipped.path()), game);
    }

    // A folder that cannot take the pack: the system's reason in the
    // message, nothing of the pack left there, an earlier pack whole and the
    // state directory as it was.
    void folderThatCannotTakeThePack_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("earlier"); // a pack there already
        QTest::addColumn<QString>("reason");
        QTest::newRow("full") << false << false << QStringLiteral("No space left on device");
        QTest::newRow("full, over an earlier pack")
            << false << true << QStringLiteral("No space left on device");
        QTest::newRow("read-only") << true << false << QStringLiteral("Read-only file system");
        QTest::newRow("read-only, over an earlier pack")
            << true << true << QStringLiteral("is not writable");
    }
    void folderThatCannotTakeThePack()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, earlier);
        QFETCH(QString, reason);
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGame, {1, 2, 3}, {1, 2, 3}, 100 * 1024));
        const QMap<QString, QByteArray> before = fixture::checksums(dir.stateDir());
        QTemporaryDir place;
        Tmpfs mount(place.path(), "size=64k");
        if (!mount.mounted())
            QSKIP(qPrintable(mount.error()));
        const QString pack = QDir(place.path()).filePath(commands::packFileName(kGame, kTitle));
        if (earlier) {
            QFile old(pack);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write("an earlier pack"), qint64(15));
        }
        if (readOnly)
            QVERIFY(mount.makeReadOnly());

        TestPrompt prompt;
        prompt.saveAnswers.push_back(pack);
        commands::SaveStatesAsPack(prompt, nullptr, kGame, kTitle,
                                   ui::gameFilesIn(dir.stateDir(), kGame));
        QCOMPARE(prompt.messages.size(), 1);
        const QString& said = prompt.messages.first();
        QVERIFY2(said.startsWith(QStringLiteral("The pack could not be saved:")), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        QVERIFY2(said.contains(QDir::toNativeSeparators(pack)), qPrintable(said));
        const QStringList left =
            QDir(place.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left, earlier ? QStringList{QFileInfo(pack).fileName()} : QStringList());
        if (earlier) {
            QFile old(pack);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("an earlier pack"));
        }
        QCOMPARE(fixture::checksums(dir.stateDir()), before);
    }

    // The game's files gone since the list was drawn: nothing to ask where.
    void gameWithoutFilesIsSaid_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("said");
        QTest::newRow("title known")
            << kTitle << kGame + " (" + kTitle + ") has no states left to save.";
        QTest::newRow("no title") << QString() << kGame + " has no states left to save.";
    }
    void gameWithoutFilesIsSaid()
    {
        QFETCH(QString, title);
        QFETCH(QString, said);
        TestPrompt prompt;
        commands::SaveStatesAsPack(prompt, nullptr, kGame, title, {});
        QCOMPARE(prompt.dialogs.size(), size_t(0));
        QCOMPARE(prompt.messages, QStringList{said});
    }
};

QTEST_MAIN(TestPack)
#include "test_pack.moc"
