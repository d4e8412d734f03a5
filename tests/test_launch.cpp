// Launching the emulator on one slot or on all slots, against real files and
// a stand-in emulator that records how it was started.

#include "commands/launch.h"
#include "history/history.h"
#include "platform/process.h"
#include "sstates/titles.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/standin.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "support/trash.h"
#include "support/window.h"
#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using fixture::allMatch;
using fixture::shown;

namespace {

const QString kId = QStringLiteral("SCES_003.44");
// The one game the launch tests' titles know; kId has none. The title holds
// parentheses of its own, as many do.
const QString kTitled = QStringLiteral("SCUS_941.63");
const QString kTitle = QStringLiteral("Final Fantasy VII (USA) (Disc 1)");
// Stands in the recorded events for the moment the emulator was found started.
const QString kStarted = QStringLiteral("<emulator started>");

// Records the messages in order, with the moment the emulator was first
// found started among them.
class LaunchPlatform : public TestPrompt {
  public:
    explicit LaunchPlatform(const StandIn& standIn)
        : m_standIn(standIn)
    {
    }

    void messageBox(const QString& prompt) override
    {
        noteStart();
        events.append(prompt);
        if (whileShown)
            whileShown();
        TestPrompt::messageBox(prompt);
    }

    void noteStart()
    {
        if (!events.contains(kStarted) && m_standIn.hasStarted())
            events.append(kStarted);
    }

    QStringList events;
    // Runs while each message is shown, as the player reads it.
    std::function<void()> whileShown;

  private:
    const StandIn& m_standIn;
};

QString launchName(int slot, bool thumbnail = false)
{
    return thumbnail ? sstates::thumbnailFileName(sstates::kLaunchId, slot)
                     : sstates::stateFileName(sstates::kLaunchId, slot);
}

// The state and thumbnail file names of the slots marked '1' ("10101").
QStringList slotFiles(const QString& id, const char* states, const char* thumbnails = nullptr)
{
    QStringList names;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        if (states[k - 1] == '1')
            names.append(sstates::stateFileName(id, k));
        if ((thumbnails ? thumbnails : states)[k - 1] == '1')
            names.append(sstates::thumbnailFileName(id, k));
    }
    return names;
}

// Files left by an earlier launch, of another game.
QStringList earlierLaunch()
{
    return slotFiles(sstates::kLaunchId, "11111");
}

// A launch's message without the line naming what went to the trash.
QString withoutTrash(const QString& message)
{
    const qsizetype at = message.indexOf(QStringLiteral("\r\n\r\nEarlier SLUS_999.99 states"));
    return at < 0 ? message : message.left(at);
}

// The earliest version kept of a file of the state directory: a state's
// own, or the picture beside it; "?" where none is kept.
QByteArray keptVersion(const QString& stateDir, QString name)
{
    const bool picture = name.endsWith(QStringLiteral(".pic"));
    if (picture)
        name.chop(4);
    history::Folder folder(stateDir);
    const std::vector<history::Version> kept = folder.versions(name);
    if (kept.empty())
        return "?";
    QFile f(folder.objectPath(picture ? kept.back().picture : kept.back().state));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
}

// "target=source": the target now holds what the source held before.
QStringList copied(int fromSlot, int toSlot, const QString& id = kId, bool state = true,
                   bool thumbnail = true)
{
    QStringList pairs;
    if (state)
        pairs.append(launchName(toSlot) + QLatin1Char('=') + sstates::stateFileName(id, fromSlot));
    if (thumbnail)
        pairs.append(launchName(toSlot, true) + QLatin1Char('=') +
                     sstates::thumbnailFileName(id, fromSlot));
    return pairs;
}

QStringList copiedSlots(const char* present, const QString& id = kId)
{
    QStringList pairs;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        if (present[k - 1] == '1')
            pairs += copied(k, k, id);
    }
    return pairs;
}

// Each file holds its own name, so every copy shows where it came from. A
// name ending in '/' is a directory, which no copy can read.
bool writeFiles(const fixture::ProgramDir& dir, const QStringList& names)
{
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/')) ? !QDir(dir.stateDir()).mkpath(name)
                                            : !dir.write(name, "content of " + name.toUtf8()))
            return false;
    }
    return true;
}

using Sums = QMap<QString, QByteArray>;

// What the state directory must hold after the command: as before, but with
// every listed target holding its source's former content.
Sums expectedAfter(const Sums& before, const QStringList& copies)
{
    Sums expected = before;
    for (const QString& pair : copies) {
        const QStringList parts = pair.split(QLatin1Char('='));
        expected.insert(parts[0], before.value(parts[1]));
    }
    return expected;
}

// The earlier launch-ID files of the slots marked '1', state then picture.
QStringList launchFiles(const char* marked)
{
    return slotFiles(sstates::kLaunchId, marked);
}

sstates::Titles launchTitles()
{
    sstates::Titles titles;
    titles.add({kTitled, kTitle});
    return titles;
}

QString failedCopy(const QString& source, const QString& target, const QString& failing)
{
    return QStringLiteral("Could not copy %1 to %2: %DIR%/sstates/%3: ")
        .arg(source, target, failing);
}

} // namespace

