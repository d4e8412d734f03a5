// Saving and exporting slot pictures as BMP files, deleting a slot's files,
// and the save dialog's filter text, on the offscreen platform.

#include "commands/delete.h"
#include "commands/export.h"
#include "history/history.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "support/trash.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/savedialog.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <optional>

#include <unistd.h>

namespace {

// Most tests work on kId's files. kOtherId is a neighbouring game, whose files are put beside them
// to show that a command leaves them alone.
const QString kId = QStringLiteral("SLUS_004.34");
const QString kOtherId = QStringLiteral("SLES_123.45");

// A string that may hold NULs, spelled as a literal.
template <size_t N> QString raw(const char16_t (&text)[N])
{
    // N counts the NUL the compiler adds to the literal, so N - 1 drops that one and keeps those
    // spelled out. raw(u"\0\0") is an array of three and gives a string of length 2. Without the
    // explicit length the string would end at its first NUL.
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(N - 1));
}

QImage slotPicture(int seed)
{
    // The result is dereferenced without a check, so the pattern for the seed has to be one that
    // decodes.
    return *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(seed));
}

std::array<QImage, 5> slotPictures(int seed = 0)
{
    // Slot k sits at index k - 1 and is made from seed + k. slotPictures(0) uses seeds 1 to 5 and
    // slotPictures(10) uses 11 to 15, so two exports made with them share no seed.
    std::array<QImage, 5> images;
    for (int k = 1; k <= 5; ++k)
        images[k - 1] = slotPicture(seed + k);
    return images;
}

// The fields of a BMP file's headers that matter here, read by hand so the
// test does not trust the reader that comes with the writer.
struct Bmp {
    // Stays false when the file is too short, does not start with "BM" or is compressed. The other
    // fields count for something only when this is true.
    bool valid = false;
    int width = 0, height = 0, bitCount = 0;
    // Runs from the offset the header names to the end of the file, so trailing bytes would show
    // up in a comparison.
    QByteArray pixels; // bottom row first, as stored
};

Bmp readBmp(const QByteArray& file)
{
    Bmp bmp;
    // Both readers take a byte offset and do no bounds check, so they may be called only after the
    // size test below has passed.
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The furthest read below
    // covers bytes 30 to 33, well inside that.
    if (file.size() < 54 || !file.startsWith("BM"))
        return bmp;
    bmp.width = int(u32(18));
    // The height is signed in a BMP: a negative one means the rows are stored top first. Kept as a
    // negative int, it fails the comparison with 96 in isBmpOf instead of passing as a picture
    // with its rows in the other order.
    bmp.height = int(qint32(u32(22)));
    bmp.bitCount = u16(28);
    // Offset 10 holds the position of the pixel data. It is read from the file rather than taken
    // as 54, because a writer may put more between the headers and the pixels.
    bmp.pixels = file.mid(int(u32(10)));
    bmp.valid = u32(30) == 0; // uncompressed
    return bmp;
}

// The thumbnail file's rows (blue, green, red, top first) in BMP order.
QByteArray asBmpRows(const QByteArray& thumbnail)
{
    QByteArray rows;
    // Walks from the last row to the first and copies three bytes per pixel. BMP rows are padded
    // to a multiple of four bytes, but a row of 128 pixels takes 384 bytes, so no padding has to
    // be added here.
    for (int y = thumbnail::kHeight - 1; y >= 0; --y)
        rows += thumbnail.mid(y * thumbnail::kWidth * 3, thumbnail::kWidth * 3);
    return rows;
}

// The written file is a 24-bit, 128 x 96 BMP of exactly this picture.
bool isBmpOf(const QByteArray& file, const QImage& image)
{
    const Bmp bmp = readBmp(file);
    // The size and depth come from the hand-read header, because QImage would load other depths
    // just as well and the pixel comparison below would not notice.
    if (!bmp.valid || bmp.width != 128 || bmp.height != 96 || bmp.bitCount != 24)
        return false;
    // Both sides are brought to the same format first, since images of different formats do not
    // compare equal even when they show the same colours.
    return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32) ==
           image.convertToFormat(QImage::Format_RGB32);
}

QStringList slotFiles(const QString& id, const QList<int>& slotNumbers, bool thumbnails)
{
    // The flag picks one kind of file, true for thumbnails and false for states. Callers that want
    // both kinds add two lists together.
    QStringList names;
    for (int k : slotNumbers)
        names.append(thumbnails ? sstates::thumbnailFileName(id, k)
                                : sstates::stateFileName(id, k));
    return names;
}

using Sums = QMap<QString, QByteArray>;

// The checksums of the state directory with the named files gone.
Sums without(Sums sums, const QStringList& names)
{
    // The keys are paths relative to the program directory, so the state directory's name goes in
    // front. A name that has no entry is skipped silently. The map is taken by value, so the
    // caller's sums stay usable for a later comparison.
    for (const QString& name : names)
        sums.remove(sstates::kStateDirName + QLatin1Char('/') + name);
    return sums;
}

} // namespace

