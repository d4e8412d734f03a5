// Bad input and faults: the real window on prepared state directories. Each
// case checks that nothing crashes, that the user is told where the program
// can't do what was asked, and that no file that was there before is lost or
// changed: every entry below the program directory is compared before and
// after the command.

#include "platform/files.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/standin.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "support/trash.h"
#include "support/window.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Lays out one entry of a state directory at a path; false when it can't.
using Make = std::function<bool(const QString& path)>;
Q_DECLARE_METATYPE(Make)

// A file whose picture a slot must show once its game is selected.
struct Shown {
    QString game;
    int slot = 0;
    QString file;
};
Q_DECLARE_METATYPE(QList<Shown>)

// What happens to the state directory after the game was selected.
enum class Fault { ReadOnlyDirectory, ReadOnlyFiles, Full, Removed, Replaced };
Q_DECLARE_METATYPE(Fault)

namespace {

const QString kGame = QStringLiteral("SLUS_000.01");

Make writes(const QByteArray& bytes)
{
    return [bytes](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
}

// Every entry below dir: files by checksum, directories by name.
QMap<QString, QByteArray> contents(const QString& dir)
{
    QMap<QString, QByteArray> entries = fixture::checksums(dir);
    const QDir base(dir);
    QDirIterator it(dir, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = base.relativeFilePath(it.next());
        if (name != history::kFolderName &&
            !name.startsWith(history::kFolderName + QLatin1Char('/')))
            entries.insert(name + QLatin1Char('/'), "directory");
    }
    return entries;
}

// Opens the writing end of every FIFO in dir, which lets a reader blocked in
// opening one go on (and read nothing).
void releaseFifos(const QByteArray& dir)
{
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray path = dir + '/' + e->d_name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::closedir(d);
}

// One case: a program directory the test lays out, the real window on it,
// and what the directory held before the command under test.
class Scene {
  public:
    explicit Scene(bool withStateDir = true)
        : dir(withStateDir)
    {
    }

    fixture::ProgramDir dir;
    TestPrompt platform;

    // The window on the program directory, made on first use.
    ui::Form1& form()
    {
        if (!m_form)
            m_form = std::make_unique<ui::Form1>(dir.path(), platform, QUrl());
        return *m_form;
    }
    [[nodiscard]] QString stateDir() const { return sstates::stateDirectory(dir.path()); }

    // Records every entry below the program directory, for changes().
    void snapshot() { m_before = contents(dir.path()); }

    // What differs from the snapshot: "+name" added, "-name" gone, "~name"
    // changed; directories end in "/".
    [[nodiscard]] QStringList changes() const
    {
        const QMap<QString, QByteArray> now = contents(dir.path());
        QStringList diff;
        for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
            if (!now.contains(it.key()))
                diff.append(QLatin1Char('-') + it.key());
            else if (now.value(it.key()) != it.value())
                diff.append(QLatin1Char('~') + it.key());
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!m_before.contains(it.key()))
                diff.append(QLatin1Char('+') + it.key());
        }
        return diff;
    }

    // Runs a command of the window. One that is still running after a few
    // seconds is taken to wait on a FIFO of the state directory: it is set
    // free, and the run counts as failed.
    [[nodiscard]] bool run(const std::function<void()>& command)
    {
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
        bool stuck = false;
        const QByteArray fifoDir = QFile::encodeName(stateDir());
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            while (!finishedChanged.wait_for(lock, std::chrono::seconds(5),
                                             [&] { return finished; })) {
                stuck = true;
                releaseFifos(fifoDir);
            }
        });
        command();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        finishedChanged.notify_one();
        watchdog.join();
        return !stuck;
    }

    [[nodiscard]] QListView* list() { return window::gameList(form()); }

    [[nodiscard]] QStringList listed() { return window::listed(form()); }

    // Selects a row of the game list as the user does, which refreshes the
    // slot view. False when there is no such row or the refresh got stuck.
    [[nodiscard]] bool selectRow(int row)
    {
        const QModelIndex index = list()->model()->index(row, 0);
        return index.isValid() && run([&] { list()->setCurrentIndex(index); });
    }
    [[nodiscard]] bool select(const QString& id) { return selectRow(listed().indexOf(id)); }

    [[nodiscard]] QString status() { return window::statusText(form()); }

  private:
    QMap<QString, QByteArray> m_before;
    std::unique_ptr<ui::Form1> m_form;
};

// The longest file name the file system of the temporary directories takes.
int longestName()
{
    const long max = ::pathconf(QFile::encodeName(QDir::tempPath()).constData(), _PC_NAME_MAX);
    return max > 0 ? int(max) : 255;
}

// Files that root can't change, replace or remove either: permission bits
// don't stop root, the immutable flag does. Cleared again when it ends.
class Immutable {
  public:
    Immutable() = default;
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    ~Immutable()
    {
        for (const QByteArray& path : std::as_const(m_set))
            setFlag(path, false);
    }