class TestLaunch : public QObject {
    Q_OBJECT

    // Before any test: what the commands trash stays in a temporary home.
    TrashHome m_trash;

  private:
    // Lays out the row's files and stand-in emulator, runs the command on
    // the row's game, and checks the files, the messages with the start
    // among them, and how the emulator was started.
    // Every launch-ID file named in the row's "trashed" must be in the trash
    // with its earlier content, and gone from the state directory unless a
    // copy took its place; nothing else is in the trash.
    void runRow(const std::function<void(commands::Prompt&, const QString& programDir,
                                         const QString& gameId)>& command)
    {
        QFETCH(QString, gameId);
        QFETCH(QStringList, files);
        QFETCH(QString, emulator);
        QFETCH(bool, executable);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, events);
        QFETCH(QStringList, trashed);
        fixture::ProgramDir dir;
        QVERIFY(writeFiles(dir, files));
        StandIn standIn;
        if (!emulator.isEmpty())
            QVERIFY(standIn.install(dir.path(), emulator, executable));
        // Where earlier versions are kept, as the program keeps them, what
        // the row sends to the trash is kept there instead; with a file in
        // the way of their folder (the suite's second run), the trash takes it.
        const bool versions = qEnvironmentVariableIsEmpty("VORLIN_TEST_NO_VERSIONS");
        if (!versions) {
            QFile block(QDir(dir.path()).filePath(history::kFolderName));
            QVERIFY(block.open(QIODevice::WriteOnly) && block.write("x") == 1);
        }
        if (versions) {
            for (QString& e : events)
                e = withoutTrash(e);
        }