// Most command tests share one pattern: fill a ProgramDir, take its checksums, run the command
// against a TestPrompt, then compare checksums, messages and trash. Answers must be queued in the
// TestPrompt before the command runs, and what the player would have seen is read from it
// afterwards. Functions ending in _data supply the rows for the test of the same name.
class TestExport : public QObject {
    Q_OBJECT

    // Before any test: what the commands trash stays in a temporary home.
    TrashHome m_trash;

  private slots:
    // Test mode points QStandardPaths at separate locations, so the tests do not touch the user's
    // own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each row as well as each test, so m_trash.files() shows what the current row put
    // there and nothing from earlier ones.
    void init() { m_trash.empty(); }
    // Fails a test that leaves a top-level widget alive. The windows and owners here are locals of
    // the test functions, so they are gone by the time this runs.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().count(), 0); }

    // --- The save dialog's filter text -------------------------------------

    void filterText_data()
    {
        // One filter string feeds both conversions: pairList is the form with NULs between the
        // items, qtFilters the list of name filters for Qt.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("pairList");
        QTest::addColumn<QStringList>("qtFilters");
        // The first of the two closing NULs ends the last item and the second ends the list. Both
        // must be spelled out, as raw() drops the one the compiler adds.
        const QString bmpList = raw(u"BMP FIles (*.bmp)\0*.bmp\0\0");
        // The pattern is appended even when the description already shows it, which is why it
        // appears twice here.
        const QStringList bmpFilters{QStringLiteral("BMP FIles (*.bmp) (*.bmp)")};
        QTest::newRow("bmp") << "BMP FIles (*.bmp)|*.bmp" << bmpList << bmpFilters;
        // A bar at the end adds no empty pair: the result is the same as without it.
        QTest::newRow("closing bar") << "BMP FIles (*.bmp)|*.bmp|" << bmpList << bmpFilters;
        // An empty filter still gives the two closing NULs, not an empty string, while the list
        // for Qt has no entries.
        QTest::newRow("empty") << "" << raw(u"\0\0") << QStringList{};
        QTest::newRow("two pairs") << "Bitmaps|*.bmp|All Files (*.*)|*.*|"
                                   << raw(u"Bitmaps\0*.bmp\0All Files (*.*)\0*.*\0\0")
                                   << QStringList{"Bitmaps (*.bmp)", "All Files (*.*) (*.*)"};
        // The pair list keeps the semicolon between patterns, but in the name filter for Qt it
        // becomes a space.
        QTest::newRow("several patterns")
            << "Pictures|*.bmp;*.dib" << raw(u"Pictures\0*.bmp;*.dib\0\0")
            << QStringList{"Pictures (*.bmp *.dib)"};
        // An empty description ends the list, as the two NULs say.
        QTest::newRow("empty item ends the list")
            << "Bitmaps|*.bmp||Text|*.txt" << raw(u"Bitmaps\0*.bmp\0\0Text\0*.txt\0\0")
            << QStringList{"Bitmaps (*.bmp)"};
    }

    void filterText()
    {
        QFETCH(QString, filter);
        QFETCH(QString, pairList);
        QFETCH(QStringList, qtFilters);
        // The two results part ways after an empty item: the pair list still carries the items
        // behind it, while the name filters stop there.
        QCOMPARE(ui::convertFilter(filter), pairList);
        QCOMPARE(ui::nameFilters(filter), qtFilters);
    }