    // Every file of dir; false, with a reason fit for QSKIP in error(), when
    // the flag can't be set.
    bool freeze(const QString& dir)
    {
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            const QByteArray path = QFile::encodeName(QDir(dir).filePath(name));
            if (const int error = setFlag(path, true); error != 0) {
                m_error = QStringLiteral("can't make files immutable here (needs root and a file "
                                         "system with the flag, which tmpfs lacks): ") +
                          QString::fromLocal8Bit(std::strerror(error));
                return false;
            }
            m_set.append(path);
        }
        return true;
    }
    [[nodiscard]] QString error() const { return m_error; }

  private:
    // 0, or the errno of the failure.
    static int setFlag(const QByteArray& path, bool on)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        int flags = 0;
        int error = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            error = errno;
        } else {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                error = errno;
        }
        ::close(fd);
        return error;
    }

    QList<QByteArray> m_set;
    QString m_error;
};

const QString kEmulator = QStringLiteral("epsxe_x64");
const QString kShot = QStringLiteral("shot.bmp");

// A file of the state directory as changes() names it, after a mark.
QString changed(QChar mark, const QString& name)
{
    return mark + sstates::kStateDirName + QLatin1Char('/') + name;
}

// Nearly everything a command could replace is already there, so a failed
// command that harmed it shows: the game's five slots, what an earlier
// launch left, an earlier export of all slots but the last, and a picture
// saved earlier.
bool layOutSlots(const fixture::ProgramDir& dir)
{
    bool ok = true;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        const QByteArray n = QByteArray::number(k);
        ok = ok && dir.write(sstates::stateFileName(kGame, k), "state " + n) &&
             dir.write(sstates::thumbnailFileName(kGame, k), thumbnail::patternThumbnail(k)) &&
             dir.write(sstates::stateFileName(sstates::kLaunchId, k), "earlier launch " + n) &&
             dir.write(sstates::thumbnailFileName(sstates::kLaunchId, k), "earlier picture " + n) &&
             (k == sstates::kSlotCount ||
              dir.write(sstates::exportFileName(kGame, k), "earlier export " + n));
    }
    return ok && dir.write(kShot, "picture saved earlier");
}

