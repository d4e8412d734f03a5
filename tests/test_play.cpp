// vorlin --play as a front-end starts it: the real program run as a
// process, on a home of the test's own with a stand-in emulator that saves
// a slot in place while it runs; and the command line, the pace of the
// looks and the notice for the window, which need no process.

#include "commands/commandline.h"
#include "commands/play.h"
#include "commands/playnotice.h"
#include "history/history.h"
#include "support/standin.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/versions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>

using commands::Action;

Q_DECLARE_METATYPE(commands::Action)

namespace {

const QString kSlot1 = QStringLiteral("SCUS_941.63.000");
const QString kSlot2 = QStringLiteral("SCUS_941.63.001");
// Three saves of one slot in place, two seconds apart, as a player saving
// now and then; the last one just before the emulator ends.
const QSet<QByteArray> kSaves = {"save 1", "save 2", "save 3"};
constexpr int kEmulatorCode = 7;

// A home of the test's own, laid out as the emulator's Linux build keeps
// it: .epsxe with the emulator and sstates. The program itself lies in the
// build, where there is neither.
class Home {
  public:
    Home()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral(".epsxe/sstates"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString emulatorDir() const { return m_dir.filePath(QStringLiteral(".epsxe")); }
    [[nodiscard]] QString stateDir() const
    {
        return m_dir.filePath(QStringLiteral(".epsxe/sstates"));
    }
    [[nodiscard]] QString noticeDir() const
    {
        return m_dir.filePath(QStringLiteral("data/vorlin"));
    }
    [[nodiscard]] QString log(const QString& name) const { return m_dir.filePath(name); }

    // The stand-in: notes its working directory and arguments, NUL after
    // each, and its process ID, saves its slot three times in place and
    // ends with 7; or, where STANDIN_STAY is set, waits that many seconds
    // and saves nothing. The slot and the log are the environment's, so
    // that two can run at once.
    bool installEmulator(bool executable = true) const
    {
        QFile f(QDir(emulatorDir()).filePath(QStringLiteral("epsxe")));
        const QByteArray script =
            "#!/bin/sh\n"
            "{ printf '%s\\0' \"$(/bin/pwd -P)\" \"$@\"; } > \"$STANDIN_LOG.tmp\"\n"
            "echo $$ > \"$STANDIN_LOG.pid\"\n"
            "/bin/mv \"$STANDIN_LOG.tmp\" \"$STANDIN_LOG\"\n"
            "[ -z \"$STANDIN_STAY\" ] || exec /bin/sleep \"$STANDIN_STAY\"\n"
            "for n in 1 2 3; do\n"
            "  printf 'save %s' \"$n\" > \"sstates/$STANDIN_SLOT\"\n"
            "  [ \"$n\" = 3 ] || /bin/sleep 2\n"
            "done\n"
            "exit 7\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
            return false;
        f.close();
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
        return f.setPermissions(executable ? rw | QFile::ExeOwner : rw);
    }

    // The program's environment: this home, a PATH with no emulator on it,
    // and no platform Qt could make a window on, so that any window at all
    // would end the program before the emulator does.
    [[nodiscard]] QProcessEnvironment
    environment(const QString& slot = kSlot1, const QString& log = QStringLiteral("args"),
                const QString& platform = QStringLiteral("no-window-wanted")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("bin")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("STANDIN_SLOT"), slot);
        env.insert(QStringLiteral("STANDIN_LOG"), this->log(log));
        return env;
    }

    // What the stand-in noted: its working directory, then its arguments.
    [[nodiscard]] QStringList noted(const QString& log = QStringLiteral("args")) const
    {
        QFile f(this->log(log));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList fields = QString::fromUtf8(f.readAll()).split(QLatin1Char('\0'));
        fields.removeLast(); // after the last NUL
        return fields;
    }

    // The bytes of every version kept of a slot.
    [[nodiscard]] QSet<QByteArray> kept(const QString& stateName) const
    {
        const history::Folder folder(stateDir());
        QSet<QByteArray> bytes;
        for (const history::Version& v : folder.versions(stateName)) {
            QFile f(folder.objectPath(v.state));
            if (f.open(QIODevice::ReadOnly))
                bytes.insert(f.readAll());
        }
        return bytes;
    }

  private:
    QTemporaryDir m_dir;
};

// Writes bytes over a file in place, as the emulator saves a slot.
bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The program, copied to a folder of its own: the build's folder beside it
// holds folders of the build's own, one named sstates.
QString g_program;

// The program started with --play and these arguments.
void startPlay(QProcess& process, const Home& home, const QStringList& arguments,
               const QProcessEnvironment& env)
{
    process.setProcessEnvironment(env);
    process.setProgram(g_program);
    process.setArguments(QStringList{QStringLiteral("--play")} + arguments);
    process.setWorkingDirectory(home.path());
    process.start();
}

// Long enough for three saves two seconds apart, on a busy machine.
constexpr int kPlayMs = 30000;

} // namespace

