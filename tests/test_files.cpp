// The file operations under the commands, on real files: the search for a
// file with the same bytes, the rule that keeps the only copy of anything in
// the trash, and copies that neither wait on a FIFO nor widen permissions.

#include "platform/files.h"
#include "support/tmpfs.h"
#include "support/trash.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <future>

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

        platform::KeepSafe keep(dir);
        const QString target = QDir(dir).filePath(QStringLiteral("old"));
        const platform::Failure f =
            remove ? keep.remove(target)
                   : keep.copy(QDir(dir).filePath(QStringLiteral("new")), target);
        QVERIFY2(!f.failed(), qPrintable(f.reason));

        if (remove)
            expected.remove(QStringLiteral("old"));
        else
            expected[QStringLiteral("old")] = "new state";
        QCOMPARE(filesIn(dir), expected);
        QCOMPARE(keep.trashed(), trashed ? QStringList{QStringLiteral("old")} : QStringList());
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

        const int many = platform::SameBytes::kMaxCompared;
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

        platform::KeepSafe keep(dir);
        const QStringList order =
            pictureFirst ? QStringList{picture, state} : QStringList{state, picture};
        for (const QString& name : order) {
            const QString target = QDir(dir).filePath(name);
            const QString source = QDir(dir).filePath(name == state ? QStringLiteral("new")
                                                                    : QStringLiteral("new.pic"));
            const platform::Failure f = remove ? keep.remove(target) : keep.copy(source, target);
            QVERIFY2(!f.failed(), qPrintable(f.reason));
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
        QCOMPARE(keep.trashed(), inOrder);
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
        platform::SameBytes search(tmp.path());
        QCOMPARE(search.find(tmp.filePath(QStringLiteral("wanted"))),
                 tmp.filePath(QStringLiteral("f42")));
        // Changed since the listing: no longer a copy.
        QVERIFY(writeFile(tmp.filePath(QStringLiteral("f42")), "9999"));
        QCOMPARE(search.find(tmp.filePath(QStringLiteral("wanted"))), QString());
        QCOMPARE(platform::findSameBytes(tmp.filePath(QStringLiteral("f7")), tmp.path()),
                 QString());
    }

    // A directory of several thousand files is listed in parts on several
    // threads: every ordinary file is found with its size, and what is no
    // ordinary file (a directory, a FIFO, a link to a copy) is never a copy.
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
        const platform::SameBytes search(tmp.path());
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

        platform::KeepSafe keep(dir);
        const QString target = QDir(dir).filePath(QStringLiteral("old"));
        for (const platform::Failure& f :
             {keep.copy(QDir(dir).filePath(QStringLiteral("new")), target), keep.remove(target)}) {
            QCOMPARE(f.code, platform::failure::kTrashRefused);
            QVERIFY2(f.reason.startsWith(QDir::toNativeSeparators(target) + ": "),
                     qPrintable(f.reason));
        }
        QCOMPARE(filesIn(dir), before);
        QCOMPARE(keep.trashed(), QStringList());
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
        platform::KeepSafe keep(dir);
        const platform::Failure f = keep.copy(parent.filePath(QStringLiteral("big")),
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
        const platform::Failure f = platform::moveToTrash(tmp.filePath(QStringLiteral("state")));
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
        QVERIFY2(!f.failed(), qPrintable(f.reason));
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
        QVERIFY2(f.reason.startsWith(QDir::toNativeSeparators(source) + ": "),
                 qPrintable(f.reason));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("earlier"));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