    void resultText_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "/home/u/shot.bmp"
                               << "/home/u/shot.bmp";
        QTest::newRow("blanks at both ends") << "  /home/u/shot.bmp  "
                                             << "/home/u/shot.bmp";
        QTest::newRow("blanks inside kept") << "/home/u/my shot .bmp"
                                            << "/home/u/my shot .bmp";
        // Everything from the first NUL on is dropped, including text that is not blank.
        QTest::newRow("cut at NUL") << raw(u"/home/u/shot.bmp\0  rest") << "/home/u/shot.bmp";
    }

    void resultText()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        QCOMPARE(ui::dialogResult(chosen), result);
    }

    // --- Save Image As -----------------------------------------------------

    // The answer is a file name under the program directory; empty cancels.
    void saveSlotImage_data()
    {
        // answer is relative to the program directory, earlier is what the target file holds
        // beforehand (empty means there is no such file), and written says whether a picture is
        // expected there afterwards.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<bool>("written");
        QTest::newRow("cancel") << "" << QByteArray() << false;
        QTest::newRow("new file") << "shot.bmp" << QByteArray() << true;
        QTest::newRow("replaces") << "shot.bmp" << QByteArray("earlier picture") << true;
        // The directory is not created for the player: the write fails and has to be reported.
        QTest::newRow("directory missing") << "missing/shot.bmp" << QByteArray() << false;
    }

    void saveSlotImage()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, earlier);
        QFETCH(bool, written);
        fixture::ProgramDir dir;
        // The empty answer has to stay an empty string. Passing it through filePath would give the
        // directory's own path, which is no longer a cancelled dialog.
        const QString path = answer.isEmpty() ? QString() : QDir(dir.path()).filePath(answer);
        // The block closes the file, so its bytes are on disk before the checksums are taken.
        if (!earlier.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
        }
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        // The answer is queued before the call, because the command asks for the path while it
        // runs. The request it made is then examined in platform.dialogs.
        platform.saveAnswers.push_back(path);
        QWidget owner;
        const QImage image = slotPicture(7);

        commands::SaveSlotImage(platform, &owner, image);

        QCOMPARE(platform.dialogs.size(), size_t(1));
        const commands::SaveDialogRequest& asked = platform.dialogs.front();
        QCOMPARE(asked.owner, &owner);
        QCOMPARE(asked.filter, QStringLiteral("BMP FIles (*.bmp)|*.bmp"));
        QCOMPARE(asked.title, QStringLiteral("Save Image As..."));
        QVERIFY(asked.initialDir.isEmpty());
        QVERIFY(asked.defaultName.isEmpty());
        if (written) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(isBmpOf(f.readAll(), image));
            QVERIFY(platform.messages.isEmpty());
            // Nothing else written or changed.
            const QString written = QDir(dir.path()).relativeFilePath(path);
            // This inner "written" is the file's relative path and hides the bool of the same
            // name. The file must be in the new sums, hence the check that one entry was removed.
            // In the old sums it exists only in the "replaces" row, so the result of that removal
            // is ignored.
            Sums after = fixture::checksums(dir.path());
            Sums unchanged = before;
            QVERIFY(after.remove(written) == 1);
            unchanged.remove(written);
            QCOMPARE(after, unchanged);
        } else {
            // Neither a cancelled dialog nor a failed write may leave a new or changed file
            // behind.
            QCOMPARE(fixture::checksums(dir.path()), before);
            if (answer.isEmpty()) {
                QVERIFY(platform.messages.isEmpty());
            } else {
                // The path and the system's reason.
                QCOMPARE(platform.messages.size(), 1);
                // The wording of the reason depends on the system, so the check stops at the path
                // and the colon that leads up to it.
                QVERIFY2(platform.messages[0].contains(QDir::toNativeSeparators(path) +
                                                       QStringLiteral(": ")),
                         qPrintable(platform.messages[0]));
            }
        }
    }

    // --- Export all slots --------------------------------------------------

    void exportAllSlots_data()
    {
        // thumbnails and states list the slots that get such a file beforehand, written the slots
        // whose BMP is expected. Going by the rows, the thumbnail decides: a state alone is
        // reported as unavailable, and a thumbnail alone is exported without complaint.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QList<int>>("thumbnails");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QList<int>>("written");
        QTest::addColumn<QStringList>("messages");
        const QList<int> all{1, 2, 3, 4, 5};
        QTest::newRow("all five") << kId << all << all << all << QStringList{};
        // All missing slots share one message, each with a line of its own that ends in a blank
        // and \r\n.
        QTest::newRow("slots 2 and 5 missing")
            << kId << QList<int>{1, 3, 4} << all << QList<int>{1, 3, 4}
            << QStringList{"Slot 2 state unavailable \r\nSlot 5 state unavailable \r\n"};
        QTest::newRow("state without thumbnail")
            << kId << QList<int>{1, 2, 3, 4} << all << QList<int>{1, 2, 3, 4}
            << QStringList{"Slot 5 state unavailable \r\n"};
        QTest::newRow("thumbnail without state")
            << kId << all << QList<int>{} << all << QStringList{};
        // The files of kId are there, but with no game selected they must not be picked up: all
        // five slots are reported.
        QTest::newRow("no game selected")
            << QString() << all << all << QList<int>{}
            << QStringList{"Slot 1 state unavailable \r\nSlot 2 state unavailable \r\n"
                           "Slot 3 state unavailable \r\nSlot 4 state unavailable \r\n"
                           "Slot 5 state unavailable \r\n"};
    }

    void exportAllSlots()
    {
        QFETCH(QString, selected);
        QFETCH(QList<int>, thumbnails);
        QFETCH(QList<int>, states);
        QFETCH(QList<int>, written);
        QFETCH(QStringList, messages);
        fixture::ProgramDir dir;
        // The other game's thumbnails for slots 1 and 2 are there to show that they neither stand
        // in for missing ones nor change.
        const QStringList files = slotFiles(kId, thumbnails, true) + slotFiles(kId, states, false) +
                                  slotFiles(kOtherId, {1, 2}, true);
        for (const QString& name : files)
            QVERIFY(dir.write(name, thumbnail::patternThumbnail(3)));
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        // These come from seeds 1 to 5, while each file on disk holds the pattern of seed 3. Apart
        // from slot 3, where the two agree, the check below therefore tells whether the export
        // used the images it was handed or the thumbnail files.
        const std::array<QImage, 5> images = slotPictures();

        commands::ExportAllSlots(platform, dir.stateDir(), selected, images);

        QCOMPARE(platform.messages, messages);
        QVERIFY(platform.dialogs.empty());
        QStringList expectedNew;
        for (int k = 1; k <= 5; ++k) {
            // With no game selected the name is built from an empty id, so the loop also proves
            // that no file with such a name appears.
            const QString bmp = sstates::exportFileName(selected, k);
            QCOMPARE(dir.exists(bmp), written.contains(k));
            if (written.contains(k)) {
                QVERIFY2(isBmpOf(dir.read(bmp), images[k - 1]), qPrintable(bmp));
                expectedNew.append(bmp);
            }
        }
        // Once the expected new files are taken out, the directory must match its earlier state,
        // so an extra file or a changed thumbnail fails here.
        QCOMPARE(without(fixture::checksums(dir.path()), expectedNew), before);
    }

    // A second export replaces the first one's files without asking.
    void exportTwiceReplaces()
    {
        fixture::ProgramDir dir;
        for (const QString& name : slotFiles(kId, {1, 2, 3, 4, 5}, true))
            QVERIFY(dir.write(name));
        TestPrompt platform;
        commands::ExportAllSlots(platform, dir.stateDir(), kId, slotPictures(0));
        // Different seeds from the first export, so a file left over from it would not match
        // below.
        const std::array<QImage, 5> second = slotPictures(10);
        commands::ExportAllSlots(platform, dir.stateDir(), kId, second);
        QVERIFY(platform.messages.isEmpty());
        QVERIFY(platform.dialogs.empty());
        for (int k = 1; k <= 5; ++k)
            QVERIFY(isBmpOf(dir.read(sstates::exportFileName(kId, k)), second[k - 1]));
        // Five thumbnails and five BMPs. A temporary or backup file left by the replacement would
        // raise the count.
        QCOMPARE(fixture::checksums(dir.path()).size(), 10);
    }

    // Whatever form a box's picture takes in memory, the file is the same
    // 24-bit 128 x 96 BMP.
    void bmpIs24BitAtAnyDensity_data()
    {
        QTest::addColumn<QImage>("image");
        QImage dense = slotPicture(1);
        // The ratio changes the size Qt reports for layout, here 64 x 48, but not the 128 x 96
        // pixels that have to reach the file.
        dense.setDevicePixelRatio(2.0);
        QTest::newRow("device pixel ratio 2") << dense;
        QTest::newRow("24-bit in memory") << slotPicture(2).convertToFormat(QImage::Format_RGB888);
        // A palette holds at most 256 colours, so this conversion may change the picture. That is
        // why the test compares the file with the converted image and not with the pattern it came
        // from.
        QTest::newRow("palette") << slotPicture(3).convertToFormat(QImage::Format_Indexed8);
    }

    void bmpIs24BitAtAnyDensity()
    {
        QFETCH(QImage, image);
        fixture::ProgramDir dir;
        // Only slot 1 gets a thumbnail, as it is the one under test. The other four are reported
        // as unavailable, and that message is not checked here.
        QVERIFY(dir.write(sstates::thumbnailFileName(kId, 1)));
        std::array<QImage, 5> images = slotPictures();
        images[0] = image;
        TestPrompt platform;
        commands::ExportAllSlots(platform, dir.stateDir(), kId, images);
        QVERIFY(isBmpOf(dir.read(sstates::exportFileName(kId, 1)), image));
    }

    // A write that fails names the file with the system's reason after the
    // report, the other slots are still written, and an earlier file of the
    // same name stays whole with nothing left beside it.
    void exportFailedWriteKeepsEarlierFile_data()
    {
        // full chooses how the second export is made to fail: no space left, or a file system
        // turned read-only. reason is the part of the system's text that must appear in each
        // failure line.
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << false << "is not writable";
        QTest::newRow("full") << true << "No space left on device";
    }

    void exportFailedWriteKeepsEarlierFile()
    {
        QFETCH(bool, full);
        QFETCH(QString, reason);
        fixture::ProgramDir dir;
        // Mounted on the state directory before the files are written, so that they land on this
        // file system and filling or locking it affects the export.
        Tmpfs fs(sstates::stateDirectory(dir.path()));
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        // Slot 2 is left out on purpose, so the later message has to combine an unavailable slot
        // with the failed writes.
        for (const QString& name : slotFiles(kId, {1, 3, 4, 5}, true))
            QVERIFY(dir.write(name));
        TestPrompt platform;
        // This export must succeed to create the earlier files. Its one message is about slot 2
        // and is cleared, so that the count further down covers the second export alone.
        commands::ExportAllSlots(platform, dir.stateDir(), kId, slotPictures(0));
        QCOMPARE(platform.messages.size(), 1);
        platform.messages.clear();
        // The sums are taken after this step, so whatever filling the file system leaves in the
        // directory is part of the state being compared.
        QVERIFY(full ? fs.fill() : fs.makeReadOnly());
        const Sums before = fixture::checksums(dir.path());

        commands::ExportAllSlots(platform, dir.stateDir(), kId, slotPictures(10));

        QCOMPARE(fixture::checksums(dir.path()), before);
        // The files must still match the first set of pictures, not the set from seed 10 that the
        // failed export was given.
        const std::array<QImage, 5> first = slotPictures(0);
        for (int k : {1, 3, 4, 5})
            QVERIFY(isBmpOf(dir.read(sstates::exportFileName(kId, k)), first[k - 1]));
        // The expected message, line by line: the slot report, an empty line, the heading and one
        // line for each of the four failed slots, seven in all.
        QStringList lines{QStringLiteral("Slot 2 state unavailable "), QString(),
                          text::kPicturesNotWritten};
        for (int k : {1, 3, 4, 5})
            lines.append(QDir::toNativeSeparators(dir.state(sstates::exportFileName(kId, k))) +
                         QStringLiteral(": "));
        QCOMPARE(platform.messages.size(), 1);
        const QStringList shown = platform.messages[0].split(QStringLiteral("\r\n"));
        // Must come before the loop. A failed QCOMPARE leaves the test, so shown[i] cannot run
        // past the end of a shorter message.
        QCOMPARE(shown.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            // An expected line that ends in a colon and a blank is only a beginning, with the
            // system's reason after it. The other lines have to match completely.
            if (lines[i].endsWith(QStringLiteral(": "))) {
                QVERIFY2(shown[i].startsWith(lines[i]) && shown[i].contains(reason),
                         qPrintable(shown[i]));
            } else {
                QCOMPARE(shown[i], lines[i]);
            }
        }
    }

    // From the window: the export writes what the boxes show, read back
    // pixel for pixel against the thumbnail files.
    void exportWritesWhatTheBoxesShow()
    {
        fixture::ProgramDir dir;
        // Each slot gets its own pattern, so a picture written under the wrong slot's name would
        // be noticed.
        for (int k : {1, 3, 4})
            QVERIFY(dir.write(sstates::thumbnailFileName(kId, k), thumbnail::patternThumbnail(k)));
        // Slot 2 has a state but no thumbnail, and the other game has a thumbnail for slot 2.
        // Neither may keep slot 2 from being reported.
        QVERIFY(dir.write(sstates::stateFileName(kId, 2)));
        QVERIFY(dir.write(sstates::thumbnailFileName(kOtherId, 2), thumbnail::patternThumbnail(9)));
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(window::selectGame(form, kId));
        QCOMPARE(form.selectedGameId(), kId);
        // Run a second time on a screen of twice the density (see CMake).
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(form.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());

        // Clicking the button, found by its object name, covers its connection to the command as
        // well as the command itself.
        form.findChild<QPushButton*>(QStringLiteral("cmdExport"))->click();

        QCOMPARE(platform.messages,
                 QStringList{"Slot 2 state unavailable \r\nSlot 5 state unavailable \r\n"});
        for (int k : {1, 3, 4}) {
            const Bmp bmp = readBmp(dir.read(sstates::exportFileName(kId, k)));
            QVERIFY(bmp.valid);
            QCOMPARE(QSize(bmp.width, bmp.height), QSize(128, 96));
            QCOMPARE(bmp.bitCount, 24);
            // Compares the stored bytes directly, without Qt's BMP reader. A picture scaled up for
            // a dense screen and back down again would fail here even if it looked the same.
            QVERIFY(bmp.pixels == asBmpRows(thumbnail::patternThumbnail(k)));
        }
        QCOMPARE(without(fixture::checksums(dir.path()),
                         {sstates::exportFileName(kId, 1), sstates::exportFileName(kId, 3),
                          sstates::exportFileName(kId, 4)}),
                 before);
    }

    // A thumbnail saved after the game was selected: the box still shows the
    // free slot, and that is what gets written.
    void exportWritesThePlaceholderOfALateThumbnail()
    {
        fixture::ProgramDir dir;
        for (int k : {1, 2, 3, 5})
            QVERIFY(dir.write(sstates::thumbnailFileName(kId, k), thumbnail::patternThumbnail(k)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(window::selectGame(form, kId));
        QCOMPARE(form.selectedGameId(), kId);
        // Has to come after the selection: written earlier, the thumbnail would already be in the
        // box when the game is shown.
        QVERIFY(dir.write(sstates::thumbnailFileName(kId, 4), thumbnail::patternThumbnail(4)));

        form.ExportAllSlots();

        // No slot is reported, because by now all five thumbnails exist. So the files are looked
        // up at export time, while the pictures come from the boxes.
        QVERIFY(platform.messages.isEmpty());
        QVERIFY(isBmpOf(dir.read(sstates::exportFileName(kId, 4)), form.placeholderImage(4)));
        // Slot 5 had its thumbnail before the selection and serves as the counterpart: its real
        // picture is written.
        QVERIFY(isBmpOf(dir.read(sstates::exportFileName(kId, 5)),
                        *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(5))));
    }

    // From the window, before any game was selected: the box's background.
    void saveImageAsFromTheWindow()
    {
        fixture::ProgramDir dir;
        TestPrompt platform;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("blank.bmp"));
        platform.saveAnswers.push_back(path);
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(window::trigger(form, QStringLiteral("ss4")));
        QCOMPARE(platform.dialogs.size(), size_t(1));
        // The dialog must belong to the window itself.
        QCOMPARE(platform.dialogs.front().owner, &form);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The expected picture is plain, in the form's own Base colour rather than a fixed white,
        // so the check holds whatever palette is in use.
        QImage blank(128, 96, QImage::Format_RGB32);
        blank.fill(form.palette().color(QPalette::Base));
        QVERIFY(isBmpOf(f.readAll(), blank));
    }

    // --- Delete State ------------------------------------------------------

    void deleteSlotState_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("messages");
        const QString& notFound = text::kOneNotFound;
        // Besides both files of all five slots there is an exported BMP for slot 3 and the other
        // game's slot 3. Deleting slot 3 must leave these alone, although they share its game or
        // its number.
        QStringList game = slotFiles(kId, {1, 2, 3, 4, 5}, false) +
                           slotFiles(kId, {1, 2, 3, 4, 5}, true) +
                           QStringList{sstates::exportFileName(kId, 3)} +
                           slotFiles(kOtherId, {3}, false) + slotFiles(kOtherId, {3}, true);
        const QString state3 = sstates::stateFileName(kId, 3);
        const QString thumb3 = sstates::thumbnailFileName(kId, 3);
        QTest::newRow("slot 3") << kId << 3 << game << QStringList{state3, thumb3} << QStringList{};
        // The following rows are made by taking files out of the full list, so each differs from
        // "slot 3" only in what is missing.
        QStringList noThumb = game;
        noThumb.removeAll(thumb3);
        QTest::newRow("thumbnail missing")
            << kId << 3 << noThumb << QStringList{state3} << QStringList{notFound};
        QStringList noState = game;
        noState.removeAll(state3);
        QTest::newRow("state missing")
            << kId << 3 << noState << QStringList{thumb3} << QStringList{notFound};
        QStringList neither = noThumb;
        neither.removeAll(state3);
        QTest::newRow("both missing: one message")
            << kId << 3 << neither << QStringList{} << QStringList{notFound};
        // Slot 1 of kId exists, but without a selected game nothing may be deleted, and the player
        // gets the same single message.
        QTest::newRow("no game selected")
            << QString() << 1 << game << QStringList{} << QStringList{notFound};
    }

    void deleteSlotState()
    {
#ifdef Q_OS_WIN
        QSKIP("Delete State moves the old files to the system's trash, and Wine has none (it "
              "answers \"Not implemented\")");
#endif
        QFETCH(QString, selected);
        QFETCH(int, slot);
        QFETCH(QStringList, files);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, messages);
        fixture::ProgramDir dir;
        // Each file holds its own name, so no two have the same bytes. That lets the trash check
        // tell them apart, and no file counts as a spare copy of another, which would keep it out
        // of the trash.
        for (const QString& name : files)
            QVERIFY(dir.write(name, name.toLatin1()));
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        // The refresh comes after both deletions and before the message.
        int refreshes = 0;
        Sums atRefresh;
        // -1 tells a refresh that never ran from one that ran before any message was shown.
        qsizetype messagesAtRefresh = -1;
        // The callback records the directory and the message count at the moment of the refresh,
        // since the order of the steps can no longer be seen once the command has returned.
        commands::DeleteSlotState(platform, dir.stateDir(), selected, slot, [&] {
            ++refreshes;
            atRefresh = fixture::checksums(dir.path());
            messagesAtRefresh = platform.messages.size();
        });
        // The refresh runs exactly once, also in the rows where nothing was there to delete.
        QCOMPARE(refreshes, 1);
        QCOMPARE(messagesAtRefresh, 0);
        QCOMPARE(atRefresh, without(before, deleted));
        QCOMPARE(fixture::checksums(dir.path()), without(before, deleted));
        QCOMPARE(platform.messages, messages);
        // Gone for the program, but in the trash for the player.
        QMap<QString, QByteArray> inTrash;
        for (const QString& name : deleted)
            inTrash.insert(name, name.toLatin1());
        QCOMPARE(m_trash.files(), inTrash);
        // With a working trash the player is not asked anything.
        QCOMPARE(platform.questions, QStringList());
    }

    // Where the trash cannot take the files the player is asked once whether
    // to delete them for good. Only the most recent failure counts: a file
    // that cannot be deleted is no "not found", but a missing file after it
    // is. A file the player wanted gone but that could not be removed is
    // named with the reason.
    void deleteWhereTheTrashCannotTakeIt_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("readOnly"); // else no trash can be made there
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("question");
        QTest::addColumn<QStringList>("messages");
        const QString& notFound = text::kOneNotFound;
        const QString state = sstates::stateFileName(kId, 2);
        const QString thumb = sstates::thumbnailFileName(kId, 2);
        const QString one =
            QStringLiteral("The trash cannot take this file; delete it for good?\r\n");
        const QString two =
            QStringLiteral("The trash cannot take these files; delete them for good?\r\n");
        // The expected texts are patterns, not literal strings: %DIR% and the asterisk are left
        // for fixture::allMatch, which is also given the directory's path.
        const QString statePath = "%DIR%/sstates/" + state;
        const QString thumbPath = "%DIR%/sstates/" + thumb;
        // The state is handled before the thumbnail. Here the missing thumbnail is the later
        // failure, so "not found" is shown.
        QTest::newRow("state kept, then thumbnail missing")
            << QStringList{state} << true << false << QStringList{one + statePath + ": *"}
            << QStringList{notFound};
        // The same two failures the other way round: the kept thumbnail comes last and replaces
        // the earlier "not found", so no message appears.
        QTest::newRow("state missing, then thumbnail kept")
            << QStringList{thumb} << true << false << QStringList{one + thumbPath + ": *"}
            << QStringList{};
        QTest::newRow("both kept: asked once")
            << QStringList{state, thumb} << true << false
            << QStringList{two + statePath + ": *\r\n" + thumbPath + ": *"} << QStringList{};
        QTest::newRow("both to delete for good, read-only: named with the reason")
            << QStringList{state, thumb} << true << true
            << QStringList{two + statePath + ": *\r\n" + thumbPath + ": *"}
            << QStringList{"These files could not be removed:\r\n" + statePath + ": *\r\n" +
                           thumbPath + ": *"};
        // The directory is writable and only the trash is missing, so after a Yes the files really
        // go and there is nothing to report.
        QTest::newRow("both deleted for good where there is no trash")
            << QStringList{state, thumb} << false << true
            << QStringList{two + statePath + ": *\r\n" + thumbPath + ": *"} << QStringList{};
    }

    void deleteWhereTheTrashCannotTakeIt()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, readOnly);
        QFETCH(bool, yes);
        QFETCH(QStringList, question);
        QFETCH(QStringList, messages);
        fixture::ProgramDir dir;
        // Puts the state directory on a file system of its own, apart from the home trash.
        Tmpfs fs(sstates::stateDirectory(dir.path()));
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        for (const QString& name : files)
            QVERIFY(dir.write(name));
            // A file where that file system's trash would go, and the home trash
            // on another one; its bytes are no copy of the slot's.
