// The file operations under the commands, on real files: the search for a
// file with the same bytes, the rule that keeps the only copy of anything in
// the trash, and copies that neither wait on a FIFO nor widen permissions.

#include "platform/files.h"
#include "platform/listing.h"
#include "platform/trash.h"
#include "support/messages.h"
#include "support/tmpfs.h"
#include "support/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QDirIterator>
#include <QScopeGuard>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = QMap<QString, QByteArray>;

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Name -> content of the ordinary files of dir; a link shows as "-> target".
Files filesIn(const QString& dir)
{
    Files found;
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        if (info.isSymbolicLink()) {
            found.insert(info.fileName(), "-> " + QFile::encodeName(info.symLinkTarget()));
            continue;
        }
        QFile f(info.filePath());
        found.insert(info.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return found;
}

// Every file below dir, hidden ones included, by its path below dir.
QStringList allBelow(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(dir).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// Runs a file operation on another thread and waits a while for it: one that
// does not end in time fails the test instead of hanging it.
template <typename F> std::optional<platform::Failure> endsInTime(F&& operation)
{
    auto done = std::async(std::launch::async, std::forward<F>(operation));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Left running: the test fails, and its process ends with it.
        new auto(std::move(done));
        return std::nullopt;
    }
    return done.get();
}

// The environment's HOME and XDG_DATA_HOME, put back when it ends.
class HomeAsFound {
  public:
    HomeAsFound()
        : m_home(qgetenv("HOME"))
        , m_data(qgetenv("XDG_DATA_HOME"))
        , m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
    }
    ~HomeAsFound()
    {
        qputenv("HOME", m_home);
        if (m_hadData)
            qputenv("XDG_DATA_HOME", m_data);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    HomeAsFound(const HomeAsFound&) = delete;
    HomeAsFound& operator=(const HomeAsFound&) = delete;

  private:
    QByteArray m_home;
    QByteArray m_data;
    bool m_hadData;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

    TrashHome m_trash;

  private slots:
    void initTestCase() { QVERIFY(!m_trash.trashDir().isEmpty()); }
    void init() { m_trash.empty(); }

    // The old "old" is replaced by "new" (or removed, with no "new"): it goes
    // to the trash only when no other file of the directory has its bytes.
    void keepsOnlyTheOnlyCopy_data()
    {
        QTest::addColumn<Files>("files");    // besides "old" and "new"
        QTest::addColumn<QByteArray>("old"); // the target's content
        QTest::addColumn<QString>("link");   // "name=target": a symbolic link too
        QTest::addColumn<bool>("remove");    // remove "old" instead of copying "new" over it
        QTest::addColumn<bool>("trashed");

        const QByteArray progress = "the player's own progress";
        QTest::newRow("the old bytes are nowhere else: to the trash")
            << Files{{"other", "another state"}} << progress << QString() << false << true;
        QTest::newRow("another file holds the old bytes: replaced")
            << Files{{"SCES_003.44.002", progress}} << progress << QString() << false << false;
        QTest::newRow("same size, other bytes: to the trash")
            << Files{{"other", QByteArray(progress).replace(0, 1, "T")}} << progress << QString()
            << false << true;
        QTest::newRow("differs only in the last byte: to the trash")
            << Files{{"other", progress.left(progress.size() - 1) + "S"}} << progress << QString()
            << false << true;
        QTest::newRow("a longer file that begins the same: to the trash")
            << Files{{"other", progress + "!"}} << progress << QString() << false << true;
        QTest::newRow("the new bytes are the old: replaced, nothing to keep")
            << Files{} << QByteArray("new state") << QString() << false << false;
        QTest::newRow("a link to the old file itself is no copy")
            << Files{} << progress << "alias=old" << false << true;
        QTest::newRow("an empty file among empty files: replaced")
            << Files{{"empty", ""}} << QByteArray() << QString() << false << false;
        QTest::newRow("removing what is nowhere else: to the trash")
            << Files{{"other", "another state"}} << progress << QString() << true << true;
        QTest::newRow("removing a mere copy: gone for good")
            << Files{{"copy", progress}} << progress << QString() << true << false;
        // What a change sets aside goes when it is made, and a file left
        // behind by one that never ended is no place to keep anything.
        QTest::newRow("a work file of the program is no copy")
            << Files{{platform::kWorkPrefix + QStringLiteral("1x2y"), progress}} << progress
            << QString() << false << true;
    }

    void keepsOnlyTheOnlyCopy()
    {
        QFETCH(Files, files);
        QFETCH(QByteArray, old);
        QFETCH(QString, link);
        QFETCH(bool, remove);
        QFETCH(bool, trashed);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("sstates"));
        QVERIFY(QDir().mkpath(dir));
        files.insert(QStringLiteral("old"), old);
        files.insert(QStringLiteral("new"), "new state");
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(writeFile(QDir(dir).filePath(it.key()), it.value()));
        if (!link.isEmpty())
            QVERIFY(QFile::link(link.section('=', 1), QDir(dir).filePath(link.section('=', 0, 0))));
        Files expected = filesIn(dir);

        platform::TrashRule rule(dir);
        const QString target = QDir(dir).filePath(QStringLiteral("old"));
        const platform::Failure f =
            remove ? rule.remove(target)
                   : rule.copy(QDir(dir).filePath(QStringLiteral("new")), target);
        QVERIFY2(!f.failed(), qPrintable(f.message()));

        if (remove)
            expected.remove(QStringLiteral("old"));
        else
            expected[QStringLiteral("old")] = "new state";
        QCOMPARE(filesIn(dir), expected);
        QCOMPARE(rule.trashed(), trashed ? QStringList{QStringLiteral("old")} : QStringList());
        const Files inTrash = trashed ? Files{{"old", old}} : Files{};
        QCOMPARE(m_trash.files(), inTrash);
    }

    // Where more files share a size than a search compares (every thumbnail
    // has the same), only the likely place of a copy is compared: beside the
    // copy found for the other file of the pair. A copy elsewhere is missed
    // and its file goes to the trash needlessly, which loses nothing; a file
    // at the likely place with other bytes is no copy.
    void crowdedSizesCompareTheLikelyPlace_data()
    {
        QTest::addColumn<int>("crowd");         // other files of the second file's size
        QTest::addColumn<Files>("files");       // "STATE", "PICTURE": the old bytes
        QTest::addColumn<bool>("pictureFirst"); // the picture is replaced before its state
        QTest::addColumn<bool>("remove");       // both removed instead of replaced
        QTest::addColumn<QStringList>("trashed");

        const int many = platform::CopyFinder::kMaxCompared;
        const QString state = QStringLiteral("SLUS_999.99.001");
        const QString picture = QStringLiteral("SLUS_999.99.001.pic");
        const Files beside = {{"SCES_003.44.002", "STATE"}, {"SCES_003.44.002.pic", "PICTURE"}};
        QTest::newRow("as many as are compared: a copy under any name is found")
            << many - 1 << Files{{"anywhere", "PICTURE"}} << false << false << QStringList{state};
        QTest::newRow("one more: a copy under another name is missed, to the trash")
            << many << Files{{"anywhere", "PICTURE"}} << false << false
            << QStringList{state, picture};
        QTest::newRow("beside the state's copy: found however many share the size")
            << many << beside << false << false << QStringList();
        QTest::newRow("removed: beside the state's copy, found too")
            << many << beside << false << true << QStringList();
        QTest::newRow("beside the picture's copy when the picture goes first")
            << many << beside << true << false << QStringList();
        QTest::newRow("the state's copy found, the picture's elsewhere: to the trash")
            << many << Files{{"SCES_003.44.002", "STATE"}, {"anywhere", "PICTURE"}} << false
            << false << QStringList{picture};
        QTest::newRow("other bytes beside the state's copy are no copy")
            << many << Files{{"SCES_003.44.002", "STATE"}, {"SCES_003.44.002.pic", "PICTURE!"}}
            << false << false << QStringList{picture};
    }

    void crowdedSizesCompareTheLikelyPlace()
    {
        QFETCH(int, crowd);
        QFETCH(Files, files);
        QFETCH(bool, pictureFirst);
        QFETCH(bool, remove);
        QFETCH(QStringList, trashed);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("sstates"));
        QVERIFY(QDir().mkpath(dir));
        const QString state = QStringLiteral("SLUS_999.99.001");
        const QString picture = state + QStringLiteral(".pic");
        const Files old = {{state, "the player's own progress"}, {picture, "the old picture!"}};
        // "PICTURE!" is the old picture with its last byte changed.
        const QMap<QByteArray, QByteArray> bytes = {
            {"STATE", old[state]},
            {"PICTURE", old[picture]},
            {"PICTURE!", QByteArray(old[picture]).replace(old[picture].size() - 1, 1, "?")}};
        for (auto it = files.begin(); it != files.end(); ++it)
            it.value() = bytes.value(it.value());
        files.insert(old);
        files.insert(QStringLiteral("new"), "new state");
        files.insert(QStringLiteral("new.pic"), "new picture");
        const QString second = pictureFirst ? state : picture;
        for (int i = 0; i < crowd; ++i)
            files.insert(QStringLiteral("crowd%1").arg(i),
                         QByteArray::number(i).rightJustified(old[second].size(), '#'));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(writeFile(QDir(dir).filePath(it.key()), it.value()));
        Files expected = filesIn(dir);
        QCOMPARE(expected, files);

        platform::TrashRule rule(dir);
        const QStringList order =
            pictureFirst ? QStringList{picture, state} : QStringList{state, picture};
        for (const QString& name : order) {
            const QString target = QDir(dir).filePath(name);
            const QString source = QDir(dir).filePath(name == state ? QStringLiteral("new")
                                                                    : QStringLiteral("new.pic"));
            const platform::Failure f = remove ? rule.remove(target) : rule.copy(source, target);
            QVERIFY2(!f.failed(), qPrintable(f.message()));
            if (remove)
                expected.remove(name);
            else
                expected[name] =
                    files[name == state ? QStringLiteral("new") : QStringLiteral("new.pic")];
        }
        QCOMPARE(filesIn(dir), expected);
        QStringList inOrder;
        for (const QString& name : order) {
            if (trashed.contains(name))
                inOrder.append(name);
        }
        QCOMPARE(rule.trashed(), inOrder);
        Files inTrash;
        for (const QString& name : trashed)
            inTrash.insert(name, old[name]);
        QCOMPARE(m_trash.files(), inTrash);
    }

    // A search finds a copy among many of the same size, and misses none
    // that changed after the listing.
    void searchComparesFilesAsTheyAreNow()
    {
        QTemporaryDir tmp;
        for (int i = 0; i < 50; ++i)
            QVERIFY(writeFile(tmp.filePath(QStringLiteral("f%1").arg(i)),
                              QByteArray::number(1000 + i)));
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("wanted")), "1042"));
        platform::CopyFinder search(tmp.path());
        QCOMPARE(search.find(tmp.filePath(QStringLiteral("wanted"))),
                 tmp.filePath(QStringLiteral("f42")));
        // Changed since the listing: no longer a copy.
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("f42")), "9999"));
        QCOMPARE(search.find(tmp.filePath(QStringLiteral("wanted"))), QString());
        QCOMPARE(platform::findCopyOf(tmp.filePath(QStringLiteral("f7")), tmp.path()), QString());
    }

    // A directory of several thousand files is listed whole: every ordinary
    // file is found with its size, and what is no ordinary file (a
    // directory, a FIFO, a link to a copy) is never a copy.
    void searchListsALargeDirectoryWhole()
    {
        QTemporaryDir outside;
        QTemporaryDir tmp;
        const int files = 5000;
        const auto content = [](int i) {
            return QByteArray(i % 700, 'x') + "-" + QByteArray::number(i);
        };
        for (int i = 0; i < files; ++i)
            QVERIFY(writeFile(tmp.filePath(QStringLiteral("f%1").arg(i)), content(i)));
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("directory")));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(tmp.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(writeFile(outside.filePath(QStringLiteral("target")), "only behind a link"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("target")),
                            tmp.filePath(QStringLiteral("link"))));
        const platform::CopyFinder search(tmp.path());
        const QString wanted = outside.filePath(QStringLiteral("wanted"));
        for (int i = 0; i < files; ++i) {
            QVERIFY(writeFile(wanted, content(i)));
            QCOMPARE(search.find(wanted), tmp.filePath(QStringLiteral("f%1").arg(i)));
        }
        QVERIFY(writeFile(wanted, "only behind a link"));
        QCOMPARE(search.find(wanted), QString());
        QVERIFY(writeFile(wanted, QByteArray()));
        QCOMPARE(search.find(wanted), QString());
    }

    // The directory's listings each take their own entries: with sizes (the
    // versions' take-in) only ordinary files, never through a link, hidden
    // ones too, none whose name is no UTF-8; by name (the game list) files
    // and links to them, no hidden ones, any bytes; the same-bytes search
    // every ordinary file, whatever its name, none behind a link.
    void listingsTakeTheirOwnEntries_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("withSizes");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("copy");
        QTest::newRow("ordinary file") << QByteArray("file") << true << true << true;
        QTest::newRow("hidden file") << QByteArray("hidden") << true << false << true;
        QTest::newRow("name no UTF-8") << QByteArray("latin1") << false << true << true;
        QTest::newRow("link to a file") << QByteArray("link") << false << true << false;
        QTest::newRow("link to a directory") << QByteArray("dirlink") << false << false << false;
        QTest::newRow("dangling link") << QByteArray("dangling") << false << false << false;
        QTest::newRow("directory") << QByteArray("dir") << false << false << false;
        QTest::newRow("FIFO") << QByteArray("fifo") << false << false << false;
    }

    void listingsTakeTheirOwnEntries()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, withSizes);
        QFETCH(bool, byName);
        QFETCH(bool, copy);
        QTemporaryDir outside;
        QTemporaryDir tmp;
        const QByteArray bytes = "the bytes of a state";
        const QString target = outside.filePath(QStringLiteral("target"));
        QVERIFY(writeFile(target, bytes));
        const QByteArray dir = QFile::encodeName(tmp.path());
        // QTemporaryDir removes no name that is no UTF-8.
        const auto unnamed = qScopeGuard([&] { ::unlink((dir + "/entr\xe9").constData()); });
        const auto make = [&](const QByteArray& name) {
            const int fd =
                ::open((dir + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) ==
                                                ssize_t(bytes.size());
            return fd >= 0 && ::close(fd) == 0 && written;
        };
        const auto link = [&](const QByteArray& to) {
            return ::symlink(to.constData(), (dir + "/entry").constData()) == 0;
        };
        if (kind == "file")
            QVERIFY(make("entry"));
        else if (kind == "hidden")
            QVERIFY(make(".entry"));
        else if (kind == "latin1")
            QVERIFY(make("entr\xe9"));
        else if (kind == "link")
            QVERIFY(link(QFile::encodeName(target)));
        else if (kind == "dirlink")
            QVERIFY(link(QFile::encodeName(outside.path())));
        else if (kind == "dangling")
            QVERIFY(link(QFile::encodeName(outside.filePath(QStringLiteral("none")))));
        else if (kind == "dir")
            QCOMPARE(::mkdir((dir + "/entry").constData(), 0700), 0);
        else
            QCOMPARE(::mkfifo((dir + "/entry").constData(), 0600), 0);

        int listed = 0;
        platform::forEachFile(tmp.path(), [&](const platform::FileStat& f) {
            ++listed;
            QCOMPARE(f.size, qint64(bytes.size()));
        });
        QCOMPARE(listed, withSizes ? 1 : 0);
        QList<QByteArray> names;
        QCOMPARE(platform::forEachFileName(tmp.path(),
                                           [&](const char* name, size_t size) {
                                               names.append({name, qsizetype(size)});
                                           }),
                 QString());
        QCOMPARE(names.size(), byName ? 1 : 0);
        QCOMPARE(platform::findCopyOf(target, tmp.path()).isEmpty(), !copy);
    }

    // Bytes are the same only to the very end, across the pieces a
    // comparison reads at a time: two files, and a file against bytes fed in
    // uneven pieces, as a pack gives them.
    void bytesAreComparedToTheEnd_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("same");

        QByteArray big(200 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 % 251);
        const auto changedAt = [&](qsizetype at) {
            QByteArray b = big;
            b[at] = char(b[at] ^ 1);
            return b;
        };
        QTest::newRow("the same, several pieces long") << big << big << true;
        QTest::newRow("differs in the last byte") << big << changedAt(big.size() - 1) << false;
        QTest::newRow("differs in the first byte of the second piece")
            << big << changedAt(64 * 1024) << false;
        QTest::newRow("the file goes on after the other ends") << big << big.chopped(1) << false;
        QTest::newRow("the file ends before the other") << big.chopped(1) << big << false;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    }

    void bytesAreComparedToTheEnd()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, other);
        QFETCH(bool, same);
        QTemporaryDir tmp;
        const QString a = tmp.filePath(QStringLiteral("a"));
        const QString b = tmp.filePath(QStringLiteral("b"));
        QVERIFY(writeFile(a, file));
        QVERIFY(writeFile(b, other));
        QCOMPARE(platform::sameContent(a, b), same);
        QCOMPARE(platform::sameContent(b, a), same);

        QFile opened(a);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        platform::ByteComparison comparison(opened);
        constexpr qsizetype kPiece = 10007;
        for (qsizetype at = 0; at < other.size(); at += kPiece)
            comparison.feed(other.constData() + at, std::min(kPiece, other.size() - at));
        QCOMPARE(comparison.same(), same);
    }

    // Where the trash cannot take the old file, it stays as it was, nothing
    // is left beside it, and the step says so.
    void trashRefusedKeepsTheOldFile()
    {
        QTemporaryDir parent;
        const QString top = parent.filePath(QStringLiteral("fs"));
        QVERIFY(QDir().mkpath(top));
        Tmpfs fs(top, "size=1m");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        // No trash can be made at the top of this file system, and the home
        // trash lies on another one.
        QVERIFY(writeFile(QDir(top).filePath(QStringLiteral(".Trash-%1").arg(::getuid())), "file"));
        const QString dir = QDir(top).filePath(QStringLiteral("sstates"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(QDir(dir).filePath(QStringLiteral("old")), "only copy"));
        QVERIFY(writeFile(QDir(dir).filePath(QStringLiteral("new")), "new state"));
        const Files before = filesIn(dir);

        platform::TrashRule rule(dir);
        const QString target = QDir(dir).filePath(QStringLiteral("old"));
        for (const platform::Failure& f :
             {rule.copy(QDir(dir).filePath(QStringLiteral("new")), target), rule.remove(target)}) {
            QCOMPARE(f.code, platform::failure::kTrashRefused);
            QVERIFY2(f.message().startsWith(QDir::toNativeSeparators(target) + ": "),
                     qPrintable(f.message()));
        }
        QCOMPARE(filesIn(dir), before);
        QCOMPARE(rule.trashed(), QStringList());
        QCOMPARE(m_trash.files(), Files{});
    }

    // A full file system: the copy fails, the old file stays, nothing is in
    // the trash and nothing lies beside it.
    void failedCopyTrashesNothing()
    {
        QTemporaryDir parent;
        const QString dir = parent.filePath(QStringLiteral("fs"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(parent.filePath(QStringLiteral("big")), QByteArray(256 * 1024, 'b')));
        Tmpfs fs(dir, "size=128k");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        QVERIFY(writeFile(QDir(dir).filePath(QStringLiteral("old")), "only copy"));
        QVERIFY(fs.fill());
        const Files before = filesIn(dir);
        platform::TrashRule rule(dir);
        const platform::Failure f = rule.copy(parent.filePath(QStringLiteral("big")),
                                              QDir(dir).filePath(QStringLiteral("old")));
        QCOMPARE(f.code, platform::failure::kDiskFull);
        QCOMPARE(filesIn(dir), before);
        QCOMPARE(m_trash.files(), Files{});
    }

    // Without the user's data directory Qt would call a "files" folder in
    // the current directory the trash; the file must stay where it was.
    void noTrashWithoutADataDirectory()
    {
        QTemporaryDir tmp;
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        // A file where the data directory would be: it cannot be made.
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("nodata")), "x"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("nodata/share"))));
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("state")), "only copy"));
        const platform::Failure f = platform::trashFile(tmp.filePath(QStringLiteral("state")));
        QDir::setCurrent(cwd);
        qputenv("XDG_DATA_HOME", data);
        QCOMPARE(f.code, platform::failure::kTrashRefused);
        QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("state"))));
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("files"))));
    }

    // A copy or a picture is readable by no one who could not read the file
    // it was made from.
    void newFilesNeverWidenPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("expected");
        QTest::newRow("private state") << 0600 << false << false << 0600;
        QTest::newRow("private state behind a link") << 0600 << true << false << 0600;
        QTest::newRow("state readable by all") << 0644 << false << false << 0644;
        QTest::newRow("read-only state: the owner may still replace the copy")
            << 0400 << false << false << 0600;
        QTest::newRow("picture of a private thumbnail") << 0600 << false << true << 0600;
        QTest::newRow("picture of a private thumbnail behind a link")
            << 0600 << true << true << 0600;
        QTest::newRow("picture of a group-readable thumbnail") << 0640 << false << true << 0640;
    }

    void newFilesNeverWidenPermissions()
    {
        QFETCH(int, mode);
        QFETCH(bool, throughLink);
        QFETCH(bool, picture);
        QFETCH(int, expected);
        QTemporaryDir outside;
        QTemporaryDir dir;
        const mode_t oldMask = ::umask(022);
        const QString real = outside.filePath(QStringLiteral("private"));
        QVERIFY(writeFile(real, QByteArray(36864, 'p')));
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
        QString source = real;
        if (throughLink) {
            source = dir.filePath(QStringLiteral("SCES_003.44.000"));
            QVERIFY(QFile::link(real, source));
        }
        const QString target = dir.filePath(QStringLiteral("made"));
        const platform::Failure f =
            picture ? platform::writeBmp(QImage(128, 96, QImage::Format_RGB32), target, source)
                    : platform::copyFile(source, target);
        ::umask(oldMask);
        QVERIFY2(!f.failed(), qPrintable(f.message()));
        QCOMPARE(int(modeOf(target)), expected);
    }

    // The source is checked on the opened file: a FIFO is no state and
    // cannot make the copy wait, and a huge file is refused.
    void copyRefusesWhatIsNoState_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("FIFO") << "fifo" << platform::failure::kFileNotFound;
        QTest::newRow("link to a FIFO") << "link" << platform::failure::kFileNotFound;
        QTest::newRow("directory") << "dir" << platform::failure::kFileNotFound;
        QTest::newRow("one byte over 64 MB") << "huge" << platform::failure::kPathFileAccess;
    }

    void copyRefusesWhatIsNoState()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        if (kind == QLatin1String("fifo") || kind == QLatin1String("link"))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(QFile::rename(fifo, source));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(fifo, source));
        else if (kind == QLatin1String("dir"))
            QVERIFY(QDir().mkdir(source));
        else {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(platform::kMaxCopyBytes + 1));
        }
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(writeFile(target, "earlier"));
        auto copy =
            std::async(std::launch::async, [&] { return platform::copyFile(source, target); });
        if (copy.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Set the copy free before failing.
            QFile writer(kind == QLatin1String("link") ? fifo : source);
            (void)writer.open(QIODevice::WriteOnly);
            QFAIL("the copy waited on a FIFO");
        }
        const platform::Failure f = copy.get();
        QCOMPARE(f.code, code);
        QVERIFY2(f.message().startsWith(QDir::toNativeSeparators(source) + ": "),
                 qPrintable(f.message()));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("earlier"));
    }

    // A file is never its own copy, under whatever other name leads to it:
    // a hard link, or another letter case where the file system ignores it.
    // So the only copy of a player's progress goes to the trash.
    void aFileIsNotItsOwnCopy_data()
    {
        QTest::addColumn<bool>("casefold");
        QTest::addColumn<QString>("other"); // the file's other name
        QTest::newRow("a hard link: two names, one file") << false << "SLUS_999.99.000.link";
        QTest::newRow("another letter case on a file system that ignores it")
            << true << "slus_999.99.000";
    }

    void aFileIsNotItsOwnCopy()
    {
        QFETCH(bool, casefold);
        QFETCH(QString, other);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("sstates"));
        QVERIFY(QDir().mkpath(dir));
        std::unique_ptr<Tmpfs> fs;
        if (casefold) {
            fs = std::make_unique<Tmpfs>(dir, "size=1m,casefold");
            if (!fs->mounted())
                QSKIP(qPrintable(QStringLiteral("no file system here ignores letter case: ") +
                                 fs->error()));
        }
        const QString target = QDir(dir).filePath(QStringLiteral("SLUS_999.99.000"));
        const QString otherName = QDir(dir).filePath(other);
        QVERIFY(writeFile(casefold ? otherName : target, "the only progress"));
        if (!casefold)
            QCOMPARE(::link(QFile::encodeName(target).constData(),
                            QFile::encodeName(otherName).constData()),
                     0);
        QVERIFY(platform::sameFile(target, otherName));
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("new")), "a game's state"));

        QCOMPARE(platform::findCopyOf(target, dir), QString());
        platform::TrashRule rule(dir);
        const platform::Failure f = rule.copy(tmp.filePath(QStringLiteral("new")), target);
        QVERIFY2(!f.failed(), qPrintable(f.message()));
        QCOMPARE(rule.trashed(), QStringList{QFileInfo(target).fileName()});
        const Files inTrash = casefold ? fixture::trashedFiles(dir) : m_trash.files();
        QCOMPARE(inTrash.values(), QList<QByteArray>{"the only progress"});
        QFile now(target);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("a game's state"));
    }

    // A trash that cannot take a file says so at once: the file stays where
    // it was, nothing is left in the trash, and the reason names the file.
    void trashThatCannotTakeAFileRefusesAtOnce_data()
    {
        QTest::addColumn<QString>("trash"); // how the trash fails
        QTest::newRow("on a read-only file system") << "read-only";
        QTest::newRow("on a file system without free inodes") << "no inodes";
        QTest::newRow("Trash is a plain file") << "a file";
        QTest::newRow("a relative HOME") << "relative home";
        QTest::newRow("a relative XDG_DATA_HOME") << "relative data";
    }

    void trashThatCannotTakeAFileRefusesAtOnce()
    {
        QFETCH(QString, trash);
        const HomeAsFound restore;
        QTemporaryDir tmp;
        const QString top = tmp.filePath(QStringLiteral("fs"));
        QVERIFY(QDir().mkpath(top));
        // The home and the file on one file system, so that the home trash
        // is the one that must take it.
        std::unique_ptr<Tmpfs> fs;
        if (trash == QLatin1String("read-only") || trash == QLatin1String("no inodes")) {
            fs = std::make_unique<Tmpfs>(top, "size=1m,nr_inodes=64");
            if (!fs->mounted())
                QSKIP(qPrintable(fs->error()));
        }
        const QString data = QDir(top).filePath(QStringLiteral("home/.local/share"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Trash/files")));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Trash/info")));
        const QString file = QDir(top).filePath(QStringLiteral("SLUS_999.99.000"));
        QVERIFY(writeFile(file, "the only progress"));
        qputenv("HOME", QFile::encodeName(QDir(top).filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString cwd = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        QVERIFY(QDir::setCurrent(top));
        if (trash == QLatin1String("read-only")) {
            QVERIFY(fs->makeReadOnly());
        } else if (trash == QLatin1String("no inodes")) {
            QVERIFY(fs->leaveInodes(0));
        } else if (trash == QLatin1String("a file")) {
            QVERIFY(QDir(data + QStringLiteral("/Trash")).removeRecursively());
            QVERIFY(writeFile(data + QStringLiteral("/Trash"), "x"));
        } else if (trash == QLatin1String("relative home")) {
            qputenv("HOME", "home");
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", "home/.local/share");
        }
        const QStringList before = allBelow(top);

        const std::optional<platform::Failure> f =
            endsInTime([&] { return platform::trashFile(file); });
        QVERIFY2(f, "moving to the trash did not end");
        QCOMPARE(f->code, platform::failure::kTrashRefused);
        QCOMPARE(f->path, file);
        QVERIFY2(f->message().startsWith(QDir::toNativeSeparators(file) + QStringLiteral(": ")),
                 qPrintable(f->message()));
        QCOMPARE(allBelow(top), before);
    }

    // The freedesktop trash: the file and its record, which says where it
    // was and when it went; a second file of one name gets a name of its
    // own; and a file taken out again is back where it was.
    void trashKeepsARecordAndGivesTheFileBack()
    {
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("SLUS_999.99.000 %"));
        QVERIFY(writeFile(file, "first"));
        const QString place = QFileInfo(file).canonicalFilePath();
        platform::Trashed first;
        QVERIFY(!platform::trashFile(file, &first).failed());
        QVERIFY(writeFile(file, "second"));
        platform::Trashed second;
        QVERIFY(!platform::trashFile(file, &second).failed());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(m_trash.files(),
                 (Files{{"SLUS_999.99.000 %", "first"}, {"SLUS_999.99.000 % 1", "second"}}));
        QFile info(first.info);
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = info.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        QCOMPARE(lines.value(1), "Path=" + QUrl::toPercentEncoding(place, "/"));
        QVERIFY2(QDateTime::fromString(QString::fromLatin1(lines.value(2).mid(13)), Qt::ISODate)
                         .secsTo(QDateTime::currentDateTime()) < 60,
                 lines.value(2).constData());

        // Not over a file that took its place.
        QVERIFY(writeFile(file, "a file made since"));
        QCOMPARE(platform::restoreFromTrash(second).code, platform::failure::kPathFileAccess);
        QVERIFY(QFile::remove(file));
        QVERIFY(!platform::restoreFromTrash(second).failed());
        QFile back(file);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("second"));
        QVERIFY(!QFileInfo::exists(second.info));
        QCOMPARE(m_trash.files(), (Files{{"SLUS_999.99.000 %", "first"}}));
    }

    // A state and its picture change together or not at all: where any
    // step before the new files take their places fails, both old files are
    // where they were, the trash holds none of them, and nothing written
    // for the change is left. "%1" in a reason is the failed file's path.
    void aChangeIsWholeOrNothing_data()
    {
        QTest::addColumn<int>("inodes");       // free inodes when the change begins; -1: any
        QTest::addColumn<bool>("noTrash");     // a plain file where the trash would be
        QTest::addColumn<QString>("oldState"); // "copy": another file holds its bytes
        QTest::addColumn<bool>("pictureDir");  // a directory where the picture goes
        QTest::addColumn<int>("code");         // 0: made
        QTest::addColumn<QString>("failed");   // the file the failure is about
        QTest::addColumn<QString>("reason");

        const QString s = QStringLiteral("SLUS_999.99.000");
        const QString p = QStringLiteral("SLUS_999.99.000.pic");
        const QString only = QStringLiteral("only");
        const QString copy = QStringLiteral("copy");
        QTest::newRow("both replaced, both old files in the trash")
            << -1 << false << only << false << 0 << QString() << QString();
        QTest::newRow("no room for the second new file: nothing replaced")
            << 1 << false << only << false << int(platform::failure::kPathFileAccess) << p
            << "%1: No space left on device";
        QTest::newRow("the trash takes the state, not the picture: the state comes back")
            << 3 << false << only << false << int(platform::failure::kTrashRefused) << p << "%1: *";
        QTest::newRow("no trash at all: nothing replaced")
            << -1 << true << only << false << int(platform::failure::kTrashRefused) << s << "%1: *";
        // The state is placed before the picture's rename fails: it is taken
        // out again, and the old one comes back from the trash or from
        // beside it.
        QTest::newRow("the picture cannot take its place: the state comes back from the trash")
            << -1 << false << only << true << int(platform::failure::kPathFileAccess) << p
            << "%1: *";
        QTest::newRow("the picture cannot take its place: the copied state comes back")
            << -1 << false << copy << true << int(platform::failure::kPathFileAccess) << p
            << "%1: *";
    }

    void aChangeIsWholeOrNothing()
    {
        QFETCH(int, inodes);
        QFETCH(bool, noTrash);
        QFETCH(QString, oldState);
        QFETCH(bool, pictureDir);
        QFETCH(int, code);
        QFETCH(QString, failed);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("sstates"));
        QVERIFY(QDir().mkpath(dir));
        // The state directory is the top of its file system, whose trash is
        // there: the home trash lies on another.
        Tmpfs fs(dir, "size=1m,nr_inodes=64");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString trash = QDir(dir).filePath(QStringLiteral(".Trash-%1").arg(::getuid()));
        if (noTrash) {
            QVERIFY(writeFile(trash, "x"));
        } else {
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
        }
        const QString state = QDir(dir).filePath(QStringLiteral("SLUS_999.99.000"));
        const QString picture = state + QStringLiteral(".pic");
        QVERIFY(writeFile(state, "the old state"));
        if (pictureDir)
            QVERIFY(QDir().mkdir(picture));
        else
            QVERIFY(writeFile(picture, "the old picture"));
        if (oldState == QLatin1String("copy"))
            QVERIFY(
                writeFile(QDir(dir).filePath(QStringLiteral("SLUS_999.99.001")), "the old state"));
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("new")), "new state"));
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("new.pic")), "new picture"));
        if (inodes >= 0)
            QVERIFY(fs.leaveInodes(inodes));
        const Files before = filesIn(dir);

        platform::TrashRule rule(dir);
        platform::Failure f;
        QString failedTarget;
        {
            platform::Change change(rule);
            f = change.copy(tmp.filePath(QStringLiteral("new")), state);
            if (!f.failed())
                f = change.copy(tmp.filePath(QStringLiteral("new.pic")), picture);
            if (!f.failed())
                f = change.commit();
            failedTarget = change.failedTarget();
            const QStringList both = {QFileInfo(state).fileName(), QFileInfo(picture).fileName()};
            QCOMPARE(change.trashed(), f.failed() ? QStringList() : both);
        }
        QCOMPARE(f.code, code);
        if (code == 0) {
            Files after = before;
            after[QFileInfo(state).fileName()] = "new state";
            after[QFileInfo(picture).fileName()] = "new picture";
            QCOMPARE(filesIn(dir), after);
            QCOMPARE(fixture::trashedFiles(trash).size(), 2);
            return;
        }
        const QString failedPath = QDir(dir).filePath(failed);
        QCOMPARE(failedTarget, failedPath);
        QVERIFY2(
            fixture::matches(f.message(), reason.arg(QDir::toNativeSeparators(failedPath)), {}),
            qPrintable(f.message()));
        QCOMPARE(filesIn(dir), before);
        QCOMPARE(QFileInfo(picture).isDir(), pictureDir);
        QCOMPARE(rule.trashed(), QStringList());
        QCOMPARE(fixture::trashedFiles(dir), Files());
        if (!noTrash)
            QCOMPARE(QDir(trash + QStringLiteral("/info")).entryList(QDir::Files), QStringList());
    }

    // A write that takes fewer bytes than it was given sets no error: the
    // failure is still told as what it is, with the system's words, wherever
    // a file is written.
    void shortWritesAreToldAsAFullDisk_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("copy") << "copy";
        QTest::newRow("copy through the trash rule") << "trash rule";
        QTest::newRow("picture") << "picture";
    }

    void shortWritesAreToldAsAFullDisk()
    {
        QFETCH(QString, operation);
        QTemporaryDir parent;
        const QString dir = parent.filePath(QStringLiteral("fs"));
        QVERIFY(QDir().mkpath(dir));
        // Room for part of the file: the first write takes what fits.
        QVERIFY(writeFile(parent.filePath(QStringLiteral("big")), QByteArray(256 * 1024, 'b')));
        Tmpfs fs(dir, "size=64k");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString target = QDir(dir).filePath(QStringLiteral("made"));
        QImage image(1024, 256, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        platform::TrashRule rule(dir);
        const platform::Failure f =
            operation == QLatin1String("copy")
                ? platform::copyFile(parent.filePath(QStringLiteral("big")), target)
            : operation == QLatin1String("trash rule")
                ? rule.copy(parent.filePath(QStringLiteral("big")), target)
                : platform::writeBmp(image, target);
        QCOMPARE(f.code, platform::failure::kDiskFull);
        QCOMPARE(f.message(),
                 QDir::toNativeSeparators(target) + QStringLiteral(": ") + qt_error_string(ENOSPC));
        QCOMPARE(f.reason, qt_error_string(ENOSPC));
        QCOMPARE(filesIn(dir), Files());
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