        const QString stateDir = sstates::stateDirectory(dir.path());
        const Sums before = fixture::checksums(stateDir);
        LaunchPlatform platform(standIn);
        command(platform, dir.path(), gameId);
        platform.noteStart();
        const bool expectStart = events.contains(kStarted);
        if (expectStart)
            QTRY_VERIFY(QFile::exists(standIn.log()));
        QVERIFY2(allMatch(platform.events, events, dir.path()),
                 qPrintable(QStringLiteral("\nactual:") + shown(platform.events) +
                            QStringLiteral("\nexpected:") + shown(events)));
        Sums expected = expectedAfter(before, copies);
        QMap<QString, QByteArray> inTrash;
        for (const QString& name : trashed) {
            const QByteArray earlier = before.contains(name) ? "content of " + name.toUtf8() : "?";
            if (versions)
                QCOMPARE(keptVersion(stateDir, name), earlier);
            else
                inTrash.insert(name, earlier);
            const bool replaced = std::any_of(copies.begin(), copies.end(), [&](const QString& c) {
                return c.startsWith(name + QLatin1Char('='));
            });
            if (!replaced)
                expected.remove(name);
        }
        QCOMPARE(fixture::checksums(stateDir), expected);
        QCOMPARE(m_trash.files(), inTrash);
        if (expectStart) {
            const QStringList expected = {QDir(dir.path()).canonicalPath(),
                                          QDir(dir.path()).filePath(emulator),
                                          sstates::kEmulatorArgument};
            QCOMPARE(standIn.record(), expected);
        } else {
            QVERIFY(!standIn.hasStarted());
        }
    }

    QTemporaryDir m_elsewhere;
    QString m_startDir;
    // The tests' PATH: one directory of their own, empty unless a test puts
    // an emulator there.
    QTemporaryDir m_searchDir;
    std::unique_ptr<SearchPath> m_searchPath;
    // Unmounted in cleanup(), before the directory holding it goes.
    std::unique_ptr<Tmpfs> m_mount;
    std::unique_ptr<QTemporaryDir> m_mountParent;

  private slots:
    void initTestCase()
    {
        // The program's current directory is somewhere else, as after the
        // save dialog moved it: the emulator must still start in its own.
        m_startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_elsewhere.path()));
        m_searchPath = std::make_unique<SearchPath>(QStringList{m_searchDir.path()});
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(m_startDir);
        m_searchPath.reset();
    }

    void init() { m_trash.empty(); }

    void cleanup()
    {
        QCOMPARE(QApplication::topLevelWidgets().count(), 0);
        m_mount.reset();
        m_mountParent.reset();
    }

    void launchSlot_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("emulator"); // empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("trashed");

        const QStringList all = slotFiles(kId, "11111") + earlierLaunch();
        const QString x64 = QStringLiteral("epsxe_x64");
        // The earlier first slot holds bytes found nowhere else.
        const QStringList first = launchFiles("10000");
        const QStringList started = {text::withTrash(text::kPressF3, first), kStarted};
        const QStringList none;
        // Without its state nothing is copied and the emulator stays off.
        const QStringList notFound = {text::kFileOperationFailed};
        const QString notStarted = text::kNotStarted + "%DIR%/epsxe_x64: ";

        QTest::newRow("Slot 3 goes to the first slot, the others stay")
            << kId << 3 << all << x64 << true << copied(3, 1) << started << first;
        QTest::newRow("Slot 5 goes to the first slot too")
            << kId << 5 << all << x64 << true << copied(5, 1) << started << first;
        QTest::newRow("first launch creates the launch ID's files")
            << kId << 3 << slotFiles(kId, "11111") << x64 << true << copied(3, 1)
            << QStringList{text::kPressF3, kStarted} << none;
        QTest::newRow("missing state: said first, nothing touched, not started")
            << kId << 3 << slotFiles(kId, "11011") + earlierLaunch() << x64 << true << none
            << notFound << none;
        QTest::newRow("missing state with its thumbnail: the thumbnail is not copied either")
            << kId << 3 << slotFiles(kId, "11011", "11111") + earlierLaunch() << x64 << true << none
            << notFound << none;
        QTest::newRow("missing thumbnail: state copied, the earlier picture goes")
            << kId << 3 << slotFiles(kId, "11111", "11011") + earlierLaunch() << x64 << true
            << copied(3, 1, kId, true, false)
            << QStringList{text::withTrash(text::kPressF3, first), kStarted,
                           text::kFileOperationFailed}
            << first;
        QTest::newRow("missing slot on a first launch creates nothing")
            << kId << 3 << slotFiles(kId, "11011") << x64 << true << none << notFound << none;
        QTest::newRow("no game selected looks for .002 and .002.pic")
            << QString() << 3 << all << x64 << true << none << notFound << none;
        QTest::newRow("no game selected copies .001 and .001.pic when they exist")
            << QString() << 2 << all + QStringList{".001", ".001.pic"} << x64 << true
            << copied(2, 1, QString()) << started << first;
        QTest::newRow("the launch ID's first slot onto itself stays whole")
            << sstates::kLaunchId << 1 << all << x64 << true << none
            << QStringList{text::kPressF3, kStarted} << none;
        QTest::newRow("the launch ID's slot 3 onto its first keeps the first in the trash")
            << sstates::kLaunchId << 3 << all << x64 << true << copied(3, 1, sstates::kLaunchId)
            << started << first;
        // Looked for before anything is copied, in every place.
        const QStringList noEmulator = {text::emulatorNotFound({"%DIR%", m_searchDir.path()})};
        QTest::newRow("missing emulator: said at once, naming every place, nothing copied")
            << kId << 3 << all << QString() << true << none << noEmulator << none;
        QTest::newRow("missing slot and missing emulator: the emulator is what is said")
            << kId << 3 << slotFiles(kId, "11011") + earlierLaunch() << QString() << true << none
            << noEmulator << none;
        QTest::newRow("emulator not executable")
            << kId << 3 << all << x64 << false << copied(3, 1)
            << QStringList{text::withTrash(text::kPressF3, first), notStarted + "*"} << first;
        QTest::newRow("a later failure of another kind replaces file not found")
            << kId << 3 << slotFiles(kId, "11111", "11011") + earlierLaunch() << x64 << false
            << copied(3, 1, kId, true, false)
            << QStringList{text::withTrash(text::kPressF3, first), notStarted + "*"} << first;
        QTest::newRow("emulator named ePSXe")
            << kId << 3 << all << "ePSXe" << true << copied(3, 1) << started << first;
        QTest::newRow("emulator named epsxe")
            << kId << 3 << all << "epsxe" << true << copied(3, 1) << started << first;
        // A state that cannot be copied stops the launch (here a directory
        // stands where its copy goes); the refusal names the state with its
        // game's title where one is known.
        const QStringList blocked = {launchName(1) + '/'};
        const QString titledState = sstates::stateFileName(kTitled, 2);
        const QString untitledState = sstates::stateFileName(kId, 2);
        const QString refused = QStringLiteral(
            " could not be copied, so ePSXe was not started: %DIR%/sstates/SLUS_999.99.000: *");
        QTest::newRow("state not copied, its game's title known: named with it, not started")
            << kTitled << 2 << slotFiles(kTitled, "11111") + blocked << x64 << true << none
            << QStringList{titledState + " (" + kTitle + ")" + refused} << none;
        QTest::newRow("state not copied, no title known: named alone, not started")
            << kId << 2 << slotFiles(kId, "11111") + blocked << x64 << true << none
            << QStringList{untitledState + refused} << none;
    }

    void launchSlot()
    {
        QFETCH(int, slot);
        const sstates::Titles titles = launchTitles();
        runRow([&](commands::Prompt& p, const QString& programDir, const QString& gameId) {
            commands::LaunchSlot(p, {sstates::stateDirectory(programDir), {programDir}}, gameId,
                                 slot, nullptr, &titles);
        });
    }

    void repeatedLaunchesReplaceTheFirstSlotEachTime()
    {
        fixture::ProgramDir dir;
        QVERIFY(writeFiles(dir, slotFiles(kId, "11111")));
        StandIn standIn;
        QVERIFY(standIn.install(dir.path(), QStringLiteral("epsxe_x64"), true));
        TestPrompt platform;
        for (int slot : {2, 4, 1}) {
            commands::LaunchSlot(platform, {dir.stateDir(), {dir.path()}}, kId, slot);
            QCOMPARE(dir.read(launchName(1)), dir.read(sstates::stateFileName(kId, slot)));
            QCOMPARE(dir.read(launchName(1, true)),
                     dir.read(sstates::thumbnailFileName(kId, slot)));
        }
        // Each earlier copy was a copy of a slot still there: nothing to keep.
        QCOMPARE(m_trash.files().size(), 0);
        QVERIFY(!platform.messages.join(QLatin1Char('\n')).contains(QLatin1String("trash")));
    }

    // The emulator gets the standard three descriptors and nothing else of
    // ours, however the program's own were opened, and the environment as
    // it was kept before the web engine would be loaded, without what was
    // set for the engine after that.
    void emulatorStartsClean()
    {
        fixture::ProgramDir dir;
        StandIn standIn;
        QVERIFY(standIn.install(dir.path(), sstates::emulatorNames().first(), true));
        // Open as the web engine leaves its own: inherited by any exec.
        const int file = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY);
        int sockets[2] = {-1, -1};
        QVERIFY(file >= 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) == 0);
        platform::freezeChildEnvironment();
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        const auto restore = qScopeGuard([&] {
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
            for (int fd : {file, sockets[0], sockets[1]})
                ::close(fd);
        });
        QStringList standard;
        for (int fd = 0; fd <= 2; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0)
                standard.append(QString::number(fd));
        }

        LaunchPlatform platform(standIn);
        commands::LaunchAllSlots(platform, {dir.stateDir(), {dir.path()}}, kId);
        QTRY_VERIFY(QFile::exists(standIn.log()));
        QStringList numbers;
        const QStringList fds = standIn.descriptors();
        for (const QString& fd : fds)
            numbers.append(fd.section(QLatin1Char(' '), 0, 0));
        QVERIFY2(numbers == standard, qPrintable(fds.join(QStringLiteral(", "))));
        const QStringList env = standIn.environment();
        QVERIFY(!env.filter(QRegularExpression(QStringLiteral("^QTWEBENGINE_DISABLE_SANDBOX=")))
                     .size());
        QVERIFY(env.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
    }

    void launchAllSlots_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("emulator"); // empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("trashed");

        const QString x64 = QStringLiteral("epsxe_x64");
        // Every earlier launch-ID file holds bytes found nowhere else, so each
        // one replaced or removed is in the trash and named, in slot order.
        const QStringList earlier = launchFiles("11111");
        const auto shows = [](const QString& text, const QStringList& trashed) {
            return QStringList{text::withTrash(text, trashed), kStarted};
        };
        const QString vacant =
            QStringLiteral(" files were missing, therefore those slots will be vacant.\r\n\r\n");
        const QString allMissing =
            QStringLiteral("State 1, State 2, State 3, State 4, State 5") + vacant;
        const QString noSuchFile = QStringLiteral("No such file or directory");
        const QStringList none;

        QTest::newRow("all five present: ten copies")
            << kId << slotFiles(kId, "11111") + earlierLaunch() << x64 << true
            << copiedSlots("11111") << shows(text::kSelectAndLoad, earlier) << earlier;
        QTest::newRow("slots 2 and 4 missing are left vacant")
            << kId << slotFiles(kId, "10101") + earlierLaunch() << x64 << true
            << copiedSlots("10101")
            << shows("State 2, State 4" + vacant + text::kSelectAndLoad, earlier) << earlier;
        QTest::newRow("only slot 3 missing")
            << kId << slotFiles(kId, "11011") + earlierLaunch() << x64 << true
            << copiedSlots("11011") << shows("State 3" + vacant + text::kSelectAndLoad, earlier)
            << earlier;
        QTest::newRow("missing slots on a first launch create nothing")
            << kId << slotFiles(kId, "10101") << x64 << true << copiedSlots("10101")
            << shows("State 2, State 4" + vacant + text::kSelectAndLoad, none) << none;
        QTest::newRow("no game selected: nothing left under the launch ID, still started")
            << QString() << slotFiles(kId, "11111") + earlierLaunch() << x64 << true << none
            << shows(allMissing + text::kSelectAndLoad, earlier) << earlier;
        QTest::newRow("a game with only thumbnails left")
            << kId << slotFiles(kId, "00000", "11111") + earlierLaunch() << x64 << true << none
            << shows(allMissing + text::kSelectAndLoad, earlier) << earlier;
        QTest::newRow("a thumbnail without its state counts as missing, is not copied")
            << kId << slotFiles(kId, "11011", "11111") + earlierLaunch() << x64 << true
            << copiedSlots("11011") << shows("State 3" + vacant + text::kSelectAndLoad, earlier)
            << earlier;
        QTest::newRow("a state without a thumbnail: copied, its earlier picture goes, unsaid")
            << kId << slotFiles(kId, "11111", "11011") + earlierLaunch() << x64 << true
            << copiedSlots("11011") + copied(3, 3, kId, true, false)
            << shows(text::kSelectAndLoad, earlier) << earlier;
        QTest::newRow("missing slots said, a missing thumbnail not")
            << kId << slotFiles(kId, "01111", "01110") + earlierLaunch() << x64 << true
            << copiedSlots("01110") + copied(5, 5, kId, true, false)
            << shows("State 1" + vacant + text::kSelectAndLoad, earlier) << earlier;
        // A thumbnail that is there but cannot be read is no state without
        // a picture: its copy fails, and is named.
        const QString pic1 = sstates::thumbnailFileName(kId, 1);
        const QString pic5 = sstates::thumbnailFileName(kId, 5);
        QTest::newRow("two failed copies, a line each")
            << kId
            << slotFiles(kId, "11111", "01110") + QStringList{pic1 + '/', pic5 + '/'} +
                   earlierLaunch()
            << x64 << true
            << copiedSlots("01110") + copied(1, 1, kId, true, false) +
                   copied(5, 5, kId, true, false)
            << shows(failedCopy(pic1, "SLUS_999.99.000.pic", pic1) + "*\r\n" +
                         failedCopy(pic5, "SLUS_999.99.004.pic", pic5) + "*\r\n\r\n" +
                         text::kSelectAndLoad,
                     earlier)
            << earlier;
        // The titles given know kTitled's, not kId's: the row above names
        // kId's pictures alone, this one kTitled's with its title.
        const QString titledPic = sstates::thumbnailFileName(kTitled, 1);
        QTest::newRow("a failed copy of a game whose title is known names it with the title")
            << kTitled
            << slotFiles(kTitled, "11111", "01111") + QStringList{titledPic + '/'} + earlierLaunch()
            << x64 << true << copiedSlots("01111", kTitled) + copied(1, 1, kTitled, true, false)
            << shows(failedCopy(titledPic + " (" + kTitle + ")", "SLUS_999.99.000.pic", titledPic) +
                         "*\r\n\r\n" + text::kSelectAndLoad,
                     earlier)
            << earlier;
        QTest::newRow("the launch ID onto itself stays whole")
            << sstates::kLaunchId << earlierLaunch() << x64 << true << none
            << shows(text::kSelectAndLoad, none) << none;
        QTest::newRow("missing emulator: said at once, naming every place, nothing copied")
            << kId << slotFiles(kId, "11111") + earlierLaunch() << QString() << true << none
            << QStringList{text::emulatorNotFound({"%DIR%", m_searchDir.path()})} << none;
        QTest::newRow("emulator not executable is named after the message")
            << kId << slotFiles(kId, "11111") << x64 << false << copiedSlots("11111")
            << QStringList{text::kSelectAndLoad, text::kNotStarted + "%DIR%/epsxe_x64: *"} << none;
    }

    void launchAllSlots()
    {
        const sstates::Titles titles = launchTitles();
        runRow([&](commands::Prompt& p, const QString& programDir, const QString& gameId) {
            commands::LaunchAllSlots(p, {sstates::stateDirectory(programDir), {programDir}}, gameId,
                                     nullptr, &titles);
        });
    }

    // Targets on a file system that refuses the copy, read-only or full:
    // every earlier launch-ID file stays whole, no partial copy is left
    // beside it, and the emulator is still started.
    void targetCannotBeReplaced_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("events");

        // A state not copied leaves its slot's picture alone too.
        QString failures;
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            failures += failedCopy(sstates::stateFileName(kId, k), launchName(k), launchName(k)) +
                        QStringLiteral("*\r\n");
        }
        const QStringList all = {failures + "\r\n" + text::kSelectAndLoad, kStarted};
        // The one-slot launch says so first and starts nothing.
        const QStringList one = {kId + ".002 could not be copied, so ePSXe was not started: "
                                       "%DIR%/sstates/SLUS_999.99.000: *"};
        QTest::newRow("LaunchSlot, read-only") << false << "ro" << one;
        QTest::newRow("LaunchSlot, full") << false << "full" << one;
        QTest::newRow("LaunchAllSlots, read-only") << true << "ro" << all;
        QTest::newRow("LaunchAllSlots, full") << true << "full" << all;
    }

    void targetCannotBeReplaced()
    {
        QFETCH(bool, all);
        QFETCH(QString, how);
        QFETCH(QStringList, events);
        m_mountParent = std::make_unique<QTemporaryDir>();
        const QString mount = m_mountParent->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(mount));
        m_mount = std::make_unique<Tmpfs>(mount, "size=512k");
        if (!m_mount->mounted())
            QSKIP(qPrintable(m_mount->error()));

        // The program directory is the mount itself.
        const QString programDir = mount;
        QVERIFY(QDir(programDir).mkpath(sstates::kStateDirName));
        const auto write = [](const QString& path, const QByteArray& content) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.flush();
        };
        for (const QString& name : slotFiles(kId, "11111") + earlierLaunch())
            QVERIFY(write(sstates::statePath(sstates::stateDirectory(programDir), name),
                          "content of " + name.toUtf8()));
        StandIn standIn;
        QVERIFY(standIn.install(programDir, QStringLiteral("epsxe_x64"), true));

        QVERIFY(how == QLatin1String("full") ? m_mount->fill() : m_mount->makeReadOnly());
        QVERIFY2(!write(QDir(programDir).filePath(QStringLiteral("probe")), "probe"),
                 "the file system still takes new files");

        const QString stateDir = sstates::stateDirectory(programDir);
        const Sums before = fixture::checksums(stateDir);
        LaunchPlatform platform(standIn);
        if (all)
            commands::LaunchAllSlots(platform, {stateDir, {programDir}}, kId);
        else
            commands::LaunchSlot(platform, {stateDir, {programDir}}, kId, 3);
        platform.noteStart();
        if (events.contains(kStarted))
            QTRY_VERIFY(QFile::exists(standIn.log()));
        QVERIFY2(allMatch(platform.events, events, programDir),
                 qPrintable(QStringLiteral("\nactual:") + shown(platform.events)));
        QCOMPARE(fixture::checksums(stateDir), before);
        QCOMPARE(m_trash.files().size(), 0);
        if (events.contains(kStarted))
            QCOMPARE(standIn.record().value(0), QDir(programDir).canonicalPath());
        else
            QVERIFY(!standIn.hasStarted());
    }

    // Where the trash cannot take a launch-ID file found nowhere else, the
    // file stays as it was, nothing lies beside it, the user is told which
    // file and why, and the emulator, which would write over it, stays off.
    // A slot's state and picture change together: where the trash takes the
    // state but not the picture, the state is back where it was.
    void launchWhereTheTrashCannotTakeIt_data()
    {
        QTest::addColumn<int>("slot"); // 0: all slots
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("inodes"); // free inodes for the trash to work with; -1: no trash
        QTest::addColumn<QString>("kept");
        QTest::newRow("one slot") << 3 << slotFiles(kId, "11111") + earlierLaunch() << -1
                                  << launchName(1);
        QTest::newRow("all slots")
            << 0 << slotFiles(kId, "11111") + earlierLaunch() << -1 << launchName(1);
        QTest::newRow("all slots, a vacant one")
            << 0 << slotFiles(kId, "01111") + earlierLaunch() << -1 << launchName(1);
        QTest::newRow("one slot, its picture")
            << 3 << slotFiles(kId, "11111") + launchFiles("10000").mid(1) << -1
            << launchName(1, true);
        // Two new files beside their targets, and the state's record in the
        // trash: none left for the picture's.
        QTest::newRow("one slot, the trash takes the state but not its picture")
            << 3 << slotFiles(kId, "11111") + launchFiles("10000") << 3 << launchName(1, true);
        QTest::newRow("all slots, the trash takes slot 1's state but not its picture")
            << 0 << slotFiles(kId, "11111") + launchFiles("10000") << 3 << launchName(1, true);
    }

    void launchWhereTheTrashCannotTakeIt()
    {
        QFETCH(int, slot);
        QFETCH(QStringList, files);
        QFETCH(int, inodes);
        QFETCH(QString, kept);
        m_mountParent = std::make_unique<QTemporaryDir>();
        const QString programDir = m_mountParent->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programDir));
        m_mount = std::make_unique<Tmpfs>(programDir, "size=1m,nr_inodes=64");
        if (!m_mount->mounted())
            QSKIP(qPrintable(m_mount->error()));
        // That file system's trash at its top, or a file where it would go;
        // the home trash is on another one.
        const auto write = [](const QString& path, const QByteArray& content) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        const QString trash =
            QDir(programDir).filePath(QStringLiteral(".Trash-%1").arg(::getuid()));
        if (inodes < 0) {
            QVERIFY(write(trash, "x"));
        } else {
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
        }
        QVERIFY(QDir(programDir).mkpath(sstates::kStateDirName));
        for (const QString& name : files)
            QVERIFY(write(sstates::statePath(sstates::stateDirectory(programDir), name),
                          "content of " + name.toUtf8()));
        StandIn standIn;
        QVERIFY(standIn.install(programDir, QStringLiteral("epsxe_x64"), true));
        // Nor can earlier versions be kept: a file is where their folder goes.
        QVERIFY(write(QDir(programDir).filePath(history::kFolderName), "x"));
        if (inodes >= 0)
            QVERIFY(m_mount->leaveInodes(inodes));
        const Sums before = fixture::checksums(sstates::stateDirectory(programDir));

        LaunchPlatform platform(standIn);
        const QString stateDir = sstates::stateDirectory(programDir);
        // Nothing written for the launch is left, even while it says why.
        Sums whileTold;
        platform.whileShown = [&] { whileTold = fixture::checksums(stateDir); };
        if (slot == 0)
            commands::LaunchAllSlots(platform, {stateDir, {programDir}}, kId);
        else
            commands::LaunchSlot(platform, {stateDir, {programDir}}, kId, slot);
        platform.noteStart();
        // Versions are of states: with a launch-ID state there, the launch
        // found that they could not be kept either, and says what would help.
        const bool launchState = files.contains(launchName(1));
        const QStringList expected = {
            kept +
            " exists nowhere else and the trash cannot take it, so it was kept as it is and "
            "ePSXe was not started: %DIR%/sstates/" +
            kept + ": *" +
            (launchState ? "\r\n\r\nEarlier versions cannot be kept either: "
                           "%DIR%/sstates-versions: *. Make room for the folder sstates-versions "
                           "beside sstates, or delete SLUS_999.99's state for good with Delete "
                           "State."
                         : "")};
        QVERIFY2(allMatch(platform.events, expected, programDir),
                 qPrintable(QStringLiteral("\nactual:") + shown(platform.events)));
        QVERIFY(!standIn.hasStarted());
        // Neither the kept file nor the state beside it changed, and
        // nothing is left beside them.
        QCOMPARE(whileTold, before);
        QCOMPARE(fixture::checksums(sstates::stateDirectory(programDir)), before);
        QCOMPARE(m_trash.files().size(), 0);
        QCOMPARE(fixture::trashedFiles(programDir).size(), 0);
    }

    // Where there is no trash (as under Wine) but earlier versions can be
    // kept, the launch-ID files found nowhere else in the state directory
    // are kept there instead, and the launch goes ahead with nothing lost.
    void versionsLetALaunchGoAheadWithoutATrash_data()
    {
        QTest::addColumn<int>("slot"); // 0: all slots
        QTest::newRow("one slot") << 3;
        QTest::newRow("all slots") << 0;
    }

    void versionsLetALaunchGoAheadWithoutATrash()
    {
        QFETCH(int, slot);
        m_mountParent = std::make_unique<QTemporaryDir>();
        const QString programDir = m_mountParent->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programDir));
        m_mount = std::make_unique<Tmpfs>(programDir, "size=1m");
        if (!m_mount->mounted())
            QSKIP(qPrintable(m_mount->error()));
        QFile noTrash(QDir(programDir).filePath(QStringLiteral(".Trash-%1").arg(::getuid())));
        QVERIFY(noTrash.open(QIODevice::WriteOnly) && noTrash.write("x") == 1);
        noTrash.close();
        const QString stateDir = sstates::stateDirectory(programDir);
        QVERIFY(QDir().mkpath(stateDir));
        const QStringList files = slotFiles(kId, "11111") + earlierLaunch();
        for (const QString& name : files) {
            QFile f(sstates::statePath(stateDir, name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("content of " + name.toUtf8()) > 0);
        }
        StandIn standIn;
        QVERIFY(standIn.install(programDir, QStringLiteral("epsxe_x64"), true));

        LaunchPlatform platform(standIn);
        if (slot == 0)
            commands::LaunchAllSlots(platform, {stateDir, {programDir}}, kId);
        else
            commands::LaunchSlot(platform, {stateDir, {programDir}}, kId, slot);
        platform.noteStart();
        QTRY_VERIFY(standIn.hasStarted());
        QCOMPARE(platform.events.first(), slot == 0 ? text::kSelectAndLoad : text::kPressF3);
        QCOMPARE(m_trash.files().size(), 0);
        // Every earlier launch-ID state is an earlier version of its slot.
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            const QString name = sstates::stateFileName(sstates::kLaunchId, k);
            if (files.contains(name))
                QCOMPARE(keptVersion(stateDir, name), "content of " + name.toUtf8());
        }
    }

    // After the program's own places the emulator is looked for on PATH, as
    // a shell looks there: executable files only, and absolute directories
    // only, since an empty or relative entry means whatever the current
    // directory is. Layouts are below a root: "program/" is the program
    // directory, anything else a directory on PATH; "+x" marks an
    // executable stand-in, "-x" one that cannot run, "/" a directory.
    void emulatorOnThePath_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QStringList>("path"); // PATH's entries, relative to the root unless ""
        QTest::addColumn<QString>("started");  // the emulator started, "" for none
        QTest::addColumn<QStringList>("lookedIn");

        QTest::newRow("on PATH when the program's folder has none")
            << QStringList{"bin/epsxe +x"} << QStringList{"bin"} << "bin/epsxe" << QStringList{};
        QTest::newRow("the program's folder comes before PATH")
            << QStringList{"program/epsxe_x64 +x", "bin/epsxe_x64 +x"} << QStringList{"bin"}
            << "program/epsxe_x64" << QStringList{};
        QTest::newRow("PATH in its order, each directory with every name first")
            << QStringList{"a/epsxe +x", "b/epsxe_x64 +x"} << QStringList{"a", "b"} << "a/epsxe"
            << QStringList{};
        QTest::newRow("a file on PATH that cannot run is passed over")
            << QStringList{"a/epsxe_x64 -x", "b/ePSXe +x"} << QStringList{"a", "b"} << "b/ePSXe"
            << QStringList{};
        QTest::newRow("a directory on PATH by the emulator's name is passed over")
            << QStringList{"a/epsxe_x64/", "b/epsxe +x"} << QStringList{"a", "b"} << "b/epsxe"
            << QStringList{};
        QTest::newRow("empty and relative entries are not looked in")
            << QStringList{"a/", "epsxe_x64 +x", "rel/epsxe_x64 +x"}
            << QStringList{"", "./rel", ".", "a"} << QString() << QStringList{"program", "a"};
        QTest::newRow("none anywhere: every place named once")
            << QStringList{"a/", "b/"} << QStringList{"a", "program", "b", "a"} << QString()
            << QStringList{"program", "a", "b"};
    }

    void emulatorOnThePath()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, path);
        QFETCH(QString, started);
        QFETCH(QStringList, lookedIn);
        QTemporaryDir root;
        const QDir base(root.path());
        QVERIFY(base.mkpath(QStringLiteral("program/sstates")));
        const QString programDir = base.filePath(QStringLiteral("program"));
        const QString stateDir = sstates::stateDirectory(programDir);
        for (const QString& name : slotFiles(kId, "10000")) {
            QFile f(sstates::statePath(stateDir, name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("state") == 5);
        }
        const Sums before = fixture::checksums(stateDir);
        std::vector<std::unique_ptr<StandIn>> standIns;
        StandIn* expected = nullptr;
        for (const QString& entry : layout) {
            const QString name = entry.section(QLatin1Char(' '), 0, 0);
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(base.mkpath(name));
                continue;
            }
            const QFileInfo at(base.filePath(name));
            QVERIFY(base.mkpath(at.path()));
            standIns.push_back(std::make_unique<StandIn>());
            QVERIFY(standIns.back()->install(at.path(), at.fileName(), entry.endsWith("+x")));
            if (name == started)
                expected = standIns.back().get();
        }
        QStringList entries;
        for (const QString& entry : path)
            entries.append(entry.isEmpty() || entry.startsWith(QLatin1Char('.'))
                               ? entry
                               : base.filePath(entry));
        // Relative entries would be read against this.
        QVERIFY(QDir::setCurrent(root.path()));
        const auto back = qScopeGuard([this] { QDir::setCurrent(m_elsewhere.path()); });
        const SearchPath searchPath(entries);

        for (const bool all : {false, true}) {
            StandIn none;
            LaunchPlatform platform(expected ? *expected : none);
            if (all)
                commands::LaunchAllSlots(platform, {stateDir, {programDir}}, kId);
            else
                commands::LaunchSlot(platform, {stateDir, {programDir}}, kId, 1);
            if (!expected) {
                QStringList dirs;
                for (const QString& dir : lookedIn)
                    dirs.append(base.filePath(dir));
                QCOMPARE(platform.messages, QStringList{text::emulatorNotFound(dirs)});
                for (const auto& s : standIns)
                    QVERIFY(!s->hasStarted());
                QCOMPARE(fixture::checksums(stateDir), before);
                continue;
            }
            QTRY_VERIFY(QFile::exists(expected->log()));
            const QStringList record = expected->record();
            QCOMPARE(record.value(0), QFileInfo(base.filePath(started)).canonicalPath());
            QCOMPARE(record.value(1), base.filePath(started));
            QVERIFY(QFile::remove(expected->log()));
            for (const auto& s : standIns)
                QVERIFY(s.get() == expected || !s->hasStarted());
        }
    }

    // The window's own controls run the commands on the game selected in it,
    // and name its files with the titles the window read.
    void windowRunsTheCommandsOnTheSelectedGame_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("files"); // the selected game's
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("events");
        const QString other = QStringLiteral("SLES_025.29");
        const QString vacant = QStringLiteral(
            "State 2 files were missing, therefore those slots will be vacant.\r\n\r\n");
        QTest::newRow("optslot3") << "optslot3" << slotFiles(other, "10111") << copied(3, 1, other)
                                  << QStringList{text::kPressF3, kStarted};
        QTest::newRow("cmdrunepsxe2")
            << "cmdrunepsxe2" << slotFiles(other, "10111") << copiedSlots("10111", other)
            << QStringList{vacant + text::kSelectAndLoad, kStarted};
        const QString pic1 = sstates::thumbnailFileName(other, 1);
        QTest::newRow("cmdrunepsxe2, a picture that cannot be read")
            << "cmdrunepsxe2" << slotFiles(other, "10111", "00111") + QStringList{pic1 + '/'}
            << copiedSlots("00111", other) + copied(1, 1, other, true, false)
            << QStringList{vacant +
                               failedCopy(pic1 + " (Resident Evil 3 - Nemesis (Europe))",
                                          "SLUS_999.99.000.pic", pic1) +
                               "*\r\n\r\n" + text::kSelectAndLoad,
                           kStarted};
    }

    void windowRunsTheCommandsOnTheSelectedGame()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, files);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, events);
        fixture::ProgramDir dir;
        QVERIFY(writeFiles(dir, slotFiles(kId, "11111") + files));
        // The table beside the program gives the selected game its title.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Vorlin licences")));
        QFile table(QDir(dir.path()).filePath(QStringLiteral("Vorlin licences/psx-titles.tsv")));
        const QByteArray line = "SLES_025.29\tResident Evil 3 - Nemesis (Europe)\n";
        QVERIFY(table.open(QIODevice::WriteOnly) && table.write(line) == line.size());
        table.close();
        StandIn standIn;
        QVERIFY(standIn.install(dir.path(), QStringLiteral("epsxe_x64"), true));
        const QString stateDir = sstates::stateDirectory(dir.path());
        const Sums before = fixture::checksums(stateDir);

        LaunchPlatform platform(standIn);
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QListView* list = window::gameList(form);
        QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("SLES_025.29"));
        // The titles are read beside the window; the launch waits for none.
        QTRY_VERIFY(!list->model()->index(1, 0).data(Qt::ToolTipRole).toString().isEmpty());
        list->selectionModel()->select(list->model()->index(1, 0),
                                       QItemSelectionModel::ClearAndSelect);
        QVERIFY2(window::trigger(form, control), qPrintable(control + " not found"));
        platform.noteStart();
        QTRY_VERIFY(QFile::exists(standIn.log()));
        QVERIFY2(allMatch(platform.events, events, dir.path()),
                 qPrintable(QStringLiteral("\nactual:") + shown(platform.events)));
        QCOMPARE(fixture::checksums(stateDir), expectedAfter(before, copies));
    }
};

QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