class TestPlay : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_programDir.isValid());
        g_program = m_programDir.filePath(QStringLiteral("vorlin"));
        QVERIFY(QFile::copy(QStringLiteral(VORLIN_PROGRAM), g_program));
        QVERIFY(QFile::setPermissions(g_program, QFile::ReadOwner | QFile::ExeOwner));
    }

    void readsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("toolkitHasRead");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("passed");
        QTest::addColumn<QString>("unknown");
        const QStringList none;
        const auto args = [](const char* text) {
            return QString::fromUtf8(text).split(QLatin1Char('|'));
        };
        QTest::newRow("no argument opens the window")
            << none << true << Action::Window << none << "";
        QTest::newRow("the toolkit's own are left for it")
            << args("-style|fusion") << false << Action::Window << none << "";
        QTest::newRow("what the toolkit left is unknown")
            << args("fusion") << true << Action::Unknown << none << "fusion";
        QTest::newRow("an unknown option")
            << args("--bogus") << true << Action::Unknown << none << "--bogus";
        QTest::newRow("--play alone passes nothing")
            << args("--play") << false << Action::Play << none << "";
        QTest::newRow("--play passes all that follows, our own options too")
            << args("--play|-nogui|--help||--version|-loadbin|/games/A \"b\" 'c'.cue") << false
            << Action::Play << args("-nogui|--help||--version|-loadbin|/games/A \"b\" 'c'.cue")
            << "";
        QTest::newRow("--play not first is unknown")
            << args("-style|fusion|--play|-nogui") << false << Action::Unknown << none << "--play";
        QTest::newRow("--help") << args("--help") << false << Action::Help << none << "";
        QTest::newRow("-h after a toolkit option")
            << args("-style|fusion|-h") << false << Action::Help << none << "";
        QTest::newRow("--version") << args("--version") << false << Action::Version << none << "";
    }

    void readsTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, toolkitHasRead);
        QFETCH(Action, action);
        QFETCH(QStringList, passed);
        QFETCH(QString, unknown);
        const commands::CommandLine line = commands::readCommandLine(arguments, toolkitHasRead);
        QCOMPARE(line.action, action);
        QCOMPARE(line.emulatorArguments, passed);
        QCOMPARE(line.unknown, unknown);
    }

    void helpListsPlayInOneLine()
    {
        const QStringList lines =
            commands::helpText(QStringLiteral("1.6")).split(QLatin1Char('\n'));
        int playLines = 0;
        for (const QString& l : lines)
            playLines += l.trimmed().startsWith(QStringLiteral("--play")) ? 1 : 0;
        QCOMPARE(playLines, 1);
    }

    // Each step is a look: "quiet MS" found nothing new, "kept MS" wrote
    // versions, "changing" caught a state being written, "failed" could
    // not write; then the wait after it.
    void pacesTheLooks_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("waits");
        const auto steps = [](const char* text) {
            return QString::fromUtf8(text).split(QLatin1Char(','));
        };
        QTest::newRow("cheap looks come every half second")
            << steps("quiet 0,quiet 4") << QList<int>{500, 500};
        QTest::newRow("a costly look spaces them to a hundred times its cost")
            << steps("quiet 20,quiet 30") << QList<int>{2000, 2000};
        QTest::newRow("a look that kept versions says nothing of the cost")
            << steps("quiet 1,kept 900") << QList<int>{500, 500};
        QTest::newRow("the cheapest of the last four counts")
            << steps("quiet 10,quiet 50,quiet 50,quiet 50,quiet 50")
            << QList<int>{1000, 1000, 1000, 1000, 5000};
        QTest::newRow("never more than a minute") << steps("quiet 5000") << QList<int>{60000};
        QTest::newRow("a state being written is looked at again soon")
            << steps("quiet 20,changing") << QList<int>{2000, 350};
        QTest::newRow("failures back off, and a success ends that")
            << steps("failed,failed,failed,quiet 1,failed")
            << QList<int>{1000, 2000, 4000, 500, 1000};
        QTest::newRow("back-off stops at a minute")
            << steps("failed,failed,failed,failed,failed,failed,failed,failed")
            << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    }

    void pacesTheLooks()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, waits);
        commands::LookPace pace;
        QList<int> got;
        for (const QString& step : steps) {
            history::TakeIn result;
            const QString kind = step.section(QLatin1Char(' '), 0, 0);
            const qint64 ms = step.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (kind == QStringLiteral("kept"))
                result.kept = 1;
            else if (kind == QStringLiteral("changing"))
                result.changing = QStringList{kSlot1};
            else if (kind == QStringLiteral("failed"))
                result.failure = {platform::failure::kDiskFull, QStringLiteral("No space")};
            got.append(pace.after(result, ms));
        }
        QCOMPARE(got, waits);
    }

    // A notice is said once, for its own state directory however it is
    // spelled, and a later one replaces it.
    void noticeIsTakenOnceForItsDirectory()
    {
        QTemporaryDir dir;
        const QString notices = dir.filePath(QStringLiteral("notices"));
        const QString a = dir.filePath(QStringLiteral("a/sstates"));
        const QString b = dir.filePath(QStringLiteral("b/sstates"));
        const QDateTime when =
            QDateTime::fromString(QStringLiteral("2027-01-04T13:05:00Z"), Qt::ISODate);
        QVERIFY(!commands::takePlayNotice(notices, a));
        QVERIFY(!commands::leavePlayNotice(notices, a, {when, QStringLiteral("first")}).failed());
        QVERIFY(!commands::leavePlayNotice(notices, a, {when, QStringLiteral("second\tline\n")})
                     .failed());
        QVERIFY(!commands::leavePlayNotice(notices, b, {when, QStringLiteral("b's")}).failed());
        const auto taken = commands::takePlayNotice(notices, a + QStringLiteral("/../sstates/"));
        QVERIFY(taken);
        QCOMPARE(taken->reason, QStringLiteral("second\tline\n"));
        QCOMPARE(taken->when, when);
        QVERIFY(!commands::takePlayNotice(notices, a));
        QCOMPARE(commands::takePlayNotice(notices, b)->reason, QStringLiteral("b's"));
        QVERIFY(!commands::takePlayNotice(notices, b));
    }

    // The window says the notice on its status line at its next start, once.
    void windowSaysTheNoticeOnce()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sstates")));
        const QString stateDir = dir.filePath(QStringLiteral("sstates"));
        const commands::PlayNotice notice{
            QDateTime::currentDateTime(),
            QStringLiteral("sstates-versions: Read-only file system")};
        QVERIFY(!commands::leavePlayNotice(commands::playNoticeDir(), stateDir, notice).failed());
        for (const bool first : {true, false}) {
            TestPrompt platform;
            ui::Form1 form(dir.path(), platform, QUrl());
            QVERIFY(form.start());
            if (first) {
                QCOMPARE(window::statusText(form), commands::playNoticeStatus(notice));
                QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("txtStatus"))->toolTip(),
                         notice.reason);
            } else {
                QCOMPARE(window::statusText(form), QStringLiteral("Ready"));
            }
        }
    }

    // What a front-end gives is what the emulator gets, each argument whole,
    // in the emulator's folder; no window opens; every save is kept, the
    // last one made just before the emulator ended; and the front-end gets
    // the emulator's code.
    void playPassesTheArgumentsAndKeepsEverySave()
    {
        Home home;
        QVERIFY(home.installEmulator());
        QFile old(QDir(home.stateDir()).filePath(kSlot1));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("before") == 6);
        old.close();
        const QStringList arguments = {
            QStringLiteral("-nogui"),
            QStringLiteral("-loadbin"),
            QStringLiteral("/games/Final Fantasy VII (USA) (Disc 1).cue"),
            QStringLiteral("it's \"quoted\""),
            QString(),
            QStringLiteral("$HOME;|&*"),
            QStringLiteral("--help"),
            QStringLiteral("Ünïcødé 日本")};
        QProcess play;
        startPlay(play, home, arguments, home.environment());
        QVERIFY(play.waitForFinished(kPlayMs));
        QCOMPARE(play.exitStatus(), QProcess::NormalExit);
        QCOMPARE(play.exitCode(), kEmulatorCode);
        QCOMPARE(home.noted(), QStringList{QDir(home.emulatorDir()).canonicalPath()} + arguments);
        const QSet<QByteArray> kept = home.kept(kSlot1);
        QVERIFY(kept.contains(kSaves));
        QVERIFY(play.readAllStandardError().isEmpty());
    }

    void playsAtOnceKeepIntoOneFolder_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("two --play") << false;
        QTest::newRow("a --play while a window keeps versions") << true;
    }

    // A file name from an older encoding, as an old collection may have
    // them, reaches the emulator byte for byte: its bytes are no UTF-8.
    void playPassesBytesThatAreNoUtf8()
    {
        Home home;
        QVERIFY(home.installEmulator());
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("STANDIN_STAY"), QStringLiteral("0"));
        QProcess play;
        play.setProcessEnvironment(env);
        // Only a shell here can hand the program bytes that Qt's own
        // arguments would take for text.
        play.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" --play -loadbin \"$(printf '/games/Pok\\351mon "
                                   "\\377.cue')\" \"$(printf 'caf\\303\\251')\""),
                    g_program});
        QVERIFY(play.waitForFinished(kPlayMs));
        QCOMPARE(play.exitCode(), 0);
        QFile log(home.log(QStringLiteral("args")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> noted = log.readAll().split('\0');
        QCOMPARE(noted.mid(1),
                 (QList<QByteArray>{"-loadbin", "/games/Pok\xe9mon \xff.cue", "caf\xc3\xa9", ""}));
    }

    // Two at once, as a front-end and a shortcut might, or one while a
    // window keeps the same directory's versions, keep into the same
    // folder: each its own slot's saves, and nothing the folder cannot read.
    void playsAtOnceKeepIntoOneFolder()
    {
        QFETCH(bool, window);
        Home home;
        QVERIFY(home.installEmulator());
        QProcess first;
        QProcess second;
        startPlay(first, home, {}, home.environment(kSlot1, QStringLiteral("first")));
        if (window) {
            // The window's keeper is asked to take in now and then, as its
            // watch asks it, while another emulator saves the second slot.
            history::SharedFolder folder(home.stateDir());
            ui::Versions keeper(folder);
            int saved = 0;
            QTimer look;
            connect(&look, &QTimer::timeout, &keeper, [&] {
                keeper.takeIn();
                if (saved < 3) {
                    ++saved;
                    QVERIFY(writeInPlace(QDir(home.stateDir()).filePath(kSlot2),
                                         "save " + QByteArray::number(saved)));
                }
            });
            look.start(700);
            QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, kPlayMs);
            look.stop();
            QTest::qWait(history::kSettleMs + 50);
            keeper.takeIn();
            QTRY_VERIFY_WITH_TIMEOUT(keeper.idle(), 10000);
        } else {
            startPlay(second, home, {}, home.environment(kSlot2, QStringLiteral("second")));
            QVERIFY(second.waitForFinished(kPlayMs));
            QCOMPARE(second.exitCode(), kEmulatorCode);
            QVERIFY(second.readAllStandardError().isEmpty());
        }
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(kPlayMs));
        QCOMPARE(first.exitCode(), kEmulatorCode);
        QVERIFY(first.readAllStandardError().isEmpty());
        QCOMPARE(home.kept(kSlot1), kSaves);
        QCOMPARE(home.kept(kSlot2), kSaves);
    }

    // A front-end that ends what it started ends the emulator too, and is
    // told so as a shell tells it.
    void endingPlayEndsTheEmulator()
    {
        Home home;
        QVERIFY(home.installEmulator());
        QProcess play;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("STANDIN_STAY"), QStringLiteral("60"));
        startPlay(play, home, {}, env);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.log(QStringLiteral("args"))), 10000);
        QFile pidFile(home.log(QStringLiteral("args.pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t emulator = pid_t(pidFile.readAll().trimmed().toInt());
        QVERIFY(emulator > 0);
        // Where it was left running, the test ends the emulator it started.
        const auto leftRunning = qScopeGuard([emulator] {
            if (::kill(emulator, 0) == 0)
                ::kill(emulator, SIGKILL);
        });
        play.terminate();
        QVERIFY(play.waitForFinished(10000));
        QCOMPARE(play.exitCode(), 128 + SIGTERM);
        QCOMPARE(::kill(emulator, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    void noEmulatorStopsWithItsCode_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("none anywhere")
            << false << commands::kExitNoEmulator << "No epsxe_x64, ePSXe or epsxe was found in:";
        QTest::newRow("one that cannot run")
            << true << commands::kExitNotStarted << "Permission denied";
    }

    // Said in a box, and the code says so; nothing is started or kept.
    void noEmulatorStopsWithItsCode()
    {
        QFETCH(bool, installed);
        QFETCH(int, code);
        QFETCH(QString, said);
        Home home;
        QTemporaryDir programDir;
        if (installed)
            QVERIFY(home.installEmulator(false));
        const SearchPath searchPath({home.log(QStringLiteral("bin"))});
        QStringList boxes;
        QStringList warnings;
        const commands::PlayVoice voice{[&](const QString& text) { boxes.append(text); },
                                        [&](const QString& text) { warnings.append(text); }};
        const commands::PlaySetup setup{
            {programDir.path(), home.emulatorDir()}, {}, home.noticeDir()};
        QCOMPARE(commands::Play(setup, voice), code);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("ePSXe could not be started.\r\n\r\n")) &&
                     boxes.first().contains(said),
                 qPrintable(boxes.first()));
        if (!installed) {
            for (const QString& dir :
                 {programDir.path(), home.emulatorDir(), home.log(QStringLiteral("bin"))})
                QVERIFY2(boxes.first().contains(QStringLiteral("\r\n") + dir), qPrintable(dir));
        }
        QVERIFY(warnings.isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(home.emulatorDir()).filePath(history::kFolderName)));
    }

    // Without an emulator the program shows its box, which a front-end's
    // player sees, and writes the same on standard error.
    void noEmulatorIsSaidOnStandardErrorAndInABox()
    {
        Home home;
        QProcess play;
        startPlay(play, home, {QStringLiteral("-nogui")},
                  home.environment(kSlot1, QStringLiteral("args"), QStringLiteral("offscreen")));
        QVERIFY(play.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += play.readAllStandardError()).contains("was found in:\n") &&
                said.contains(QFile::encodeName(home.log("bin")) + '\n'),
            10000);
        QVERIFY(said.contains("ePSXe could not be started."));
        QVERIFY(said.contains(QFile::encodeName(home.emulatorDir()) + '\n'));
        // The box waits for the player.
        QTest::qWait(300);
        QCOMPARE(play.state(), QProcess::Running);
        play.kill();
        QVERIFY(play.waitForFinished());
        QVERIFY(home.noted().isEmpty());
    }

    void versionsThatCannotBeKeptNeverStopTheGame_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << false << "Read-only file system";
        // Left for later as the disk is nearly full: the emulator's next
        // save needs the room more.
        QTest::newRow("full") << true << "the disk is nearly full";
    }

    // A folder of versions that cannot be written never stops the game: the
    // emulator starts and ends as ever, why is said on standard error, once,
    // and the window is left the notice.
    void versionsThatCannotBeKeptNeverStopTheGame()
    {
        QFETCH(bool, full);
        QFETCH(QString, reason);
        Home home;
        QVERIFY(home.installEmulator());
        const QString versions = QDir(home.emulatorDir()).filePath(history::kFolderName);
        QVERIFY(QDir().mkpath(versions));
        Tmpfs tmpfs(versions, "size=64k");
        if (!tmpfs.mounted())
            QSKIP(qPrintable(tmpfs.error()));
        QVERIFY(full ? tmpfs.fill() : tmpfs.makeReadOnly());
        QProcess play;
        startPlay(play, home, {QStringLiteral("-nogui")}, home.environment());
        QVERIFY(play.waitForFinished(kPlayMs));
        QCOMPARE(play.exitCode(), kEmulatorCode);
        QCOMPARE(home.noted(),
                 (QStringList{QDir(home.emulatorDir()).canonicalPath(), QStringLiteral("-nogui")}));
        const QString said = QString::fromLocal8Bit(play.readAllStandardError());
        QVERIFY2(said.startsWith(QStringLiteral("Earlier versions are not being kept: ")) &&
                     said.contains(reason) && said.count(QLatin1Char('\n')) == 1,
                 qPrintable(said));
        const auto notice = commands::takePlayNotice(home.noticeDir(), home.stateDir());
        QVERIFY(notice);
        QVERIFY2(notice->reason.contains(reason), qPrintable(notice->reason));
    }

    void commandLineOfTheProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << "Usage: vorlin [--play [ARGUMENTS...]]"
                                << "";
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << 0 << "Vorlin " VORLIN_VERSION "\n"
            << "";
        QTest::newRow("an unknown option, no window")
            << QStringList{QStringLiteral("--bogus")} << commands::kExitUsage << ""
            << "vorlin: unknown option or argument: --bogus\n";
        QTest::newRow("what Qt leaves, no window")
            << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"),
                           QStringLiteral("stray")}
            << commands::kExitUsage << ""
            << "vorlin: unknown option or argument: stray\n";
    }

    void commandLineOfTheProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Home home;
        QProcess process;
        process.setProcessEnvironment(
            home.environment(kSlot1, QStringLiteral("args"), QStringLiteral("offscreen")));
        process.start(g_program, arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), code);
        const QString gotOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString gotErr = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.startsWith(out), qPrintable(gotOut));
        QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.contains(err), qPrintable(gotErr));
    }

  private:
    QTemporaryDir m_programDir;
};

QTEST_MAIN(TestPlay)
#include "test_play.moc"