// The launch-ID files the launch on control replaces, each with its source:
// every slot to the same slot for "Run ALL", the chosen one to the first.
QStringList launchTargets(const QString& control, QStringList& sources)
{
    const bool all = control == QLatin1String("cmdrunepsxe2");
    QStringList targets;
    for (int k = 1; k <= (all ? sstates::kSlotCount : 1); ++k) {
        const int from = all ? k : control.right(1).toInt();
        targets << sstates::stateFileName(sstates::kLaunchId, k)
                << sstates::thumbnailFileName(sstates::kLaunchId, k);
        sources << sstates::stateFileName(kGame, from) << sstates::thumbnailFileName(kGame, from);
    }
    return targets;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    // Before any test: what the commands trash stays in a temporary home.
    TrashHome m_trash;

    // The tests' PATH: one empty directory of their own.
    QTemporaryDir m_searchDir;
    std::unique_ptr<SearchPath> m_searchPath;

  private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_searchPath = std::make_unique<SearchPath>(QStringList{m_searchDir.path()});
    }

    void cleanupTestCase() { m_searchPath.reset(); }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().count(), 0); }

    // A thumbnail file that can't give a picture shows as a free slot, like a
    // missing one, and the slots after it are still drawn.
    void thumbnailFiles_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("drawn");
        const QByteArray picture = thumbnail::patternThumbnail(1);
        QTest::newRow("empty") << writes(QByteArray()) << false;
        QTest::newRow("1 byte") << writes(picture.left(1)) << false;
        QTest::newRow("36,863 bytes") << writes(picture.left(thumbnail::kBytes - 1)) << false;
        QTest::newRow("36,864 bytes") << writes(picture) << true;
        QTest::newRow("10 MB") << writes(picture +
                                         QByteArray(10 * 1024 * 1024 - thumbnail::kBytes, '\xff'))
                               << true;
        QTest::newRow("directory")
            << Make([](const QString& p) { return QDir().mkdir(p); }) << false;
        QTest::newRow("dangling symbolic link")
            << Make([](const QString& p) { return QFile::link(p + QStringLiteral(".gone"), p); })
            << false;
        QTest::newRow("symbolic link to itself")
            << Make([](const QString& p) { return QFile::link(p, p); }) << false;
        QTest::newRow("FIFO") << Make([](const QString& p) {
            return ::mkfifo(QFile::encodeName(p).constData(), 0644) == 0;
        }) << false;
        // Readable for root too: reading this process's memory at address 0
        // fails with an I/O error.
        QTest::newRow("read fails") << Make([](const QString& p) {
            return QFile::link(QStringLiteral("/proc/self/mem"), p);
        }) << false;
    }

    void thumbnailFiles()
    {
        QFETCH(Make, make);
        QFETCH(bool, drawn);
        Scene scene;
        const QByteArray good = thumbnail::patternThumbnail(2);
        QVERIFY(scene.dir.write(sstates::thumbnailFileName(kGame, 1), good));
        QVERIFY(make(scene.dir.state(sstates::thumbnailFileName(kGame, 2))));
        QVERIFY(scene.dir.write(sstates::thumbnailFileName(kGame, 3), good));
        scene.snapshot();

        QVERIFY(scene.form().Load());
        QCOMPARE(scene.listed(), QStringList{kGame});
        QVERIFY2(scene.select(kGame), "the slot view waited on a thumbnail file");
        ui::Form1& form = scene.form();
        QCOMPARE(form.slotImage(1), *thumbnail::decodeThumbnail(good));
        QCOMPARE(form.slotImage(2),
                 drawn ? *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(1))
                       : form.placeholderImage(2));
        QCOMPARE(form.slotImage(3), *thumbnail::decodeThumbnail(good));
        QCOMPARE(form.slotImage(4), form.placeholderImage(4));
        QCOMPARE(form.slotImage(5), form.placeholderImage(5));
        QCOMPARE(scene.status(), QStringLiteral("Ready"));
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
    }

    // Awkward names are listed, and every game shows the thumbnails that are
    // its own, found under the same names again.
    void names_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("games");
        QTest::addColumn<QList<Shown>>("shown");

        const QString blanks = QStringLiteral("MY GAME 001");
        QTest::newRow("blanks") << QStringList{blanks + ".000", blanks + ".000.pic",
                                               blanks + ".002.pic"}
                                << QStringList{blanks}
                                << QList<Shown>{{blanks, 1, blanks + ".000.pic"},
                                                {blanks, 3, blanks + ".002.pic"}};

        const QString latin = QString::fromUtf8("ÜNÏCÖDÉ_ÆØ1");
        const QString cjk = QString::fromUtf8("日本語のゲーム_001");
        QTest::newRow("non-ASCII letters")
            << QStringList{cjk + ".004.pic", latin + ".000.pic", latin + ".000"}
            << QStringList{latin, cjk}
            << QList<Shown>{{latin, 1, latin + ".000.pic"}, {cjk, 5, cjk + ".004.pic"}};

        // Each of these letters takes two UTF-16 units; the two games differ
        // only in the eleventh letter.
        const QString script1 =
            QStringLiteral("ABCDEFGHIJ") + QString::fromUtf8("\xF0\x9D\x92\xB3");
        const QString script2 =
            QStringLiteral("ABCDEFGHIJ") + QString::fromUtf8("\xF0\x9D\x92\xB4");
        QTest::newRow("letter beyond 16 bits at the eleventh place")
            << QStringList{script1 + ".000.pic", script2 + ".001.pic"}
            << QStringList{script1, script2}
            << QList<Shown>{{script1, 1, script1 + ".000.pic"}, {script2, 2, script2 + ".001.pic"}};

        const int longest = longestName();
        const QString longAscii = kGame + QString(longest - kGame.size(), QLatin1Char('x'));
        const QString longCjk =
            QString(longest / 3, QChar(0x65E5)) + QString(longest % 3, QLatin1Char('x'));
        const QString cjkId = QString(11, QChar(0x65E5));
        QTest::newRow("longest name the file system takes")
            << QStringList{longAscii, kGame + ".000.pic", longCjk, cjkId + ".001.pic"}
            << QStringList{kGame, cjkId}
            << QList<Shown>{{kGame, 1, kGame + ".000.pic"}, {cjkId, 2, cjkId + ".001.pic"}};

        // "abc.000.pic" is a game of its own: its first eleven letters are
        // the whole name.
        QTest::newRow("shorter than 11 letters") << QStringList{"abc", "abc.000.pic", "x.pic"}
                                                 << QStringList{"abc", "abc.000.pic", "x.pic"}
                                                 << QList<Shown>{{"abc", 1, "abc.000.pic"}};

        QTest::newRow("games differing only in letter case")
            << QStringList{"SLUS_000.01.000.pic", "slus_000.01.001.pic"}
            << QStringList{"SLUS_000.01", "slus_000.01"}
            << QList<Shown>{{"SLUS_000.01", 1, "SLUS_000.01.000.pic"},
                            {"slus_000.01", 2, "slus_000.01.001.pic"}};
    }

    void names()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, games);
        QFETCH(QList<Shown>, shown);
        Scene scene;
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY2(scene.dir.write(files[i], thumbnail::patternThumbnail(i)),
                     qPrintable(files[i]));
            QVERIFY2(scene.dir.exists(files[i]), qPrintable(files[i]));
        }
        scene.snapshot();

        QVERIFY(scene.form().Load());
        QCOMPARE(scene.listed(), games);
        for (int row = 0; row < games.size(); ++row) {
            QVERIFY(scene.selectRow(row));
            QCOMPARE(scene.form().selectedGameId(), games[row]);
            for (int k = 1; k <= 5; ++k) {
                QImage expected = scene.form().placeholderImage(k);
                for (const Shown& s : shown) {
                    if (s.game == games[row] && s.slot == k)
                        expected = *thumbnail::decodeThumbnail(
                            thumbnail::patternThumbnail(int(files.indexOf(s.file))));
                }
                QVERIFY2(scene.form().slotImage(k) == expected,
                         qPrintable(QStringLiteral("%1, slot %2").arg(games[row]).arg(k)));
            }
            QCOMPARE(scene.status(), QStringLiteral("Ready"));
        }
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
    }

    // A name that is no UTF-8 can't be named again to open, copy or remove
    // it, so it is not listed: no game whose commands all fail. The game
    // beside it is listed and drawn as ever.
    void nameThatIsNoText()
    {
        Scene scene;
        const QByteArray raw = QFile::encodeName(scene.stateDir()) + "/SLUS_\xff"
                                                                     "00.01.000.pic";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        // Qt can't name it to remove it with the temporary directory.
        const auto unlinkRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
        const QByteArray picture = thumbnail::patternThumbnail();
        QCOMPARE(::write(fd, picture.constData(), size_t(picture.size())), ssize_t(picture.size()));
        ::close(fd);
        QVERIFY(scene.dir.write(sstates::thumbnailFileName(kGame, 2), picture));
        scene.snapshot();

        QVERIFY(scene.form().Load());
        QCOMPARE(scene.listed(), QStringList{kGame});
        QVERIFY(scene.selectRow(0));
        QCOMPARE(scene.form().slotImage(2), *thumbnail::decodeThumbnail(picture));
        QCOMPARE(scene.status(), QStringLiteral("Ready"));
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
    }

    void hundredThousandFiles()
    {
        Scene scene;
        // In memory when it can be, which makes laying out and comparing the
        // files several times faster; the program reads it like any other.
        const Tmpfs fs(scene.stateDir(), "size=64m,mode=0755");
        constexpr int kGames = 20000; // five state files each
        const QByteArray dir = QFile::encodeName(scene.stateDir());
        for (int g = 0; g < kGames; ++g) {
            for (int k = 1; k <= 5; ++k) {
                const QByteArray name = dir + "/G" + QByteArray::number(g).rightJustified(10, '0') +
                                        ".00" + QByteArray::number(k - 1);
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        const QString last =
            QLatin1Char('G') + QString::number(kGames - 1).rightJustified(10, QLatin1Char('0'));
        QVERIFY(
            scene.dir.write(sstates::thumbnailFileName(last, 4), thumbnail::patternThumbnail()));
        scene.snapshot();

        QVERIFY(scene.form().Load());
        const QStringList listed = scene.listed();
        QCOMPARE(listed.size(), kGames);
        QCOMPARE(listed.first(), QStringLiteral("G0000000000"));
        QCOMPARE(listed.last(), last);
        QVERIFY(scene.selectRow(kGames - 1));
        QCOMPARE(scene.form().slotImage(4),
                 *thumbnail::decodeThumbnail(thumbnail::patternThumbnail()));
        QCOMPARE(scene.form().slotImage(5),
                 scene.form().placeholderImage(5, thumbnail::Placeholder::NoPicture));
        QCOMPARE(scene.status(), QStringLiteral("Ready"));
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
    }

    // Whatever stands where the state directory should be, the program says
    // so and ends, and leaves it as it was.
    void noStateDirectoryAtStart_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("a file") << writes("not a directory");
        QTest::newRow("a dangling symbolic link")
            << Make([](const QString& p) { return QFile::link(p + QStringLiteral(".gone"), p); });
    }

    void noStateDirectoryAtStart()
    {
        QFETCH(Make, make);
        Scene scene(false);
        QVERIFY(make(scene.stateDir()));
        scene.snapshot();
        QVERIFY(!scene.form().start());
        QVERIFY(!scene.form().isVisible());
        QCOMPARE(scene.platform.messages,
                 QStringList{text::missingStateDir(
                     {scene.stateDir(), QDir(QDir::homePath()).filePath(".epsxe/sstates")})});
        QCOMPARE(scene.changes(), QStringList());
    }

    // The state directory vanishes while the program runs: selecting a game
    // then shows free slots and "Ready".
    void stateDirectoryGoneWhileRunning_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("removed") << Make([](const QString&) { return true; });
        QTest::newRow("replaced by a file") << writes("not a directory");
    }

    void stateDirectoryGoneWhileRunning()
    {
        QFETCH(Make, make);
        Scene scene;
        QVERIFY(
            scene.dir.write(sstates::thumbnailFileName(kGame, 1), thumbnail::patternThumbnail()));
        QVERIFY(scene.form().start());
        QVERIFY(QDir(scene.stateDir()).removeRecursively());
        QVERIFY(make(scene.stateDir()));
        scene.snapshot();

        QVERIFY(scene.select(kGame));
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(scene.form().slotImage(k), scene.form().placeholderImage(k));
        QCOMPARE(scene.status(), QStringLiteral("Ready"));
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
        scene.form().close();
    }

    void readOnlyStateDirectory()
    {
        Scene scene;
        Tmpfs fs(scene.stateDir(), "size=1m,mode=0755");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString other = QStringLiteral("SCES_003.44");
        QVERIFY(scene.dir.write(sstates::stateFileName(kGame, 1)));
        QVERIFY(
            scene.dir.write(sstates::thumbnailFileName(kGame, 1), thumbnail::patternThumbnail(1)));
        QVERIFY(
            scene.dir.write(sstates::thumbnailFileName(other, 3), thumbnail::patternThumbnail(3)));
        QVERIFY(fs.makeReadOnly());
        QVERIFY(!scene.dir.write(QStringLiteral("probe")));
        scene.snapshot();

        QVERIFY(scene.form().start());
        QCOMPARE(scene.listed(), (QStringList{other, kGame}));
        QVERIFY(scene.select(kGame));
        QCOMPARE(scene.form().slotImage(1),
                 *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(1)));
        QVERIFY(scene.select(other));
        QCOMPARE(scene.form().slotImage(1), scene.form().placeholderImage(1));
        QCOMPARE(scene.form().slotImage(3),
                 *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(3)));
        QCOMPARE(scene.status(), QStringLiteral("Ready"));
        QCOMPARE(scene.platform.messages, QStringList());
        QCOMPARE(scene.changes(), QStringList());
        scene.form().close();
    }

    // Every command from the window, on a state directory that turns
    // read-only, full or gone after the game was selected. What can't be
    // written stays as it was and the user is told, in the command's own
    // words where it has them; the one-slot launch and Delete State report
    // only a missing file, and pass their other failures silently. The
    // emulator still starts.
    // Each fault on another slot (read-only directory on slot 1, read-only
    // files on 2, full on 3, removed on 4, replaced by a file on 5), so every
    // slot's items are run. "%DIR%" is the program directory as messages name
    // it, "*" any words on one line: the system's reason.
    void commandsOnFaults_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("started");

        const QString unavailable = QStringLiteral("Slot 1 state unavailable \r\n"
                                                   "Slot 2 state unavailable \r\n"
                                                   "Slot 3 state unavailable \r\n"
                                                   "Slot 4 state unavailable \r\n"
                                                   "Slot 5 state unavailable \r\n");
        const QString allMissing = QStringLiteral("State 1, State 2, State 3, State 4, State 5 "
                                                  "files were missing, therefore those slots "
                                                  "will be vacant.\r\n\r\n");
        const QStringList none;

        // Export: the last slot's picture is new, the others replace earlier
        // ones. Over a read-only file Qt says "... is not writable"; a new
        // file in a read-only directory fails with the system's words, and in
        // a directory whose files alone are frozen it is written.
        QTest::newRow("export, read-only state directory")
            << "cmdExport" << Fault::ReadOnlyDirectory
            << QStringList{QStringLiteral(
                   "These pictures could not be written:\r\n"
                   "%DIR%/sstates/SLUS_000.01.000.bmp: *is not writable\r\n"
                   "%DIR%/sstates/SLUS_000.01.001.bmp: *is not writable\r\n"
                   "%DIR%/sstates/SLUS_000.01.002.bmp: *is not writable\r\n"
                   "%DIR%/sstates/SLUS_000.01.003.bmp: *is not writable\r\n"
                   "%DIR%/sstates/SLUS_000.01.004.bmp: Read-only file system")}
            << none << false;
        QTest::newRow("export, read-only files")
            << "cmdExport" << Fault::ReadOnlyFiles
            << QStringList{QStringLiteral("These pictures could not be written:\r\n"
                                          "%DIR%/sstates/SLUS_000.01.000.bmp: *is not writable\r\n"
                                          "%DIR%/sstates/SLUS_000.01.001.bmp: *is not writable\r\n"
                                          "%DIR%/sstates/SLUS_000.01.002.bmp: *is not writable\r\n"
                                          "%DIR%/sstates/SLUS_000.01.003.bmp: *is not writable")}
            << QStringList{QStringLiteral("+sstates/SLUS_000.01.004.bmp")} << false;
        QTest::newRow("export, full file system")
            << "cmdExport" << Fault::Full
            << QStringList{QStringLiteral(
                   "These pictures could not be written:\r\n"
                   "%DIR%/sstates/SLUS_000.01.000.bmp: No space left on device\r\n"
                   "%DIR%/sstates/SLUS_000.01.001.bmp: No space left on device\r\n"
                   "%DIR%/sstates/SLUS_000.01.002.bmp: No space left on device\r\n"
                   "%DIR%/sstates/SLUS_000.01.003.bmp: No space left on device\r\n"
                   "%DIR%/sstates/SLUS_000.01.004.bmp: No space left on device")}
            << none << false;
        QTest::newRow("export, state directory removed")
            << "cmdExport" << Fault::Removed << QStringList{unavailable} << none << false;
        QTest::newRow("export, state directory replaced by a file")
            << "cmdExport" << Fault::Replaced << QStringList{unavailable} << none << false;

        // The trash keeps a record of every file it takes, and a file system
        // without room or write access has no place for one: the files stay
        // where they are, as the player is asked and answers No. A full one
        // still takes the trash's empty directories, at the top of that file
        // system, which the state directory is.
        const QString trash = QStringLiteral("+sstates/.Trash-%1/").arg(::getuid());
        QTest::newRow("Delete State, read-only state directory")
            << "ds1" << Fault::ReadOnlyDirectory << none << none << false;
        QTest::newRow("Delete State, read-only files")
            << "ds2" << Fault::ReadOnlyFiles << none << none << false;
        QTest::newRow("Delete State, full file system")
            << "ds3" << Fault::Full << none << QStringList{trash, trash + "files/", trash + "info/"}
            << false;
        QTest::newRow("Delete State, state directory removed")
            << "ds4" << Fault::Removed << QStringList{text::kOneNotFound} << none << false;
        QTest::newRow("Delete State, state directory replaced by a file")
            << "ds5" << Fault::Replaced << QStringList{text::kOneNotFound} << none << false;

        // A state that could not be copied is said first, and the emulator
        // is not started on whatever the launch ID held.
        const auto notCopied = [](const char* state, const QString& reason) {
            return QStringList{QStringLiteral("SLUS_000.01.%1 could not be copied, so ePSXe was "
                                              "not started: %DIR%/sstates/SLUS_999.99.000: %2")
                                   .arg(QLatin1String(state), reason)};
        };
        QTest::newRow("Run state, read-only state directory")
            << "optslot1" << Fault::ReadOnlyDirectory << notCopied("000", "*is not writable")
            << none << false;
        QTest::newRow("Run state, read-only files")
            << "optslot2" << Fault::ReadOnlyFiles << notCopied("001", "*is not writable") << none
            << false;
        QTest::newRow("Run state, full file system")
            << "optslot3" << Fault::Full << notCopied("002", "No space left on device") << none
            << false;
        QTest::newRow("Run state, state directory removed")
            << "optslot4" << Fault::Removed << QStringList{text::kFileOperationFailed} << none
            << false;
        QTest::newRow("Run state, state directory replaced by a file")
            << "optslot5" << Fault::Replaced << QStringList{text::kFileOperationFailed} << none
            << false;

        // Every state copy fails with the same reason, each slot's picture
        // is left with its state, and the emulator starts on what an earlier
        // launch left.
        const auto copiesFailed = [](const QString& reason) {
            QString copies;
            for (const char* slot : {"000", "001", "002", "003", "004"}) {
                copies += QStringLiteral("Could not copy SLUS_000.01.%1 to SLUS_999.99.%1: "
                                         "%DIR%/sstates/SLUS_999.99.%1: %2\r\n")
                              .arg(QLatin1String(slot), reason);
            }
            return QStringList{copies + QStringLiteral("\r\n") + text::kSelectAndLoad};
        };
        QTest::newRow("Run ALL states, read-only state directory")
            << "cmdrunepsxe2" << Fault::ReadOnlyDirectory
            << copiesFailed(QStringLiteral("*is not writable")) << none << true;
        QTest::newRow("Run ALL states, read-only files")
            << "cmdrunepsxe2" << Fault::ReadOnlyFiles
            << copiesFailed(QStringLiteral("*is not writable")) << none << true;
        QTest::newRow("Run ALL states, full file system")
            << "cmdrunepsxe2" << Fault::Full
            << copiesFailed(QStringLiteral("No space left on device")) << none << true;
        QTest::newRow("Run ALL states, state directory removed")
            << "cmdrunepsxe2" << Fault::Removed << QStringList{allMissing + text::kSelectAndLoad}
            << none << true;
        QTest::newRow("Run ALL states, state directory replaced by a file")
            << "cmdrunepsxe2" << Fault::Replaced << QStringList{allMissing + text::kSelectAndLoad}
            << none << true;

        // The picture saved earlier in the state directory is the target.
        QTest::newRow("Save Image As, read-only state directory")
            << "ss1" << Fault::ReadOnlyDirectory
            << QStringList{text::kPictureNotSaved + "%DIR%/sstates/shot.bmp: *is not writable"}
            << none << false;
        QTest::newRow("Save Image As, read-only files")
            << "ss2" << Fault::ReadOnlyFiles
            << QStringList{text::kPictureNotSaved + "%DIR%/sstates/shot.bmp: *is not writable"}
            << none << false;
        QTest::newRow("Save Image As, full file system")
            << "ss3" << Fault::Full
            << QStringList{text::kPictureNotSaved +
                           "%DIR%/sstates/shot.bmp: No space left on device"}
            << none << false;
        QTest::newRow("Save Image As, state directory removed")
            << "ss4" << Fault::Removed
            << QStringList{text::kPictureNotSaved +
                           "%DIR%/sstates/shot.bmp: No such file or directory"}
            << none << false;
        QTest::newRow("Save Image As, state directory replaced by a file")
            << "ss5" << Fault::Replaced
            << QStringList{text::kPictureNotSaved +
                           "%DIR%/sstates/shot.bmp: No such file or directory"}
            << none << false;
    }

    void commandsOnFaults()
    {
        QFETCH(QString, control);
        QFETCH(Fault, fault);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, changes);
        QFETCH(bool, started);
        Scene scene;
        std::unique_ptr<Tmpfs> fs;
        if (fault == Fault::ReadOnlyDirectory || fault == Fault::Full) {
            fs = std::make_unique<Tmpfs>(scene.stateDir(), "size=1m,mode=0755");
            if (!fs->mounted())
                QSKIP(qPrintable(fs->error()));
        }
        QVERIFY(layOutSlots(scene.dir));
        StandIn standIn;
        QVERIFY(standIn.install(scene.dir.path(), kEmulator, true));
        QVERIFY(scene.form().Load());
        QVERIFY(scene.select(kGame));

        Immutable frozen;
        switch (fault) {
        case Fault::ReadOnlyDirectory:
            QVERIFY(fs->makeReadOnly());
            break;
        case Fault::ReadOnlyFiles:
            if (!frozen.freeze(scene.stateDir()))
                QSKIP(qPrintable(frozen.error()));
            break;
        case Fault::Full:
            QVERIFY(fs->fill());
            break;
        case Fault::Removed:
            QVERIFY(QDir(scene.stateDir()).removeRecursively());
            break;
        case Fault::Replaced:
            QVERIFY(QDir(scene.stateDir()).removeRecursively());
            QVERIFY(writes("not a directory")(scene.stateDir()));
            break;
        }
        scene.platform.saveAnswers.push_back(scene.dir.state(kShot));
        scene.snapshot();
        // The snapshot read the stand-in; from now on only a start opens it.
        standIn.forgetOpens();

        QVERIFY(scene.run([&] { QVERIFY(window::trigger(scene.form(), control)); }));

        if (started) {
            QTRY_VERIFY(QFile::exists(standIn.log()));
            QCOMPARE(standIn.record(), (QStringList{QDir(scene.dir.path()).canonicalPath(),
                                                    QDir(scene.dir.path()).filePath(kEmulator),
                                                    sstates::kEmulatorArgument}));
        } else {
            QVERIFY(!standIn.hasStarted());
        }
        QCOMPARE(scene.changes(), changes);
        QVERIFY2(fixture::allMatch(scene.platform.messages, messages, scene.dir.path()),
                 qPrintable(QStringLiteral("\nactual:") + fixture::shown(scene.platform.messages) +
                            QStringLiteral("\nexpected:") + fixture::shown(messages)));
        QCOMPARE(scene.platform.dialogs.size(), size_t(control.startsWith(QLatin1String("ss"))));
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            // A picture that was written is the slot's own.
            if (changes.contains(changed('+', sstates::exportFileName(kGame, k))))
                QCOMPARE(QImage(scene.dir.state(sstates::exportFileName(kGame, k)))
                             .convertToFormat(QImage::Format_RGB32),
                         scene.form().slotImage(k));
        }
        if (control.startsWith(QLatin1String("ds"))) {
            // The slot view shows what is left of the slot.
            const int slot = control.right(1).toInt();
            QCOMPARE(scene.form().slotImage(slot),
                     scene.dir.exists(sstates::thumbnailFileName(kGame, slot))
                         ? *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(slot))
                         : scene.form().placeholderImage(slot));
        }
    }

    // Both launches with no emulator to start. One that cannot run: the
    // copies are made, and the user is told, after the launch's own message,
    // that it did not start. None where it is looked for: nothing is copied,
    // and the user is told at once where the launch looked.
    void emulatorNotStartable_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Make>("make");
        QTest::addColumn<QStringList>("messages");

        const QString path = QStringLiteral("%DIR%/") + kEmulator;
        const auto program = [](const QByteArray& bytes, QFile::Permissions permissions) {
            return Make([=](const QString& p) {
                return writes(bytes)(p) && QFile::setPermissions(p, permissions);
            });
        };
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
        const struct {
            const char* name;
            Make make;
            bool found;
        } emulators[] = {
            {"missing", nullptr, false},
            {"not executable", program("#!/bin/sh\nexit 0\n", rw), true},
            {"no program", program(QByteArray(64, '\x7f'), rw | QFile::ExeOwner), true},
            {"a directory", [](const QString& p) { return QDir().mkdir(p); }, false},
        };
        const QString notFound = text::emulatorNotFound(
            {"%DIR%", QDir(QDir::homePath()).filePath(".epsxe"), m_searchDir.path()});
        int slot = 0;
        for (const auto& e : emulators) {
            ++slot;
            const QString notStarted = text::kNotStarted + path + ": *";
            // The earlier launch's files are found nowhere else in the state
            // directory, and kept as earlier versions: none goes to the trash.
            QTest::newRow(qPrintable(QStringLiteral("Run state, %1").arg(e.name)))
                << QStringLiteral("optslot%1").arg(slot) << e.make
                << (e.found ? QStringList{text::kPressF3, notStarted} : QStringList{notFound});
            QTest::newRow(qPrintable(QStringLiteral("Run ALL states, %1").arg(e.name)))
                << "cmdrunepsxe2" << e.make
                << (e.found ? QStringList{text::kSelectAndLoad, notStarted}
                            : QStringList{notFound});
        }
    }

    void emulatorNotStartable()
    {
        QFETCH(QString, control);
        QFETCH(Make, make);
        QFETCH(QStringList, messages);
        Scene scene;
        QVERIFY(layOutSlots(scene.dir));
        if (make)
            QVERIFY(make(QDir(scene.dir.path()).filePath(kEmulator)));
        QVERIFY(scene.form().Load());
        QVERIFY(scene.select(kGame));
        QStringList sources;
        // A launch that finds no emulator changes nothing.
        const bool copies = messages.size() > 1;
        const QStringList targets = copies ? launchTargets(control, sources) : QStringList();
        QStringList changes;
        QList<QByteArray> expected;
        for (int i = 0; i < targets.size(); ++i) {
            changes.append(changed('~', targets[i]));
            expected.append(scene.dir.read(sources[i]));
        }
        scene.snapshot();

        QVERIFY(scene.run([&] { QVERIFY(window::trigger(scene.form(), control)); }));

        QCOMPARE(scene.changes(), changes);
        QVERIFY2(fixture::allMatch(scene.platform.messages, messages, scene.dir.path()),
                 qPrintable(QStringLiteral("\nactual:") + fixture::shown(scene.platform.messages) +
                            QStringLiteral("\nexpected:") + fixture::shown(messages)));
        for (int i = 0; i < targets.size(); ++i)
            QCOMPARE(scene.dir.read(targets[i]), expected[i]);
    }

    // The writes the commands are built on: a copy or an image that can't be
    // written fails with the system's reason and leaves the file it was to
    // replace whole, with nothing left beside it.
    void failedWritesLeaveTheEarlierFile_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("full");
        QTest::newRow("copy, full file system") << true << true;
        QTest::newRow("copy, read-only file system") << true << false;
        QTest::newRow("image, full file system") << false << true;
        QTest::newRow("image, read-only file system") << false << false;
    }

    void failedWritesLeaveTheEarlierFile()
    {
        QFETCH(bool, copy);
        QFETCH(bool, full);
        Scene scene;
        Tmpfs fs(scene.stateDir(), "size=256k,mode=0755");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString source = sstates::stateFileName(kGame, 1);
        const QString target = sstates::stateFileName(sstates::kLaunchId, 1);
        QVERIFY(scene.dir.write(source, QByteArray(100 * 1024, 's')));
        QVERIFY(scene.dir.write(target, QByteArray(8 * 1024, 't')));
        QVERIFY(full ? fs.fill() : fs.makeReadOnly());
        scene.snapshot();

        const QImage image = *thumbnail::decodeThumbnail(thumbnail::patternThumbnail());
        const platform::Failure f =
            copy ? platform::copyFile(scene.dir.state(source), scene.dir.state(target))
                 : platform::writeBmp(image, scene.dir.state(target));
        QVERIFY(f.failed());
        QVERIFY2(f.message().contains(QDir::toNativeSeparators(scene.dir.state(target))),
                 qPrintable(f.message()));
        QCOMPARE(scene.changes(), QStringList());
    }

    // A symbolic link where a copy or an image goes is replaced; the file it
    // points at, outside the state directory, stays as it was.
    void writesReplaceLinksNotWhatTheyPointAt_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("copy") << true;
        QTest::newRow("image") << false;
    }

    void writesReplaceLinksNotWhatTheyPointAt()
    {
        QFETCH(bool, copy);
        Scene scene;
        const QString outside = QDir(scene.dir.path()).filePath(QStringLiteral("outside"));
        QVERIFY(writes("keep me")(outside));
        const QString source = scene.dir.state(sstates::stateFileName(kGame, 1));
        const QString target = scene.dir.state(sstates::exportFileName(sstates::kLaunchId, 1));
        QVERIFY(writes("new state")(source));
        QVERIFY(QFile::link(QStringLiteral("../outside"), target));
        const QImage image = *thumbnail::decodeThumbnail(thumbnail::patternThumbnail());

        const platform::Failure f =
            copy ? platform::copyFile(source, target) : platform::writeBmp(image, target);
        QVERIFY2(!f.failed(), qPrintable(f.message()));
        QFile kept(outside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        QVERIFY(!QFileInfo(target).isSymbolicLink());
        if (copy)
            QCOMPARE(scene.dir.read(QFileInfo(target).fileName()), QByteArray("new state"));
        else
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32), image);
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