#ifdef Q_OS_UNIX
        QVERIFY(dir.write(QStringLiteral(".Trash-%1").arg(::getuid()), "no trash"));
#endif
        // Has to wait until the files are written, as a read-only file system would refuse them.
        if (readOnly)
            QVERIFY(fs.makeReadOnly());
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        platform.answers.push_back(yes);
        int refreshes = 0;
        commands::DeleteSlotState(platform, dir.stateDir(), kId, 2, [&] { ++refreshes; });
        // The refresh is due even when the player said No or the files could not be removed.
        QCOMPARE(refreshes, 1);
        // The files disappear only if the player agreed and the directory can be written. In every
        // other row it must be unchanged.
        QCOMPARE(fixture::checksums(dir.path()),
                 yes && !readOnly ? without(before, files) : before);
        QVERIFY2(fixture::allMatch(platform.questions, question, dir.path()),
                 qPrintable(fixture::shown(platform.questions)));
        QVERIFY2(fixture::allMatch(platform.messages, messages, dir.path()),
                 qPrintable(fixture::shown(platform.messages)));
        // The home trash stays empty: the files are not copied into it from the other file system.
        QCOMPARE(m_trash.files().size(), 0);
    }

    // Delete State removes a slot's files as any change of the directory
    // does: bytes kept as an earlier version or in another file there need
    // no trash, even where there is none, and the player is asked nothing;
    // bytes held nowhere else go to the trash, a state and a picture that
    // are each other's only copy both.
    void deleteTrashesOnlyWhatIsNowhereElse_data()
    {
        QTest::addColumn<QByteArray>("state");   // the slot's state's bytes
        QTest::addColumn<QByteArray>("picture"); // its picture's
        QTest::addColumn<QByteArray>("other");   // another slot's state; empty: none
        QTest::addColumn<bool>("versions");      // the slot kept as an earlier version first
        QTest::addColumn<bool>("noTrash");       // no trash where the directory is
        QTest::addColumn<QStringList>("trashed");
        QTest::addColumn<int>("questions"); // answered No: the files stay
        const QString state = sstates::stateFileName(kId, 2);
        const QString thumb = sstates::thumbnailFileName(kId, 2);
        QTest::newRow("nowhere else: both in the trash")
            << QByteArray("s") << QByteArray("p") << QByteArray() << false << false
            << QStringList{state, thumb} << 0;
        // Equal bytes in the slot's two files do not count as a spare copy, because both are being
        // deleted. Skipping the trash for either on the strength of the other would lose the
        // contents.
        QTest::newRow("each the other's only copy: both in the trash")
            << QByteArray("same") << QByteArray("same") << QByteArray() << false << false
            << QStringList{state, thumb} << 0;
        // Slot 4 keeps the bytes "s", so the state can go without the trash. Nothing else holds
        // "p", so the picture cannot.
        QTest::newRow("the state in another slot too: only the picture in the trash")
            << QByteArray("s") << QByteArray("p") << QByteArray("s") << false << false
            << QStringList{thumb} << 0;
        QTest::newRow("kept as an earlier version: nothing in the trash")
            << QByteArray("s") << QByteArray("p") << QByteArray() << true << false << QStringList{}
            << 0;
        // Together with the next row this shows what matters: without a trash the player is asked
        // only when the bytes are kept nowhere else.
        QTest::newRow("kept as an earlier version, no trash: nothing asked")
            << QByteArray("s") << QByteArray("p") << QByteArray() << true << true << QStringList{}
            << 0;
        QTest::newRow("nowhere else, no trash: asked")
            << QByteArray("s") << QByteArray("p") << QByteArray() << false << true << QStringList{}
            << 1;
    }

    void deleteTrashesOnlyWhatIsNowhereElse()
    {
#ifdef Q_OS_WIN
        QSKIP("Delete State moves the old files to the system's trash, and Wine has none (it "
              "answers \"Not implemented\")");
#endif
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, other);
        QFETCH(bool, versions);
        QFETCH(bool, noTrash);
        QFETCH(QStringList, trashed);
        QFETCH(int, questions);
        fixture::ProgramDir dir;
        // Optional because just the rows without a trash need the mount. Declared after dir, it is
        // destroyed first, while the directory it sits on still exists.
        std::optional<Tmpfs> fs;
        if (noTrash) {
            fs.emplace(sstates::stateDirectory(dir.path()));
            if (!fs->mounted())
                QSKIP(qPrintable(fs->error()));
                // A file where that file system's trash would go.
#ifdef Q_OS_UNIX
            QVERIFY(dir.write(QStringLiteral(".Trash-%1").arg(::getuid())));
#endif
        }
        const QString stateName = sstates::stateFileName(kId, 2);
        const QString thumbName = sstates::thumbnailFileName(kId, 2);
        QVERIFY(dir.write(stateName, state));
        QVERIFY(dir.write(thumbName, picture));
        if (!other.isEmpty())
            QVERIFY(dir.write(sstates::stateFileName(kId, 4), other));
        // Runs after the slot's files are written and before they are deleted, as only then can
        // their bytes be taken in as an earlier version.
        if (versions) {
            history::Folder folder(dir.stateDir());
            QVERIFY(!folder.takeIn().failure.failed());
        }
        TestPrompt platform;
        // A No is queued for every row, also for those that should not ask. The number of
        // questions below shows whether it was needed.
        platform.answers.push_back(false);
        commands::DeleteSlotState(platform, dir.stateDir(), kId, 2, [] {});
        QCOMPARE(platform.questions.size(), questions);
        QCOMPARE(platform.messages, QStringList());
        // A question was answered with No, so the files stay. Where nothing was asked they must be
        // gone.
        QCOMPARE(dir.exists(stateName), questions > 0);
        QCOMPARE(dir.exists(thumbName), questions > 0);
        // The copy that made the trash unnecessary has to survive with its bytes intact.
        if (!other.isEmpty())
            QCOMPARE(dir.read(sstates::stateFileName(kId, 4)), other);
        QMap<QString, QByteArray> inTrash;
        for (const QString& name : trashed)
            inTrash.insert(name, name == stateName ? state : picture);
        QCOMPARE(m_trash.files(), inTrash);
    }

    // From the window: the slot's files go, its box shows the free slot, the
    // other boxes and the game list stay as they were.
    void deleteThenRedrawFromTheWindow()
    {
#ifdef Q_OS_WIN
        QSKIP("Delete State moves the old files to the system's trash, and Wine has none (it "
              "answers \"Not implemented\")");
#endif
        fixture::ProgramDir dir;
        for (int k = 1; k <= 5; ++k) {
            QVERIFY(dir.write(sstates::stateFileName(kId, k)));
            QVERIFY(dir.write(sstates::thumbnailFileName(kId, k), thumbnail::patternThumbnail(k)));
        }
        QVERIFY(dir.write(sstates::thumbnailFileName(kOtherId, 3), thumbnail::patternThumbnail(9)));
        const Sums before = fixture::checksums(dir.path());
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        const QStringList games = window::listed(form);
        QVERIFY(window::selectGame(form, kId));
        QCOMPARE(form.selectedGameId(), kId);
        // The pictures are kept from before the deletion, so the other four boxes can be compared
        // with what they really showed.
        std::array<QImage, 5> shown;
        for (int k = 1; k <= 5; ++k)
            shown[k - 1] = form.slotImage(k);
        // Confirms that box 3 held its real picture, so finding the placeholder there later proves
        // that the box was redrawn.
        QCOMPARE(shown[2], *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(3)));

        QVERIFY(window::trigger(form, QStringLiteral("ds3")));

        QVERIFY(platform.messages.isEmpty());
        QCOMPARE(
            fixture::checksums(dir.path()),
            without(before, {sstates::stateFileName(kId, 3), sstates::thumbnailFileName(kId, 3)}));
        QCOMPARE(form.slotImage(3), form.placeholderImage(3));
        for (int k : {1, 2, 4, 5})
            QCOMPARE(form.slotImage(k), shown[k - 1]);
        // The game still has files in its other slots, so it must stay in the list and stay
        // selected.
        QCOMPARE(window::listed(form), games);
        QCOMPARE(form.selectedGameId(), kId);
    }
};

// Supplies main() with an application object, which the widgets need. The .moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestExport)
#include "test_export.moc"
