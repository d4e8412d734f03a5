// Importing packs of states into a real state directory: what is taken, what
// is never written, the files already there, limits, cancel and failures.

#include "import/fileops.h"
#include "import/import.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/packs.h"
#include "support/tmpfs.h"
#include "support/trash.h"
#include "thumbnail/encoder.h"

#include <QStandardPaths>
#include <QTest>

using fixture::PackEntry;
using fixture::PackFormat;
using import::Skip;

using Files = QMap<QString, QByteArray>;
using Skips = QMap<Skip, int>;
using Entries = QList<PackEntry>;

// QTest carries column values in QVariants, so the types used with addColumn and QFETCH must be
// known to Qt's meta-type system. The macro specialises a template of Qt's, which is why it stands
// outside the anonymous namespace.
Q_DECLARE_METATYPE(PackFormat)
Q_DECLARE_METATYPE(Skip)
Q_DECLARE_METATYPE(import::Phase)

namespace {

// A room of its own for each test: the program's state directory, a home
// with the trash, the packs, and a file beside them that nothing may touch.
struct Sandbox {
    // Removed with all it holds when the Sandbox goes out of scope. A mount on a folder inside it
    // must be gone by then, so tests declare their Tmpfs after the Sandbox.
    QTemporaryDir root;
    // HOME and XDG_DATA_HOME belong to the whole process and are not put back: the latest Sandbox
    // decides where the trash is. Two of them alive at once would share one home.
    Sandbox()
    {
        // mkpath makes the parents too, so prog and home exist after these calls.
        QDir(root.path()).mkpath(QStringLiteral("prog/sstates"));
        QDir(root.path()).mkpath(QStringLiteral("home/.local/share"));
        QDir(root.path()).mkpath(QStringLiteral("packs"));
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
        // This is the file that "../SLUS_111.11.000" means when seen from the state directory. If
        // an import followed such a name, these bytes would change and the comparison of outside()
        // would fail.
        QFile outside(path(QStringLiteral("prog/SLUS_111.11.000")));
        if (outside.open(QIODevice::WriteOnly))
            outside.write("what was here before");
    }
    [[nodiscard]] QString path(const QString& relative) const
    {
        return QDir(root.path()).filePath(relative);
    }
    [[nodiscard]] QString stateDir() const { return path(QStringLiteral("prog/sstates")); }
    // Gives the path only; the test still has to write a pack there.
    [[nodiscard]] QString pack(const QString& name) const { return path("packs/" + name); }
    // The checks here return from put alone: a failure marks the test as failed, but the caller
    // goes on with its next line. A file already there is truncated and replaced.
    void put(const Files& files) const
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile f(QDir(stateDir()).filePath(it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(it.value()), it.value().size());
        }
    }
    // Every file in the state directory, hidden ones (a half-written file)
    // included.
    [[nodiscard]] Files states() const
    {
        Files files;
        const QDir dir(stateDir());
        // AllEntries takes in folders and System takes in broken links, so anything an import
        // leaves behind shows up here, not just plain files.
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            QFile f(dir.filePath(name));
            // What cannot be opened, such as a folder, is listed with "?" as its bytes. It then
            // fails the comparison with the expected files instead of going unseen.
            files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
        }
        return files;
    }
    // Checksums of everything but the state directory and the trash.
    [[nodiscard]] QMap<QString, QByteArray> outside() const
    {
        // The packs stay in the map along with the file beside the state directory, so a test also
        // sees whether the import changed the pack it read. Take the first snapshot after the pack
        // is written, or the pack itself counts as a change.
        QMap<QString, QByteArray> sums = fixture::checksums(root.path());
        // erase gives back the iterator after the removed entry, so the loop steps on by itself
        // only when nothing was erased.
        for (auto it = sums.begin(); it != sums.end();) {
            if (it.key().startsWith(QStringLiteral("prog/sstates/")) ||
                it.key().startsWith(QStringLiteral("home/")))
                it = sums.erase(it);
            else
                ++it;
        }
        return sums;
    }
    // The result is keyed by the names the files had in the state directory, so it compares
    // directly with the Files a test put there.
    [[nodiscard]] Files trash() const
    {
        return fixture::trashedFiles(path(QStringLiteral("home")));
    }
};

// A good state, then count states and pictures of no bytes, each its own.
QList<PackEntry> slotFiles(int count, const PackEntry& good)
{
    // The good state comes on top of count, so the list holds count + 1 entries.
    QList<PackEntry> entries{good};
    for (int i = 0; i < count; ++i) {
        // Two entries share an ID: i = 0 gives the state of SLUS_000000, i = 1 its picture, i = 2
        // the state of SLUS_000001. Six padded digits after "SLUS_" make the eleven characters an
        // ID must have.
        const QString id = QStringLiteral("SLUS_%1").arg(i / 2, 6, 10, QLatin1Char('0'));
        const QString name =
            sstates::stateFileName(id, 1) + (i % 2 ? QStringLiteral(".pic") : QString());
        // With no bytes these are skipped as empty once read, so a pack of thousands stays small
        // and writes nothing, while each entry still counts towards the limit.
        entries.append(fixture::file(name.toUtf8(), {}));
    }
    return entries;
}

// The plan is kept beside the outcome so that a test can check what the scan found, such as its
// error and the number of differing states, apart from what was then written.
struct Result {
    import::Plan plan;
    import::Outcome outcome;
};

// Takes the two steps of an import as a user would, with yes as the answer to the question about
// differing states. The default is No, so a test that expects a replacement has to pass true.
Result runImport(const QStringList& sources, const QString& stateDir, bool yes = false,
                 const import::Control& control = {},
                 const import::FileOps& files = import::platformFileOps())
{
    Result r;
    r.plan = import::scanPacks(sources, stateDir, control);
    // Called even when the scan failed or was cancelled. writePlan then writes nothing and carries
    // the plan's error or cancellation into the outcome, which is where the tests look for it.
    r.outcome = import::writePlan(r.plan, yes, files, control);
    return r;
}

// Leaves out the kinds with a count of zero. A test can so list just the skips it expects, and a
// skip of another kind still makes the maps differ.
Skips skipsOf(const import::Outcome& outcome)
{
    Skips skips;
    // The cast relies on the kinds being numbered from 0 without gaps, since the same number is
    // the index into skipped.
    for (int k = 0; k < import::kSkipKinds; ++k) {
        if (outcome.skipped[size_t(k)] > 0)
            skips.insert(Skip(k), outcome.skipped[size_t(k)]);
    }
    return skips;
}

// Byte i is the low eight bits of seed + 13 * i + i / 251. With seed 'A' (65), byte 0 is 65, byte
// 1 is 78, and byte 251 is 65 + 3263 + 1 = 3329, which leaves 1. Without the last term the bytes
// would repeat every 256, and a block written in the wrong place could go unnoticed.
QByteArray stateBytes(char seed, int size = 3000)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 13 + i / 251);
    return bytes;
}

// kA and kB have the same size and differ in every byte, so nothing that compares sizes alone can
// tell them apart.
const QByteArray kA = stateBytes('A');
const QByteArray kB = stateBytes('B');
// Two pictures with differing bytes. Some tests also use them as the bytes of a state, where only
// being different from kA and kB matters.
const QByteArray kPicA = thumbnail::patternThumbnail(1);
const QByteArray kPicB = thumbnail::patternThumbnail(2);

} // namespace

// QTest runs each private slot as a test, with a slot of the same name and "_data" supplying its
// rows; initTestCase runs once before the others. Most tests follow one path: fill a Sandbox,
// write a pack, take a snapshot, import, then compare the state directory, the trash and the rest.
class TestImport : public QObject {
    Q_OBJECT

  private slots:
    // Test mode gives QStandardPaths places of its own below the home directory. Together with the
    // HOME each Sandbox sets, this keeps the tests out of the user's real data and trash.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows also fix the order of the judgements: where a name has two things wrong with it,
    // the expected reason tells which one is looked at first.
    void entryNames_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<Skip>("skip");
        QTest::addColumn<QString>("fileName");

        // NotAState only fills the column here: entryNames compares the reason for refused names
        // alone.
        auto take = [](const char* row, const QByteArray& path, const char* name) {
            QTest::newRow(row) << path << true << Skip::NotAState << QString::fromUtf8(name);
        };
        auto refuse = [](const char* row, const QByteArray& path, Skip why) {
            QTest::newRow(row) << path << false << why << QString();
        };
        // A name is taken when it has an ID of eleven characters, then ".00" and the slot less
        // one, then perhaps ".pic". Slot 1 is therefore ".000" and slot 5 ".004".
        take("a state", "SLUS_007.67.000", "SLUS_007.67.000");
        take("slot 5's picture", "SLUS_007.67.004.pic", "SLUS_007.67.004.pic");
        // The folders are dropped: only the last part of the path becomes the file name.
        take("in a folder", "Final Fantasy/SLUS_007.67.001", "SLUS_007.67.001");
        take("in folders, blanks in them", "a/b c/d/SCES_012.37.003.pic", "SCES_012.37.003.pic");
        // The last character of this ID needs two UTF-16 units in a QString. "SLUS_007.6" and that
        // character are eleven characters but twelve units, so the length must be counted in
        // characters.
        take("an ID beyond 16 bits", "SLUS_007.6\xf0\x9f\x8e\xae.000",
             "SLUS_007.6\xf0\x9f\x8e\xae.000");
        take("the launch ID", "SLUS_999.99.002", "SLUS_999.99.002");
        refuse("a readme", "readme.txt", Skip::NotAState);
        refuse("an exported picture", "SLUS_007.67.000.bmp", Skip::NotAState);
        // Slots end at 5, so ".005" is one too many.
        refuse("slot 6", "SLUS_007.67.005", Skip::NotAState);
        refuse("a picture in capitals", "SLUS_007.67.000.PIC", Skip::NotAState);
        // "SLUS_07.67" has ten characters and "SLUS_0007.67" has twelve: one short and one over.
        refuse("an ID of ten", "SLUS_07.67.000", Skip::NotAState);
        refuse("an ID of twelve", "SLUS_0007.67.000", Skip::NotAState);
        refuse("the emulator's memory card", "epsxe000.mcr", Skip::NotAState);
        // From here on most last parts are good state names, so it is the path as a whole that
        // gets them refused. Judging only the last part would take them.
        refuse("climbing out", "../SLUS_007.67.000", Skip::UnsafeName);
        refuse("climbing from a folder", "a/../../SLUS_007.67.000", Skip::UnsafeName);
        refuse("absolute", "/home/x/.epsxe/sstates/SLUS_007.67.000", Skip::UnsafeName);
        // Backslashes and drive letters mean nothing special in a Linux file name, but the rows
        // run on every platform and expect the same refusal, so a pack is judged alike everywhere.
        refuse("absolute for Windows", "\\Users\\x\\SLUS_007.67.000", Skip::UnsafeName);
        refuse("a Windows drive", "C:SLUS_007.67.000", Skip::UnsafeName);
        refuse("climbing for Windows", "..\\SLUS_007.67.000", Skip::UnsafeName);
        // The colon stands where the underscore would be, so the ID keeps its eleven characters
        // and the colon alone is the reason.
        refuse("a stream of a file", "SLUS:007.67.000", Skip::UnsafeName);
        // The length is given because a QByteArray made from the literal alone would end at the
        // NUL, leaving a good name. Fifteen characters of name, the NUL and the "x" make 17.
        refuse("a NUL in the name", QByteArray("SLUS_007.67.000\0x", 17), Skip::UnsafeName);
        // Windows looks at the part before the first dot, whatever follows it. "CON.5678901" has
        // the eleven characters of an ID, so the shape alone would let it through.
        refuse("a device on Windows", "CON.5678901.000", Skip::UnsafeName);
        // "com1.5678901" has twelve characters and so is no ID either. UnsafeName is still
        // expected, which means unsafe names are looked for before the shape of a state.
        refuse("a port on Windows, in small letters", "dir/com1.5678901.002.pic", Skip::UnsafeName);
        // The device name must be the whole part before the first dot: "CONS_012" merely begins
        // with CON.
        take("a name that only begins like a device", "CONS_012.37.000", "CONS_012.37.000");
        refuse("port 0", "COM0.5678901.000", Skip::UnsafeName);
        refuse("printer port 0, in small letters", "lpt0.5678901.000", Skip::UnsafeName);
        // Windows reads the superscripts one, two and three as port digits as well, so they are
        // refused like COM1 and LPT3.
        refuse("a port with a superscript one", "COM\xc2\xb9.5678901.000", Skip::UnsafeName);
        refuse("a printer port with a superscript three", "dir/Lpt\xc2\xb3.567890.004.pic",
               Skip::UnsafeName);
        // No state by any measure, and still UnsafeName rather than NotAState, for the same order
        // of judgements.
        refuse("a device without an extension", "aux", Skip::UnsafeName);
        // Windows ignores blanks at the end of a device name, so they have to be cut off before
        // the comparison.
        refuse("a device with blanks before the dot", "NUL  .5678901.000", Skip::UnsafeName);
        // Just one digit after COM or LPT makes a port, so "COM10" is an ordinary name.
        take("a port of two digits", "COM10.67890.000", "COM10.67890.000");
        // The accent is encoded as C2 B4, with the same first byte as the superscripts C2 B2, C2
        // B3 and C2 B9. A check of the first byte alone would refuse it.
        take("a port with an accent that is no digit", "COM\xc2\xb4.567890.000",
             "COM\xc2\xb4.567890.000");
        // ".LUS_666.66" has eleven characters, so the name has the shape of a state; the leading
        // dot is what gets it refused.
        refuse("a hidden name", ".LUS_666.66.000", Skip::HiddenName);
        refuse("a hidden picture in a folder", "a/.LUS_666.66.000.pic", Skip::HiddenName);
        // Only the file's own name may not be hidden. The folder is dropped anyway and leaves no
        // trace in the state directory.
        take("a hidden folder", ".config/SLUS_666.66.000", "SLUS_666.66.000");
        // The shape is judged before the dot: a hidden file that is no state counts as NotAState.
        refuse("a hidden file that is no state", ".DS_Store", Skip::NotAState);
        // The newline is the eleventh character of the ID, so apart from it the name is a good
        // one. The rows down to the Arabic letter mark are built in the same way.
        refuse("a newline", "SLUS_007.6\n.000", Skip::StrangeCharacters);
        refuse("an escape", "SLUS_007.6\x1b.000", Skip::StrangeCharacters);
        refuse("a delete", "SLUS_007.6\x7f.000", Skip::StrangeCharacters);
        // U+0085 belongs to the second range of control characters, U+0080 to U+009F, which a test
        // for values below 32 misses.
        refuse("a control character of the upper half", "SLUS_007.6\xc2\x85.000",
               Skip::StrangeCharacters);
        // This and the next three characters change the direction of text, so that a name can be
        // shown in another order than it is stored.
        refuse("a right-to-left override", "SLUS_007.6\xe2\x80\xae.000", Skip::StrangeCharacters);
        refuse("a left-to-right mark", "SLUS_007.6\xe2\x80\x8e.000", Skip::StrangeCharacters);
        refuse("a right-to-left isolate", "SLUS_007.6\xe2\x81\xa7.000", Skip::StrangeCharacters);
        refuse("an Arabic letter mark", "SLUS_007.6\xd8\x9c.000", Skip::StrangeCharacters);
        // U+00A0 is the first character after the control range that ends at U+009F, so this row
        // guards the upper edge of the range.
        take("a non-breaking space", "SLUS_007.6\xc2\xa0.000", "SLUS_007.6\xc2\xa0.000");
        // U+200D comes right before the refused left-to-right mark U+200E, so this row guards the
        // lower edge of that range.
        take("a zero-width joiner", "SLUS_007.6\xe2\x80\x8d.000", "SLUS_007.6\xe2\x80\x8d.000");
        // The shape comes before the characters as well: a file that would not be taken in any
        // case is simply not a state.
        refuse("a readme with a newline", "read\nme.txt", Skip::NotAState);
        refuse("not UTF-8", "SLUS_007.6\xff.000", Skip::NotUtf8);
        // The file's own name is fine here. The path is decoded as a whole, so a folder that is
        // not UTF-8 is enough to refuse the entry.
        refuse("a folder not UTF-8", "caf\xe9/SLUS_007.67.000", Skip::NotUtf8);
        refuse("a name the library could not convert", QByteArray(), Skip::NotUtf8);
    }
    void entryNames()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, taken);
        QFETCH(Skip, skip);
        QFETCH(QString, fileName);
        const import::EntryName e = import::classifyEntryName(path);
        QCOMPARE(e.taken, taken);
        if (taken) {
            QCOMPARE(e.fileName, fileName);
            // Builds the name again from the three parts, to show that nothing was lost in taking
            // it apart. Slots count from 1 and names from 0: slot 5 with its picture gives ".00",
            // "4" and ".pic".
            QCOMPARE(e.gameId + QStringLiteral(".00") + QString::number(e.slot - 1) +
                         (e.picture ? QStringLiteral(".pic") : QString()),
                     fileName);
        } else {
            QCOMPARE(e.skip, skip);
        }
    }

    // A loose file's own name is judged as a pack's entry is.
    void looseNames_data()
    {
        // The name of a loose file comes as a QString, decoded already, so there is no row for
        // bytes that are not UTF-8.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<Skip>("skip");
        // A plain literal streamed into a row is stored as a QString, as this column needs. The
        // QByteArray column of entryNames has to be given its type explicitly.
        QTest::newRow("a state") << "SLUS_007.67.000" << true << Skip::NotAState;
        QTest::newRow("a hidden state") << ".LUS_007.67.000" << false << Skip::HiddenName;
        QTest::newRow("a newline") << "SLUS_007.6\n.000" << false << Skip::StrangeCharacters;
        QTest::newRow("a right-to-left override")
            << QStringLiteral("SLUS_007.6\u202e.000") << false << Skip::StrangeCharacters;
        QTest::newRow("port 0") << "com0.5678901.000" << false << Skip::UnsafeName;
        QTest::newRow("a port with a superscript two")
            << QStringLiteral("COM\u00b2.5678901.000") << false << Skip::UnsafeName;
    }
    void looseNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QFETCH(Skip, skip);
        const import::EntryName e = import::classifyFileName(name);
        QCOMPARE(e.taken, taken);
        if (!taken)
            QCOMPARE(e.skip, skip);
        // No file is made at this path, so the answer has to come from the name. It must agree
        // with classifyFileName, or a file would be offered for import and then refused.
        QCOMPARE(import::isImportable(QStringLiteral("/downloads/") + name), taken);
    }

    // The same pack in every kind the tests can write: states and pictures,
    // in folders and not, a folder entry and a readme.
    void importsPacks_data()
    {
        QTest::addColumn<PackFormat>("format");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("zip") << PackFormat::Zip << "pack.zip";
        QTest::newRow("7z") << PackFormat::SevenZip << "pack.7z";
        QTest::newRow("tar.gz") << PackFormat::TarGz << "pack.tar.gz";
        QTest::newRow("tar.bz2") << PackFormat::TarBz2 << "pack.tar.bz2";
        QTest::newRow("tar.xz") << PackFormat::TarXz << "pack.tar.xz";
        QTest::newRow("tar") << PackFormat::Tar << "pack.tar";
    }
    void importsPacks()
    {
        QFETCH(PackFormat, format);
        QFETCH(QString, fileName);
        Sandbox box;
        // The pack brings slots 1 and 2 of this game but not slot 4, so this file must come
        // through the import untouched.
        box.put({{"SLUS_007.67.003", kB}});
        const QString pack = box.pack(fileName);
        // The states lie at the top, in one folder and in two. All of them are to land directly in
        // the state directory, under their own names.
        QVERIFY(fixture::writePack(pack, format,
                                   {fixture::special("SLUS_007.67/", PackEntry::Folder),
                                    fixture::file("SLUS_007.67/SLUS_007.67.000", kA),
                                    fixture::file("SLUS_007.67/SLUS_007.67.000.pic", kPicA),
                                    fixture::file("SLUS_007.67/SLUS_007.67.001", kB),
                                    fixture::file("Readme.txt", "Unzip to sstates"),
                                    fixture::file("SCES_012.37.004", kB),
                                    fixture::file("SCES_012.37.004.pic", kPicB),
                                    fixture::file("extra/deep/SLPS_000.01.002", kA)}));
        // Taken once the pack exists, so that the pack is part of what must stay the same.
        const auto before = box.outside();

        const Result r = runImport({pack}, box.stateDir());
        QCOMPARE(r.plan.error, QString());
        QCOMPARE(r.plan.differing, 0);
        QCOMPARE(box.states(), (Files{{"SLUS_007.67.000", kA},
                                      {"SLUS_007.67.000.pic", kPicA},
                                      {"SLUS_007.67.001", kB},
                                      {"SLUS_007.67.003", kB},
                                      {"SCES_012.37.004", kB},
                                      {"SCES_012.37.004.pic", kPicB},
                                      {"SLPS_000.01.002", kA}}));
        // The six files are the seven now there less the one that was there before. The games are
        // sorted by ID, not in the order of the pack, and the folder entry is not counted among
        // the skipped files.
        QCOMPARE(import::summaryText(r.outcome),
                 QStringLiteral("Imported 6 files for 3 games: SCES_012.37, SLPS_000.01, "
                                "SLUS_007.67.\r\nSkipped 1 file:\r\n    not states: 1"));
        QCOMPARE(box.outside(), before);
        QCOMPARE(box.trash(), Files());
    }

    // What a hostile pack holds is never written; the rest of it is.
    void hostilePacks_data()
    {
        QTest::addColumn<PackFormat>("format");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<Files>("written");
        QTest::addColumn<Skips>("skipped");

        // Stands last in many of the packs, which shows that a refused entry does not end the
        // reading.
        const PackEntry good = fixture::file("SLUS_222.22.000", kA);
        const Files goodOnly{{"SLUS_222.22.000", kA}};
        // Zip and tar store names and links each in their own way, so these rows are run for both.
        for (PackFormat format : {PackFormat::Zip, PackFormat::TarGz}) {
            const QByteArray kind = format == PackFormat::Zip ? " (zip)" : " (tar.gz)";
            // The first name leads to the file the Sandbox put beside the state directory, which
            // would hold kB afterwards if the name were followed.
            QTest::newRow("climbing and absolute names" + kind)
                << format << Entries{fixture::file("../SLUS_111.11.000", kB),
                                     fixture::file("a/../../SLUS_111.11.001", kB),
                                     fixture::file("/tmp/SLUS_111.11.002", kB),
                                     fixture::file("..\\SLUS_111.11.003", kB),
                                     fixture::file("C:\\SLUS_111.11.004", kB),
                                     good}
                << goodOnly << Skips{{Skip::UnsafeName, 5}};
            // The entries have good state names, so only their being links can get them refused.
            // Neither target is followed or read.
            QTest::newRow("a symbolic link" + kind)
                << format
                << Entries{fixture::special("SLUS_111.11.000", PackEntry::Symlink, "/etc/passwd"),
                           fixture::special("SLUS_111.11.001", PackEntry::Symlink,
                                            "../SLUS_111.11.000"),
                           good}
                << goodOnly << Skips{{Skip::Link, 2}};
            QTest::newRow("names that are not UTF-8" + kind)
                << format
                << Entries{fixture::file("SLUS_111.1\xff.000", kB),
                           fixture::file("caf\xe9/SLUS_111.11.001", kB), good}
                << goodOnly << Skips{{Skip::NotUtf8, 2}};
            // Both files would land on the same name, and nothing tells which one is meant, so
            // neither is taken. That leaves the picture without a state, and it is skipped in
            // turn.
            QTest::newRow("two differing files of one name" + kind)
                << format
                << Entries{fixture::file("a/SLUS_111.11.000", kA),
                           fixture::file("b/SLUS_111.11.000", kB),
                           fixture::file("a/SLUS_111.11.000.pic", kPicA), good}
                << goodOnly << Skips{{Skip::Conflicting, 2}, {Skip::PictureAlone, 1}};
        }
        QTest::newRow("hidden names and strange characters")
            << PackFormat::Zip << Entries{fixture::file(".LUS_111.11.000", kB),
                                          fixture::file(".LUS_111.11.000.pic", kPicB),
                                          fixture::file("SLUS_111.1\n.000", kB),
                                          fixture::file("SLUS_111.1\x1b.001", kB),
                                          fixture::file("LPT0.1111111.000", kB),
                                          good}
            << goodOnly
            << Skips{{Skip::HiddenName, 2}, {Skip::StrangeCharacters, 2}, {Skip::UnsafeName, 1}};
        // The empty state is no reason to ask about the one there.
        QTest::newRow("empty states and pictures")
            << PackFormat::Zip << Entries{fixture::file("SLUS_111.11.000", {}),
                                          fixture::file("SLUS_111.11.000.pic", kPicA),
                                          fixture::file("SLUS_222.22.000.pic", {}),
                                          fixture::file("SLUS_333.33.000", {}),
                                          fixture::file("empty.txt", {}),
                                          good}
            << goodOnly << Skips{{Skip::Empty, 3}, {Skip::PictureAlone, 1}, {Skip::NotAState, 1}};
        // The link leads to a good state in the same pack, put before it because a tar hard link
        // refers to an earlier entry. It is still skipped, not resolved to the bytes of that
        // state.
        QTest::newRow("a hard link")
            << PackFormat::TarGz
            << Entries{good,
                       fixture::special("SLUS_111.11.000", PackEntry::Hardlink, "SLUS_222.22.000")}
            << goodOnly << Skips{{Skip::Link, 1}};
        QTest::newRow("a device and a FIFO")
            << PackFormat::TarGz
            << Entries{fixture::special("SLUS_111.11.000", PackEntry::CharDevice),
                       fixture::special("SLUS_111.11.001", PackEntry::Fifo), good}
            << goodOnly << Skips{{Skip::NotOrdinary, 2}};
        // With equal bytes it does not matter which one is taken: one is written and the other
        // counted as repeated, unlike the two conflicting files above.
        QTest::newRow("the same file twice") << PackFormat::Zip
                                             << Entries{fixture::file("a/SLUS_222.22.000", kA),
                                                        fixture::file("b/SLUS_222.22.000", kA)}
                                             << goodOnly << Skips{{Skip::Repeated, 1}};
        QTest::newRow("a picture without its state")
            << PackFormat::SevenZip << Entries{good, fixture::file("SLUS_111.11.000.pic", kPicA)}
            << goodOnly << Skips{{Skip::PictureAlone, 1}};
    }
    void hostilePacks()
    {
#ifdef Q_OS_WIN
        // The test for the beginning of the tag covers both rows of that name, the zip one and the
        // tar.gz one.
        if (QByteArray(QTest::currentDataTag()).startsWith("names that are not UTF-8"))
            QSKIP("libarchive decodes names by the Windows code page there: not yet checked under "
                  "Wine");
#endif
        QFETCH(PackFormat, format);
        QFETCH(Entries, entries);
        QFETCH(Files, written);
        QFETCH(Skips, skipped);
        Sandbox box;
        // Of all the rows only the one with empty states names this slot. Its SLUS_333.33.000 has
        // no bytes and must neither replace kB nor count as differing.
        const Files there{{"SLUS_333.33.000", kB}, {"SLUS_333.33.000.pic", kPicB}};
        box.put(there);
        // The name has no extension whatever the format, so the kind of pack must be recognised by
        // its contents.
        const QString pack = box.pack(QStringLiteral("hostile"));
        QVERIFY(fixture::writePack(pack, format, entries));
        const auto before = box.outside();

        const Result r = runImport({pack}, box.stateDir());
        QCOMPARE(r.plan.error, QString());
        QCOMPARE(r.plan.differing, 0);
        Files expected = there;
        // Merges the two maps, so the test expects the files there before and the ones the row
        // says are written.
        expected.insert(written);
        QCOMPARE(box.states(), expected);
        QCOMPARE(skipsOf(r.outcome), skipped);
        QCOMPARE(box.outside(), before);
        QCOMPARE(box.trash(), Files());
    }

    // Each pack stops the import before anything is written, even the good
    // state it holds first.
    void bombs_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("hideSize");
        QTest::addColumn<QString>("message");
        // Put first in a pack so that an import which wrote while it read would have written this
        // state before it met the limit.
        const PackEntry good = fixture::file("SLUS_222.22.000", kA);
        const qint64 gigabyte = qint64(1) << 30;
        // Zeros compress to very little, so the pack itself stays small and only its contents
        // break the limit. The limit for one state is reported, not the one for the whole pack.
        QTest::newRow("a state of a gigabyte of zeros")
            << Entries{good, fixture::zeros("SLUS_111.11.000", gigabyte)} << false
            << "%1 holds SLUS_111.11.000, which is larger than 64 MB: nothing was imported.";
        // The size recorded in the zip is made a small one, so the limit has to hold for the bytes
        // that really come out and not for the size the pack states.
        QTest::newRow("a gigabyte behind a small size")
            << Entries{fixture::zeros("SLUS_111.11.000", gigabyte)} << true
            << "%1 holds SLUS_111.11.000, which is larger than 64 MB: nothing was imported.";
        // A readme would be skipped, but its bytes still count towards the total. The limit of 64
        // MB does not apply to it, as the message about the whole pack shows.
        QTest::newRow("a readme of a gigabyte")
            << Entries{good, fixture::zeros("readme.txt", gigabyte + 1)} << false
            << "%1 expands to more than 1 GB: nothing was imported.";
        Entries many{good};
        // At 60 MB each file stays below the limit of 64 MB, so only the total can stop the
        // import: 17 of them make 1020 MB, and the 18th brings 1080 MB, past 1024. The numbered
        // folders keep the paths apart although i % 5 repeats the file names.
        for (int i = 0; i < 18; ++i)
            many.append(fixture::zeros(QByteArray::number(i) + "/SLUS_111.11.00" +
                                           QByteArray::number(i % 5),
                                       qint64(60) << 20));
        QTest::newRow("states of 60 MB past a gigabyte")
            << many << false << "%1 expands to more than 1 GB: nothing was imported.";
        // With the good state this is two more than the limit. The entries have no bytes, so their
        // number alone is what stops the import.
        QTest::newRow("more states and pictures than a player could have")
            << slotFiles(import::kMaxSlotFiles + 1, good) << false
            << "%1 holds more than 10,000 states and pictures: nothing was imported.";
    }
    void bombs()
    {
        QFETCH(Entries, entries);
        QFETCH(bool, hideSize);
        QFETCH(QString, message);
        Sandbox box;
        // Has the name several of the packs use for their large state, so a replacement or a
        // truncated file would show here.
        const Files there{{"SLUS_111.11.000", kB}};
        box.put(there);
        const QString pack = box.pack(QStringLiteral("bomb.zip"));
        QVERIFY(fixture::writePack(pack, PackFormat::Zip, entries));
        if (hideSize)
            QVERIFY(fixture::hideZipSize(pack, 1000));
        const auto before = box.outside();

        // Yes is given in advance, so that the state there cannot owe its survival to the answer
        // No.
        const Result r = runImport({pack}, box.stateDir(), true);
        QCOMPARE(import::summaryText(r.outcome), message.arg(QDir::toNativeSeparators(pack)));
        QCOMPARE(box.states(), there);
        QCOMPARE(box.outside(), before);
        QCOMPARE(box.trash(), Files());
    }

    // One question for the pack; what it replaces goes to the trash, and a
    // picture never stays beside a state it does not show.
    void existingFiles_data()
    {
        // Each row goes from the files there, through the pack and the answer, to the files
        // afterwards and the trash. differing counts slots, not files: a state and its picture
        // that both differ are 1.
        QTest::addColumn<Files>("there");
        QTest::addColumn<Entries>("pack");
        QTest::addColumn<int>("differing");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<Files>("after");
        QTest::addColumn<Files>("trashed");
        QTest::addColumn<Skips>("skipped");
        QTest::addColumn<QStringList>("kept"); // held elsewhere too, as an earlier version

        const QString s = QStringLiteral("SLUS_007.67.000");
        const QString p = QStringLiteral("SLUS_007.67.000.pic");
        const Files old{{s, kA}, {p, kPicA}};
        const Entries same{fixture::file(s.toUtf8(), kA), fixture::file(p.toUtf8(), kPicA)};
        const Entries other{fixture::file(s.toUtf8(), kB), fixture::file(p.toUtf8(), kPicB)};
        const Entries stateAlone{fixture::file(s.toUtf8(), kB)};
        const Entries newPicture{fixture::file(s.toUtf8(), kA), fixture::file(p.toUtf8(), kPicB)};

        // Nothing differs, so the Yes has nothing to act on: no file is replaced or sent to the
        // trash, and both are counted as already there.
        QTest::newRow("the same bytes are left alone")
            << old << same << 0 << true << old << Files() << Skips{{Skip::AlreadyThere, 2}}
            << QStringList();
        // Declined counts the slot once although two files were kept; declinedSummary checks how
        // the text gives both numbers.
        QTest::newRow("a differing state is kept on No")
            << old << other << 1 << false << old << Files() << Skips{{Skip::Declined, 1}}
            << QStringList();
        QTest::newRow("a differing state is replaced on Yes, the earlier to the trash")
            << old << other << 1 << true << Files{{s, kB}, {p, kPicB}} << old << Skips()
            << QStringList();
        // The earlier picture shows the earlier state. Left in place it would stand beside kB, so
        // it goes to the trash along with kA.
        QTest::newRow("a state without a picture takes the earlier picture away")
            << old << stateAlone << 1 << true << Files{{s, kB}} << old << Skips() << QStringList();
        // No state is lost here, so there is nothing to ask about and differing is 0. The stray
        // picture still goes to the trash, even without a Yes, as it does not belong to the new
        // state.
        QTest::newRow("a new state beside a stray picture")
            << Files{{p, kPicA}} << stateAlone << 0 << false << Files{{s, kB}} << Files{{p, kPicA}}
            << Skips() << QStringList();
        // A change of the picture alone makes the slot differ. Only the earlier picture goes to
        // the trash; the state is counted as already there and not written again.
        QTest::newRow("the same state with another picture is asked about")
            << old << newPicture << 1 << true << Files{{s, kA}, {p, kPicB}} << Files{{p, kPicA}}
            << Skips{{Skip::AlreadyThere, 1}} << QStringList();
        // The earlier files are mere copies of another game's slot (an
        // earlier import of it, say): nothing is lost without the trash.
        const Files copied{
            {s, kA}, {p, kPicA}, {"SCES_012.37.001", kA}, {"SCES_012.37.001.pic", kPicA}};
        QTest::newRow("a differing copy of another file is replaced, not trashed")
            << copied << other << 1 << true
            << Files{{s, kB}, {p, kPicB}, {"SCES_012.37.001", kA}, {"SCES_012.37.001.pic", kPicA}}
            << Files() << Skips() << QStringList();
        // The pack brings no picture, so the earlier one has to leave. Its bytes remain in
        // SCES_012.37.001.pic, and so the trash stays empty.
        QTest::newRow("a picture that is a copy goes for good with its state")
            << copied << stateAlone << 1 << true
            << Files{{s, kB}, {"SCES_012.37.001", kA}, {"SCES_012.37.001.pic", kPicA}} << Files()
            << Skips() << QStringList();
        QTest::newRow("a differing state kept as an earlier version is replaced, not trashed")
            << old << other << 1 << true << Files{{s, kB}, {p, kPicB}} << Files() << Skips()
            << QStringList{s, p};
        // Each file is judged by itself: the state is held elsewhere and is simply replaced, while
        // its picture is not and goes to the trash.
        QTest::newRow("only what is kept elsewhere goes without the trash")
            << old << other << 1 << true << Files{{s, kB}, {p, kPicB}} << Files{{p, kPicA}}
            << Skips() << QStringList{s};
        // The same slot number and other bytes in another game are no reason to ask: files are
        // compared by their whole name.
        QTest::newRow("other games stay as they are")
            << Files{{"SCES_012.37.000", kA}} << other << 0 << false
            << Files{{"SCES_012.37.000", kA}, {s, kB}, {p, kPicB}} << Files() << Skips()
            << QStringList();
    }
    void existingFiles()
    {
#ifdef Q_OS_WIN
        QSKIP("the import moves the old files to the system's trash, and Wine has none (it answers "
              "\"Not implemented\")");
#endif
        QFETCH(Files, there);
        QFETCH(Entries, pack);
        QFETCH(int, differing);
        QFETCH(bool, yes);
        QFETCH(Files, after);
        QFETCH(Files, trashed);
        QFETCH(Skips, skipped);
        QFETCH(QStringList, kept);
        Sandbox box;
        box.put(there);
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(path, PackFormat::Zip, pack));

        // The function tells the import which files are held elsewhere too, here by the file name
        // alone. It refers to kept, which therefore has to outlive files.
        const import::FileOps files = import::platformFileOps(
            [&](const QString& file) { return kept.contains(QFileInfo(file).fileName()); });
        const Result r = runImport({path}, box.stateDir(), yes, {}, files);
        QCOMPARE(r.plan.differing, differing);
        QCOMPARE(box.states(), after);
        QCOMPARE(box.trash(), trashed);
        QCOMPARE(skipsOf(r.outcome), skipped);
        // What the import reports as trashed has to agree in number with what really lies in the
        // trash.
        QCOMPARE(r.outcome.trashed.size(), trashed.size());
    }

    // As many as a player may have: read through, nothing but the good
    // state written.
    void slotFilesUpToTheLimit()
    {
        Sandbox box;
        const QString pack = box.pack(QStringLiteral("many.zip"));
        // The good state makes up the last one, so the pack holds exactly kMaxSlotFiles entries.
        // The matching row of bombs_data goes past that and is refused.
        QVERIFY(fixture::writePack(
            pack, PackFormat::Zip,
            slotFiles(import::kMaxSlotFiles - 1, fixture::file("SLUS_222.22.000", kA))));
        const Result r = runImport({pack}, box.stateDir());
        QCOMPARE(r.plan.error, QString());
        QCOMPARE(box.states(), (Files{{"SLUS_222.22.000", kA}}));
        QCOMPARE(skipsOf(r.outcome), (Skips{{Skip::Empty, import::kMaxSlotFiles - 1}}));
    }

    // The question names the slots and says where the earlier files go.
    void question_data()
    {
        QTest::addColumn<Files>("there");
        QTest::addColumn<Entries>("pack");
        QTest::addColumn<QString>("question");

        auto state = [](const char* id, int slot) { return sstates::stateFileName(id, slot); };
        auto entry = [](const QString& name, const QByteArray& bytes) {
            return fixture::file(name.toUtf8(), bytes);
        };
        const QString s1 = state("SLUS_007.67", 1);
        QTest::newRow("one state")
            << Files{{s1, kA}} << Entries{entry(s1, kB)}
            << "1 state already exists and differs: SLUS_007.67 slot 1. Replace it? The earlier "
               "one goes to the trash.";
        // Only the picture differs, yet the question speaks of a state, as the slot is what gets
        // asked about.
        QTest::newRow("a picture of the same state")
            << Files{{s1, kA}, {s1 + ".pic", kPicA}}
            << Entries{entry(s1, kA), entry(s1 + ".pic", kPicB)}
            << "1 state already exists and differs: SLUS_007.67 slot 1. Replace it? The earlier "
               "one goes to the trash.";
        // Of the six files in the pack, slot 2 has the bytes already there and slot 3 is new, and
        // the picture belongs to slot 1, which leaves three states. The seeds 'p', 'q' and 'r'
        // keep the earlier states from being copies of one another, which would change the words
        // about the trash.
        QTest::newRow("a state with its picture, and two more of two games")
            << Files{{s1, stateBytes('p')},
                     {s1 + ".pic", kPicA},
                     {state("SLUS_007.67", 4), stateBytes('q')},
                     {state("SCES_012.37", 5), stateBytes('r')},
                     {state("SLUS_007.67", 2), kB}}
            << Entries{entry(s1, kB),
                       entry(s1 + ".pic", kPicB),
                       entry(state("SLUS_007.67", 4), kB),
                       entry(state("SCES_012.37", 5), kB),
                       entry(state("SLUS_007.67", 2), kB),
                       entry(state("SLUS_007.67", 3), kB)}
            << "3 states already exist and differ: SCES_012.37 slot 5; SLUS_007.67 slots 1 and 4. "
               "Replace them? The earlier ones go to the trash.";
        Files many;
        Entries manyPack;
        // Game 0 has three slots and the other six have one, nine states in all. The seeds do not
        // meet: game 0 uses 'a' + 1 to 'a' + 3, game 1 'a' + 4, game 2 'a' + 7, so no earlier
        // state is a copy of another.
        for (int g = 0; g < 7; ++g) {
            const QString id = QStringLiteral("SLUS_000.0%1").arg(g);
            for (int slot = 1; slot <= (g == 0 ? 3 : 1); ++slot) {
                many.insert(sstates::stateFileName(id, slot), stateBytes(char('a' + g * 3 + slot)));
                manyPack.append(entry(sstates::stateFileName(id, slot), kB));
            }
        }
        // The question names five games and then gives just the number of the rest: seven less
        // five are the "2 more games".
        QTest::newRow("seven games")
            << many << manyPack
            << "9 states already exist and differ: SLUS_000.00 slots 1, 2 and 3; SLUS_000.01 slot "
               "1; SLUS_000.02 slot 1; SLUS_000.03 slot 1; SLUS_000.04 slot 1; and 2 more games. "
               "Replace them? The earlier ones go to the trash.";
        // The earlier state is also another game's slot: nothing to find in
        // the trash afterwards, and the player is told so beforehand.
        QTest::newRow("one state held elsewhere too")
            << Files{{s1, kA}, {state("SCES_012.37", 1), kA}} << Entries{entry(s1, kB)}
            << "1 state already exists and differs: SLUS_007.67 slot 1. Replace it? The earlier "
               "one is replaced without the trash: its bytes are in another file of the state "
               "directory too.";
        // Both earlier states hold kA. The copy that counts is that of SCES_012.37, which the pack
        // does not touch and which is still there after both are replaced.
        QTest::newRow("two states held elsewhere too")
            << Files{{s1, kA}, {state("SLUS_007.67", 2), kA}, {state("SCES_012.37", 1), kA}}
            << Entries{entry(s1, kB), entry(state("SLUS_007.67", 2), kB)}
            << "2 states already exist and differ: SLUS_007.67 slots 1 and 2. Replace them? The "
               "earlier ones are replaced without the trash: their bytes are in other files of "
               "the state directory too.";
        // Only kB, the earlier slot 2, is also in a file that stays. The pack itself brings kA,
        // the earlier bytes of slot 1, into slots 2 and 3, but slot 1 still goes to the trash:
        // what the pack brings does not count as held elsewhere.
        QTest::newRow("one of three held elsewhere too")
            << Files{{s1, kA},
                     {state("SLUS_007.67", 2), kB},
                     {state("SLUS_007.67", 3), kPicA},
                     {state("SCES_012.37", 1), kB}}
            << Entries{entry(s1, kPicB), entry(state("SLUS_007.67", 2), kA),
                       entry(state("SLUS_007.67", 3), kA)}
            << "3 states already exist and differ: SLUS_007.67 slots 1, 2 and 3. Replace them? "
               "The earlier ones go to the trash, except that of SLUS_007.67 slot 2, which is "
               "replaced without the trash: its bytes are in another file of the state directory "
               "too.";
        // The exception names its slots in the same way as the list before it, game by game, with
        // "those", "are" and "their" now that there are two.
        QTest::newRow("two of three held elsewhere too")
            << Files{{s1, kA},
                     {state("SLUS_007.67", 2), kB},
                     {state("SCES_012.37", 3), kPicA},
                     {state("SCES_012.37", 1), kB},
                     {state("SCES_012.37", 2), kA}}
            << Entries{entry(s1, kPicB), entry(state("SLUS_007.67", 2), kA),
                       entry(state("SCES_012.37", 3), kA)}
            << "3 states already exist and differ: SCES_012.37 slot 3; SLUS_007.67 slots 1 and 2. "
               "Replace them? The earlier ones go to the trash, except those of SLUS_007.67 slots "
               "1 and 2, which are replaced without the trash: their bytes are in other files of "
               "the state directory too.";
    }
    void question()
    {
        QFETCH(Files, there);
        QFETCH(Entries, pack);
        QFETCH(QString, question);
        Sandbox box;
        box.put(there);
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(path, PackFormat::Zip, pack));
        const import::Plan plan = import::scanPacks({path}, box.stateDir());
        // The question is only meant for a plan with differing states, so this makes sure that the
        // row has one.
        QVERIFY(plan.differing > 0);
        QCOMPARE(import::replaceQuestion(plan, import::platformFileOps()), question);
        // Scanning and asking must leave the directory as it was, since the player may still say
        // No.
        QCOMPARE(box.states(), there);
    }

    // The question and the summary name each game with its title where one
    // is known, and by its ID alone where none is.
    void messagesNameGamesWithTheirTitles()
    {
        auto state = [](const char* id, int slot) { return sstates::stateFileName(id, slot); };
        auto entry = [](const QString& name, const QByteArray& bytes) {
            return fixture::file(name.toUtf8(), bytes);
        };
        Sandbox box;
        const QString s1 = state("SLUS_007.67", 1);
        box.put({{s1, kA}, {state("SCES_012.37", 2), kA}});
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(path, PackFormat::Zip,
                                   {entry(s1, kB), entry(state("SCES_012.37", 2), kB),
                                    entry(state("SLUS_004.02", 1), kA),
                                    entry(state("SLES_000.01", 1), kA)}));
        // Two of the four games get a title, one among the differing states and one among the new
        // ones, so both texts have a game with a title and one without.
        sstates::Titles titles;
        titles.add({QStringLiteral("SLUS_007.67"), QStringLiteral("Gran Turismo (USA)")});
        titles.add({QStringLiteral("SLUS_004.02"), QStringLiteral("Tekken 3 (USA)")});
        const import::Plan plan = import::scanPacks({path}, box.stateDir());
        QVERIFY(
            import::replaceQuestion(plan, import::platformFileOps(), titles)
                .startsWith(QStringLiteral("2 states already exist and differ: SCES_012.37 "
                                           "slot 2; SLUS_007.67 (Gran Turismo (USA)) slot 1.")));
        // The answer No holds back the two differing states only. The two new ones are written
        // regardless, from the same plan the question was made of.
        const import::Outcome outcome = import::writePlan(plan, false, import::platformFileOps());
        QVERIFY(import::summaryText(outcome, titles)
                    .startsWith(QStringLiteral(
                        "Imported 2 files for 2 games: SLES_000.01, SLUS_004.02 (Tekken 3 "
                        "(USA)).")));
    }

    // A state kept with its picture is one state, and two files.
    void declinedSummary()
    {
        Sandbox box;
        const QString s = QStringLiteral("SLUS_007.67.000");
        // Slot 1 has a picture and slot 2 has none, so declining keeps two states in three files.
        // With the note that is no state, four files are skipped.
        box.put({{s, kA}, {s + ".pic", kPicA}, {"SLUS_007.67.001", kA}});
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(
            path, PackFormat::Zip,
            {fixture::file(s.toUtf8(), kB), fixture::file("SLUS_007.67.000.pic", kPicB),
             fixture::file("SLUS_007.67.001", kB), fixture::file("notes.txt", "hi")}));
        const Result r = runImport({path}, box.stateDir(), false);
        QCOMPARE(
            import::summaryText(r.outcome),
            QStringLiteral("No files were imported.\r\nSkipped 4 files:\r\n    not states: 1\r\n"
                           "    differing states you kept: 2 (3 files)"));
    }

    // Loose state files dropped beside a pack are one import with it.
    void looseFiles()
    {
        Sandbox box;
        QDir(box.root.path()).mkpath(QStringLiteral("downloads"));
        const QString loose = box.path(QStringLiteral("downloads/SCES_012.37.001"));
        // It gets the bytes of a state below, but neither its name nor its contents make it a
        // state file or a pack.
        const QString readme = box.path(QStringLiteral("downloads/notes.txt"));
        for (const auto& [path, bytes] : {std::pair{loose, kA}, std::pair{readme, kB}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        const QString pack = box.pack(QStringLiteral("pack.7z"));
        QVERIFY(
            fixture::writePack(pack, PackFormat::SevenZip, {fixture::file("SLUS_007.67.000", kB)}));

        const Result r = runImport({loose, pack}, box.stateDir());
        QCOMPARE(box.states(), (Files{{"SCES_012.37.001", kA}, {"SLUS_007.67.000", kB}}));
        // The games come sorted by ID, whether they came from a loose file or from the pack.
        QCOMPARE(r.outcome.games, (QStringList{"SCES_012.37", "SLUS_007.67"}));

        // A file that is neither stops the import, naming it.
        const Result bad = runImport({readme}, box.stateDir());
        // What follows the colon is not compared, as the reason is not this test's concern. The
        // whole text is shown if the check fails.
        QVERIFY2(bad.outcome.error.startsWith(QDir::toNativeSeparators(readme) +
                                              QStringLiteral(" could not be read: ")),
                 qPrintable(bad.outcome.error));
    }

    // Cancelled while reading, nothing is written; while writing, the files
    // written before stay whole and the one under way is gone.
    void cancel_data()
    {
        QTest::addColumn<import::Phase>("phase");
        QTest::addColumn<int>("filesBefore");
        QTest::newRow("while reading") << import::Phase::Reading << 0;
        QTest::newRow("in the third file") << import::Phase::Writing << 2;
    }
    void cancel()
    {
        QFETCH(import::Phase, phase);
        QFETCH(int, filesBefore);
        Sandbox box;
        // A megabyte for each file leaves room for progress to be reported in the middle of one,
        // which is where the cancel has to come.
        const QByteArray big = stateBytes('C', 1 << 20);
        Entries entries;
        for (int i = 0; i < 5; ++i)
            entries.append(
                fixture::file(sstates::stateFileName("SLUS_007.67", i + 1).toUtf8(), big));
        const QString pack = box.pack(QStringLiteral("pack.tar"));
        QVERIFY(fixture::writePack(pack, PackFormat::Tar, entries));

        // The import is given only a pointer to this flag, so it must live until runImport
        // returns. The progress function sets it from inside the import.
        std::atomic_bool stop{false};
        import::Control control;
        control.cancel = &stop;
        // done adds up over the files of a phase. For the third file the flag is set from 2 *
        // 1,048,576 + 524,288 = 2,621,440 bytes on; while reading, from 524,288 on.
        control.progress = [&](import::Phase now, qint64 done, qint64) {
            // Half way into the file after filesBefore.
            if (now == phase && done >= big.size() * filesBefore + big.size() / 2)
                stop = true;
        };
        const Result r = runImport({pack}, box.stateDir(), false, control);
        QVERIFY(r.outcome.cancelled);
        Files expected;
        for (int i = 0; i < filesBefore; ++i)
            expected.insert(sstates::stateFileName("SLUS_007.67", i + 1), big);
        // states() lists hidden files too, so a half-written third file under a temporary name
        // would show up here.
        QCOMPARE(box.states(), expected);
        QVERIFY(import::summaryText(r.outcome).startsWith(
            filesBefore > 0 ? QStringLiteral("The import was cancelled; the "
                                             "files written before are kept.")
                            : QStringLiteral("The import was cancelled.\r\n"
                                             "No files were imported.")));
    }

    // A full disk: the files that did not fit are named, each file there is
    // whole, and nothing half-written is left.
    void fullDisk()
    {
        Sandbox box;
        // Mounted over the state directory before anything is put there. It is declared after box
        // and so destroyed before it, while the folder it is mounted on still exists.
        Tmpfs disk(box.stateDir(), "size=512k");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        // Five files of 200 KB need 1000 KB. Two fit in the 512 KB of the file system, and the
        // third would take 600 KB.
        const QByteArray big = stateBytes('D', 200 * 1024);
        const QString pack = box.pack(QStringLiteral("pack.zip"));
        Entries entries;
        QStringList names;
        for (int i = 0; i < 5; ++i) {
            names.append(sstates::stateFileName("SCES_012.37", i + 1));
            entries.append(fixture::file(names.last().toUtf8(), big));
        }
        QVERIFY(fixture::writePack(pack, PackFormat::Zip, entries));

        const Result r = runImport({pack}, box.stateDir());
        const Files after = box.states();
        // The keys of a QMap are sorted, and so are the slots in the pack, so the lists compare
        // without sorting either one.
        QCOMPARE(after.keys(), r.outcome.written);
        for (const QByteArray& bytes : after)
            QCOMPARE(bytes, big);
        QStringList notWritten;
        // Each line is the file name, a colon and the reason. State names taken from a pack hold
        // no colon, so the first one ends the name.
        for (const QString& line : r.outcome.notWritten)
            notWritten.append(line.section(QLatin1Char(':'), 0, 0));
        // Every file is either written or named as not written, and none is both. As all have the
        // same size, the ones that fit come first.
        QCOMPARE(r.outcome.written + notWritten, names);
        QVERIFY(!notWritten.isEmpty());
        QVERIFY(import::summaryText(r.outcome).contains(
            QStringLiteral("Not written, the files there are as they were: ") + notWritten[0] +
            QStringLiteral(": ")));
    }

    // A slot's state and picture change together: where either cannot come
    // in, or the earlier one cannot go to the trash, neither is replaced, the
    // trash keeps none of them, nothing half-written is left, and the
    // summary names each file with its reason ("*": the system's words).
    void aSlotChangesWhole_data()
    {
        QTest::addColumn<Files>("there");
        QTest::addColumn<Entries>("pack");
        QTest::addColumn<bool>("noTrash");       // a plain file where the trash would be
        QTest::addColumn<QByteArray>("mount");   // a tmpfs on the state directory
        QTest::addColumn<int>("inodes");         // its free inodes when writing begins
        QTest::addColumn<bool>("cancelBetween"); // cancelled after the slot's first file
        QTest::addColumn<QStringList>("notWritten");

        const QString s = QStringLiteral("SLUS_004.34.001");
        const QString p = QStringLiteral("SLUS_004.34.001.pic");
        const Files old{{s, kA}, {p, kPicA}};
        const Entries both{fixture::file(s.toUtf8(), kB), fixture::file(p.toUtf8(), kPicB)};
        const Entries stateAlone{fixture::file(s.toUtf8(), kB)};
        // The -1 in the inodes column means that the number of free inodes is left alone.
        QTest::newRow("no trash: a state alone leaves the slot as it was")
            << old << stateAlone << true << QByteArray() << -1 << false
            << QStringList{s + ": the earlier file could not be moved to the trash: *"};
        // The bytes of the state are also in SCES_012.37.001, so the state could go without the
        // trash. Its picture cannot, and that is enough to keep the whole slot, with a reason that
        // names the picture.
        QTest::newRow("no trash for the earlier picture of a state alone")
            << Files{{s, kA}, {p, kPicA}, {"SCES_012.37.001", kA}} << stateAlone << true
            << QByteArray() << -1 << false
            << QStringList{s + ": its earlier picture " + p +
                           " could not be moved to the trash: *"};
        // One file gets the real reason, and the other is said to depend on it, so that each has
        // its line in the summary.
        QTest::newRow("no trash: a state and its picture")
            << old << both << true << QByteArray() << -1 << false
            << QStringList{s + ": the earlier file could not be moved to the trash: *",
                           p + ": goes only together with " + s};
        // There is room enough for the bytes, but only one inode is free for two new files. The
        // failing picture holds back the state as well, and this time the state is the one that
        // depends on the other.
        QTest::newRow("no room for the picture")
            << old << both << false << QByteArray("size=1m,nr_inodes=64") << 1 << false
            << QStringList{p + ": No space left on device", s + ": goes only together with " + p};
        // A slot given up because of a cancel did not fail, so no file is named as not written.
        QTest::newRow("cancelled between the state and its picture")
            << old << both << false << QByteArray() << -1 << true << QStringList();
        // A write that takes fewer bytes than it was given is a full disk.
        QTest::newRow("room for part of a new state")
            << Files() << Entries{fixture::file("SLUS_004.34.002", stateBytes('E', 200 * 1024))}
            << false << QByteArray("size=64k") << -1 << false
            << QStringList{"SLUS_004.34.002: No space left on device"};
    }

    void aSlotChangesWhole()
    {
        QFETCH(Files, there);
        QFETCH(Entries, pack);
        QFETCH(bool, noTrash);
        QFETCH(QByteArray, mount);
        QFETCH(int, inodes);
        QFETCH(bool, cancelBetween);
        QFETCH(QStringList, notWritten);
        Sandbox box;
        // Declared after box, so that it is destroyed before the folder it is mounted on.
        std::unique_ptr<Tmpfs> fs;
        // The mount has to come before box.put: mounted later, it would hide the files put there.
        if (!mount.isEmpty()) {
            fs = std::make_unique<Tmpfs>(box.stateDir(), mount);
            if (!fs->mounted())
                QSKIP(qPrintable(fs->error()));
        }
        box.put(there);
        if (noTrash) {
            // Asked of QStandardPaths rather than put together from the Sandbox's paths, since
            // test mode moves this place away from XDG_DATA_HOME. A plain file named Trash keeps a
            // folder of that name from being made.
            const QString data =
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            QVERIFY(QDir().mkpath(data));
            QFile trash(data + QStringLiteral("/Trash"));
            QVERIFY(trash.open(QIODevice::WriteOnly) && trash.write("x") == 1);
        }
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(path, PackFormat::Zip, pack));
        // Done after the earlier files are in place, as they use inodes too. The pack lies outside
        // this file system and takes none.
        if (fs && inodes >= 0)
            QVERIFY(fs->leaveInodes(inodes));
        const Files before = box.states();

        std::atomic_bool stop{false};
        import::Control control;
        control.cancel = &stop;
        // The state is written first and has 3000 bytes, so the flag is set once done reaches that
        // number and before the picture is complete. Keeping the old value of stop means that a
        // later report cannot take the cancel back.
        if (cancelBetween)
            control.progress = [&](import::Phase phase, qint64 done, qint64) {
                stop = stop || (phase == import::Phase::Writing && done >= kB.size());
            };
        // Yes is given, so it is the obstacle in each row and not the answer that keeps the
        // earlier files.
        const Result r = runImport({path}, box.stateDir(), true, control);
        QCOMPARE(r.outcome.cancelled, cancelBetween);
        QCOMPARE(r.outcome.written, QStringList());
        QCOMPARE(box.states(), before);
        QCOMPARE(r.outcome.trashed, QStringList());
        // Nothing may be left in the trash either: with the slot unchanged, a copy there would be
        // a second one of a file that is still in place.
        QCOMPARE(box.trash(), Files());
        QVERIFY2(fixture::allMatch(r.outcome.notWritten, notWritten, {}),
                 qPrintable(fixture::shown(r.outcome.notWritten)));
    }

    // Where the file system ignores letter case (Windows), a pack's
    // slus_012.34.000 is the SLUS_012.34.000 there, the only copy of its
    // bytes: it is replaced only with the earlier state and its picture in
    // the trash, or not at all.
    void anotherLetterCaseIsTheSameFile()
    {
        Sandbox box;
        box.put({{"SLUS_012.34.000", kA}, {"SLUS_012.34.000.pic", kPicA}});
        // Asks the file system itself instead of going by the platform: if the name in small
        // letters finds the file put in capitals, letter case is ignored.
        if (!QFileInfo::exists(QDir(box.stateDir()).filePath(QStringLiteral("slus_012.34.000"))))
            QSKIP("this file system tells letter cases apart");
        const QString path = box.pack(QStringLiteral("pack.zip"));
        QVERIFY(fixture::writePack(path, PackFormat::Zip, {fixture::file("slus_012.34.000", kB)}));

        const Result r = runImport({path}, box.stateDir(), true);
        QCOMPARE(r.plan.differing, 1);
        // Both endings are right, depending on whether the system has a trash. Without one the
        // slot must be exactly as before, and with one both earlier files must have gone there.
        if (r.outcome.written.isEmpty()) {
            QVERIFY2(fixture::allMatch(r.outcome.notWritten,
                                       {"slus_012.34.000: the earlier file could not be moved to "
                                        "the trash: *"},
                                       {}),
                     qPrintable(fixture::shown(r.outcome.notWritten)));
            QCOMPARE(box.states(),
                     (Files{{"SLUS_012.34.000", kA}, {"SLUS_012.34.000.pic", kPicA}}));
        } else {
            // The names are reported in the letter case of the pack, not in that of the files
            // there. The picture is among them because the pack brings none for its state.
            QCOMPARE(r.outcome.trashed, (QStringList{"slus_012.34.000", "slus_012.34.000.pic"}));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
