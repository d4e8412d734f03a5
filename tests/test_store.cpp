// Names of the emulator's files and the game catalogue built from a real
// state directory.

#include "platform/files.h"
#include "sstates/catalogue.h"
#include "sstates/conflicts.h"
#include "sstates/names.h"
#include "sstates/statedir.h"
#include "support/fixtures.h"
#include "support/listedits.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The order at its plainest: every name a text, folded, compared as text.
QStringList referenceOrder(QStringList names)
{
    // Folding puts ABC and abc on a level, and the exact comparison then settles it: ABC first, as
    // A (65) is below a (97). Without that second step the order of such names would be left to
    // std::sort, which is not stable, and the expected list would not be fixed.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.toCaseFolded().compare(b.toCaseFolded());
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// Names that mix the case of letters and the characters the ASCII table puts
// between upper and lower case, with a few that are not ASCII; or made of the
// first `pieceCount` pieces only (the first 14 are ASCII).
QList<QByteArray> mixedNames(int count, int pieceCount = -1)
{
    QList<QByteArray> pieces{"a",       "A", "b", "B", "z", "Z", "_",        ".",
                             "0",       "9", "~", "`", "[", " ", "\xc3\xa9", "\xe2\x84\xaa",
                             "\xc5\xbf"};
    // With 4 pieces only a, A, b and B remain, so names often differ in nothing but case. The
    // default of -1 keeps all 17 pieces.
    if (pieceCount > 0)
        pieces = pieces.mid(0, pieceCount);
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(8);
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i) {
        // The leading S keeps a name from starting with the piece ".", which would make it a
        // hidden file that no listing shows.
        QByteArray name = "S";
        // The upper bound is exclusive: 1 to 23 pieces follow the S.
        const int length = random.bounded(1, 24);
        for (int k = 0; k < length; ++k)
            name += pieces[random.bounded(int(pieces.size()))];
        // A name drawn twice is dropped, not drawn again, so the list can be shorter than count.
        // Small piece counts make this likelier.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList words(const char* text)
{
    // Repeated words are kept, which the rows with one ID in several places rely on. An entry
    // cannot contain a blank itself.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Most tests build a real directory with fixture::ProgramDir, fill it and compare what the sstates
// functions read from it with a list worked out more simply. Qt Test calls each _data() function
// first and then runs its test once per row, so the names and types in QFETCH must match the
// columns added there. A failed QVERIFY or QCOMPARE returns from the function at once, and cleanup
// must therefore hang on destructors.
class TestStore : public QObject {
    Q_OBJECT

  private slots:
    void names()
    {
        // Slots count from 1 but extensions from 0: slot 1 is .000 and slot 3 is .002.
        QCOMPARE(sstates::slotExtension(1), QStringLiteral(".000"));
        QCOMPARE(sstates::stateFileName(QStringLiteral("SLUS_999.99"), 3),
                 QStringLiteral("SLUS_999.99.002"));
        QCOMPARE(sstates::thumbnailFileName(QStringLiteral("SCES_003.44"), 5),
                 QStringLiteral("SCES_003.44.004.pic"));
        QCOMPARE(sstates::exportFileName(QStringLiteral("SCES_003.44"), 1),
                 QStringLiteral("SCES_003.44.000.bmp"));
        // An empty ID is not refused; the name then starts with the dot of the extension.
        QCOMPARE(sstates::thumbnailFileName(QString(), 2), QStringLiteral(".001.pic"));
        // The ID is the first eleven characters, whatever follows them. A shorter name, such as
        // the one below, is its own ID.
        QCOMPARE(sstates::gameIdOf(QStringLiteral("SLUS_004.34.001.pic")),
                 QStringLiteral("SLUS_004.34"));
        QCOMPARE(sstates::gameIdOf(QStringLiteral("short")), QStringLiteral("short"));
    }

    void pathsStayInTheStateDirectory()
    {
        const QString dir = sstates::stateDirectory(QStringLiteral("/emu"));
        QCOMPARE(sstates::statePath(dir, QStringLiteral("A.000")),
                 QStringLiteral("/emu/sstates/A.000"));
        const QString climbing = sstates::statePath(dir, QStringLiteral("../../etc/passwd"));
        QVERIFY(climbing.startsWith(QStringLiteral("/emu/sstates/")));
        // The prefix alone proves little, since /emu/sstates/../../etc/passwd has it too. That
        // path holds six slashes; exactly three mean that no separator of the given name survived.
        QCOMPARE(climbing.count(QLatin1Char('/')), 3);
    }

    void slotFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("slot");        // 0: no slot's state
        QTest::addColumn<QString>("stateOf"); // the state it belongs to
        QTest::newRow("slot 1") << "SLUS_012.34.000" << 1 << "SLUS_012.34.000";
        QTest::newRow("slot 5") << "SLUS_012.34.004" << 5 << "SLUS_012.34.004";
        // Five slots end at .004, so .005 is an ordinary file although its name has the right
        // shape.
        QTest::newRow("no sixth slot") << "SLUS_012.34.005" << 0 << "SLUS_012.34.005";
        QTest::newRow("picture") << "SLUS_012.34.002.pic" << 0 << "SLUS_012.34.002";
        // Removing .pic takes no account of what is left: notes need not be a state's name.
        QTest::newRow("picture of no state") << "notes.pic" << 0 << "notes";
        QTest::newRow("hidden") << ".LUS_012.34.000" << 0 << ".LUS_012.34.000";
        // A state's name is eleven characters of ID and four of extension, fifteen in all. This
        // one has fourteen and the next sixteen, so the extension is not where it must be.
        QTest::newRow("ID too short") << "SLUS_012.3.000" << 0 << "SLUS_012.3.000";
        QTest::newRow("ID too long") << "SLUS_012.345.000" << 0 << "SLUS_012.345.000";
        // Fifteen characters, as in a real state's name, so only the missing dot at the twelfth
        // place can turn it down.
        QTest::newRow("no dot after the ID") << "SLUS_012.34_000" << 0 << "SLUS_012.34_000";
        // Only a .pic at the very end marks a picture; here the name comes back whole from
        // stateOf.
        QTest::newRow("ending in the middle") << "SLUS_012.pic.000" << 0 << "SLUS_012.pic.000";
        QTest::newRow("launch ID") << "SLUS_999.99.001" << 2 << "SLUS_999.99.001";
    }

    void slotFileNames()
    {
        QFETCH(QString, name);
        QFETCH(int, slot);
        QFETCH(QString, stateOf);
        using sstates::StateDir;
        // In the table, 0 stands for no state. slotOf is asked below only about names that passed
        // this check.
        QCOMPARE(StateDir::isStateName(name), slot != 0);
        if (slot != 0) {
            QCOMPARE(StateDir::slotOf(name), slot);
            // Taking the name apart and building it again must lose nothing: SLUS_012.34.004 gives
            // the ID SLUS_012.34 and slot 5, and these give the same name back.
            QCOMPARE(StateDir::stateName(sstates::gameIdOf(name), slot), name);
        }
        QCOMPARE(StateDir::stateOf(name), stateOf);
        // A picture is exactly a name that stateOf shortens, so the two functions may not disagree
        // about the ending.
        QCOMPARE(StateDir::isPictureName(name), stateOf != name);
        if (StateDir::isPictureName(name))
            QCOMPARE(StateDir::pictureName(stateOf), name);
        // A state's picture is found where the directory's paths put it.
        const StateDir dir(QStringLiteral("/emu/sstates"));
        // Two ways lead to a picture's path, and both must reach the same file, or a picture
        // written by one would not be found by the other.
        QCOMPARE(dir.picturePath(stateOf),
                 sstates::statePath(dir.path(), StateDir::pictureName(stateOf)));
    }

    // The names sync engines give the copy they write beside a file two
    // machines changed while apart, and names that look like them but are
    // none: only a copy of a slot's state or picture counts.
    void conflictCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("original"); // "": no conflict copy
        QTest::addColumn<QString>("device");

        // The rows are put together from these: a is the bare ID, s the state in slot 1, p that
        // state's picture and st a mark with no device. Where the mark goes in front of the
        // extension, a + st + ".004" is a copy of a + ".004", while s + st + ".pic" would be one
        // of p.
        const QString a = QStringLiteral("SCUS_941.63");
        const QString s = a + ".000";
        const QString p = a + ".000.pic";
        const QString st = QStringLiteral(".sync-conflict-20270104-125200");
        QTest::newRow("Syncthing") << a + st + "-CUOAUUO.000" << s << "CUOAUUO";
        QTest::newRow("Syncthing, a picture") << s + st + "-CUOAUUO.pic" << p << "CUOAUUO";
        QTest::newRow("Syncthing of old, no device") << a + st + ".004" << a + ".004"
                                                     << "";
        // Both marks have to come off before the slot's name is left. The device is the one in the
        // mark nearest the end.
        QTest::newRow("Syncthing, a copy of a copy: the later device")
            << a + st + "-CUOAUUO.sync-conflict-20270105-080000-ZX4QPLM.000" << s << "ZX4QPLM";
        QTest::newRow("Syncthing, the mark after the extension") << s + st + "-CUOAUUO"
                                                                 << ""
                                                                 << "";
        QTest::newRow("Syncthing, a time of another form")
            << a + ".sync-conflict-2027-01-04-125200-CUOAUUO.000"
            << ""
            << "";

        const QString d = QStringLiteral(" (Deck's conflicted copy 2027-01-04)");
        QTest::newRow("Dropbox") << a + d + ".000" << s << "Deck";
        QTest::newRow("Dropbox, a picture") << s + d + ".pic" << p << "Deck";
        QTest::newRow("Dropbox, counted")
            << a + " (Deck's conflicted copy 2027-01-04 (1)).000" << s << "Deck";
        // The device holds an opening bracket of its own, so taking the last " (" in the name
        // would leave "2)" as the device.
        QTest::newRow("Dropbox, a device named with blanks and brackets")
            << a + " (Steam Deck (2)'s conflicted copy 2027-01-04).001" << a + ".001"
            << "Steam Deck (2)";
        QTest::newRow("Dropbox, a typographic apostrophe")
            << a + QString::fromUtf8(" (Deck\u2019s conflicted copy 2027-01-04).000") << s
            << "Deck";
        // The reverse of the row with the bracketed device: taking the first " (" would cut the ID
        // down to My Game. Together the two rows rule out a plain search from either end.
        QTest::newRow("Dropbox, an ID with brackets of its own") << "My Game (1)" + d + ".002"
                                                                 << "My Game (1).002"
                                                                 << "Deck";
        QTest::newRow("Dropbox, no device") << a + " (conflicted copy 2027-01-04).000" << s << "";
        // The blanks around the device and the two characters that do not print are removed, which
        // leaves Deck. The literal is split after \x01 because the c of "ck" is a hexadecimal
        // digit and would be read as part of the escape.
        QTest::newRow("Dropbox, the device made fit to show")
            << a + QString::fromUtf8(" ( De\x01"
                                     "ck\u202e's conflicted copy 2027-01-04).000")
            << s << "Deck";
        // A device of 60 characters is cut to its first 40. The original is still recognised in
        // full.
        QTest::newRow("Dropbox, a device name cut")
            << a + " (" + QString(60, QLatin1Char('x')) + "'s conflicted copy 2027-01-04).000" << s
            << QString(40, QLatin1Char('x'));
        QTest::newRow("Dropbox, the mark after the extension") << s + d << ""
                                                               << "";
        // Month and day need two digits each, so 2027-1-4 is not taken for a date.
        QTest::newRow("Dropbox, a date of another form")
            << a + " (Deck's conflicted copy 2027-1-4).000"
            << ""
            << "";

        QTest::newRow("Nextcloud") << a + " (conflicted copy 2027-01-04 125200).000" << s << "";
        // The user's name may contain blanks: it is the whole text between "conflicted copy" and
        // the date.
        QTest::newRow("Nextcloud, with the user")
            << a + " (conflicted copy deck user 2027-01-04 125200).003" << a + ".003"
            << "deck user";
        QTest::newRow("Nextcloud, a picture")
            << s + " (conflicted copy 2027-01-04 125200).pic" << p << "";
        QTest::newRow("Nextcloud of old") << a + "_conflict-20270104-125200.000" << s << "";
        QTest::newRow("Nextcloud, a time cut short") << a + " (conflicted copy 2027-01-04 1252).000"
                                                     << ""
                                                     << "";

        // Here the mark follows the complete file name, unlike the Syncthing and Dropbox forms,
        // which are refused in that place.
        QTest::newRow("rclone") << s + ".conflict1" << s << "";
        QTest::newRow("rclone, counted on") << s + ".conflict12" << s << "";
        QTest::newRow("rclone, a picture") << p + ".conflict2" << p << "";
        QTest::newRow("rclone, the extension kept") << a + ".conflict1.000" << s << "";
        QTest::newRow("rclone before 1.66") << s + "..path1" << s << "";
        QTest::newRow("rclone before 1.66, a picture") << p + "..path2" << p << "";
        // Marks of different engines can be stacked. The outer .conflict1 names no device, so the
        // one from the inner mark is reported.
        QTest::newRow("rclone, a copy of a Dropbox copy")
            << a + d + ".000.conflict1" << s << "Deck";
        QTest::newRow("rclone, no number") << s + ".conflict"
                                           << ""
                                           << "";
        QTest::newRow("rclone, more after the number") << s + ".conflict1x"
                                                       << ""
                                                       << "";
        QTest::newRow("rclone, a third path") << s + "..path3"
                                              << ""
                                              << "";

        // A state whose ID holds the word is a state, and its copy is a copy.
        QTest::newRow("an ID holding conflict") << "conflict_01.000"
                                                << ""
                                                << "";
        // A.conflict1 is exactly eleven characters long, so the name is the state in slot 2 of
        // that ID and not a copy of some A.001. The test for a state's own name has to win over
        // the search for marks.
        QTest::newRow("an ID holding an engine's mark") << "A.conflict1.001"
                                                        << ""
                                                        << "";
        QTest::newRow("a picture of such an ID") << "conflict_01.000.pic"
                                                 << ""
                                                 << "";
        QTest::newRow("a copy of such a state") << "conflict_01.000.conflict1"
                                                << "conflict_01.000"
                                                << "";
        QTest::newRow("an extension of no engine's") << s + ".conflicts"
                                                     << ""
                                                     << "";
        QTest::newRow("a backup") << s + ".bak"
                                  << ""
                                  << "";
        QTest::newRow("a copy of a hidden file") << ".CUS_941.63.000.conflict1"
                                                 << ""
                                                 << "";
        // The mark is well formed, but without it the name is notes.txt, which is neither a state
        // nor a picture.
        QTest::newRow("a copy of no slot's file") << "notes (Deck's conflicted copy 2027-01-04).txt"
                                                  << ""
                                                  << "";
        QTest::newRow("a copy of no sixth slot") << a + ".005.conflict1"
                                                 << ""
                                                 << "";
        // The original would be an exported .bmp, and only states and their .pic files count.
        QTest::newRow("a copy of an exported picture") << a + ".000.bmp.conflict1"
                                                       << ""
                                                       << "";
        QTest::newRow("a copy of a name with no extension")
            << "readme.sync-conflict-20270104-125200-CUOAUUO"
            << ""
            << "";
    }

    void conflictCopies()
    {
        QFETCH(QString, name);
        QFETCH(QString, original);
        QFETCH(QString, device);
        const std::optional<sstates::ConflictCopy> copy = sstates::conflictCopyOf(name);
        // An empty original in the table means that no copy may be reported. A name that merely
        // resembles one must give no value at all, not a value with empty fields.
        QCOMPARE(copy.has_value(), !original.isEmpty());
        if (copy) {
            QCOMPARE(copy->original, original);
            QCOMPARE(copy->device, device);
        }
        // The quick test on bytes turns away no copy.
        if (copy)
            QVERIFY(sstates::mayHoldConflictCopy(name.toUtf8().toStdString()));
    }

    void emulatorPathPrefersTheReleaseNames()
    {
        fixture::ProgramDir dir;
        const QStringList names = sstates::emulatorNames();
        // None there: the first name, so the launch reports it missing.
        QCOMPARE(sstates::emulatorPath({dir.path()}), QDir(dir.path()).filePath(names.first()));
        // The names are created from the least preferred to the first. After each step the file
        // just made must win over those made before it, so the loop checks the whole order of
        // preference.
        for (int i = names.size() - 1; i >= 0; --i) {
            QFile f(QDir(dir.path()).filePath(names[i]));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QCOMPARE(sstates::emulatorPath({dir.path()}), f.fileName());
        }
    }

    // The Linux emulator keeps its data in ~/.epsxe; the program directory
    // comes first wherever both have what is looked for.
    void placesLookedIn_data()
    {
        QTest::addColumn<QStringList>("layout"); // made below a program and a home directory
        QTest::addColumn<QString>("stateDir");   // "" for none
        QTest::addColumn<QString>("emulator");

        QTest::newRow("all in the program directory")
            << QStringList{"program/sstates/", "program/epsxe_x64"} << "program/sstates"
            << "program/epsxe_x64";
        QTest::newRow("Linux layout: all in ~/.epsxe")
            << QStringList{"program/", "home/.epsxe/sstates/", "home/.epsxe/epsxe_x64"}
            << "home/.epsxe/sstates"
            << "home/.epsxe/epsxe_x64";
        QTest::newRow("states at home, emulator beside the program")
            << QStringList{"program/ePSXe", "home/.epsxe/sstates/"} << "home/.epsxe/sstates"
            << "program/ePSXe";
        // States and emulator are looked for separately: the states come from the program
        // directory although the emulator is found only at home.
        QTest::newRow("both have states: the program directory's")
            << QStringList{"program/sstates/", "home/.epsxe/sstates/", "home/.epsxe/epsxe_x64"}
            << "program/sstates"
            << "home/.epsxe/epsxe_x64";
        QTest::newRow("a file named sstates is no state directory")
            << QStringList{"program/sstates", "home/.epsxe/sstates/"} << "home/.epsxe/sstates"
            << "program/epsxe_x64";
        // With no emulator anywhere the path still names the first choice in the first directory,
        // while a missing state directory gives an empty text.
        QTest::newRow("states nowhere, emulator nowhere")
            << QStringList{"program/", "home/.epsxe/"} << ""
            << "program/epsxe_x64";
        QTest::newRow("sstates directly in the home directory does not count")
            << QStringList{"program/", "home/sstates/"} << ""
            << "program/epsxe_x64";
    }

    void placesLookedIn()
    {
#ifdef Q_OS_WIN
        QSKIP("~/.epsxe is where the emulator's Linux build keeps its data");
#endif
        QFETCH(QStringList, layout);
        QFETCH(QString, stateDir);
        QFETCH(QString, emulator);
        QTemporaryDir root;
        const QDir base(root.path());
        for (const QString& entry : layout) {
            // A trailing slash in the layout asks for a directory, and an entry without one
            // becomes an empty file. That is how a file named sstates gets into the table.
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(base.mkpath(entry));
            } else {
                // Only the parent is made here, since mkpath on the whole entry would leave a
                // directory where the file belongs.
                QVERIFY(base.mkpath(QFileInfo(entry).path()));
                QFile f(base.filePath(entry));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        const QStringList dirs =
            sstates::emulatorDirectories(base.filePath("program"), base.filePath("home"));
        // An empty entry needs its own case, because joining it to the base would give the base
        // directory and not an empty path.
        QCOMPARE(sstates::findStateDirectory(dirs),
                 stateDir.isEmpty() ? QString() : base.filePath(stateDir));
        QCOMPARE(sstates::emulatorPath(dirs), base.filePath(emulator));
    }

    void catalogue_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("games");

        const QString a = QStringLiteral("SLUS_004.34");
        const QString b = QStringLiteral("SLUS_010.22");
        QTest::newRow("empty") << QStringList{} << QStringList{};
        // The files are given out of order on purpose. The second game has nothing but the picture
        // of slot 4, and that is enough for a row.
        QTest::newRow("one game per run, single file counts")
            << QStringList{b + ".003.pic", a + ".000", a + ".000.pic", a + ".001", a + ".001.pic"}
            << QStringList{a, b};
        // readme.txt has ten characters, fewer than an ID, so it is listed with its extension.
        QTest::newRow("short names listed whole")
            << QStringList{"abc", "readme.txt", a + ".000"} << QStringList{"abc", "readme.txt", a};
        QTest::newRow("exported pictures add no entry")
            << QStringList{a + ".000", a + ".000.bmp", a + ".004.bmp"} << QStringList{a};
        QTest::newRow("only pictures left still lists the game")
            << QStringList{a + ".002.bmp"} << QStringList{a};
        QTest::newRow("launch ID is a game like any other")
            << QStringList{"SLUS_999.99.000", "SLUS_999.99.000.pic", a + ".000"}
            << QStringList{a, "SLUS_999.99"};
        // Compared as bytes, sles_000.01 would come last, as small letters follow the capitals.
        // Folded, it belongs between sces and slps.
        QTest::newRow("order ignores letter case")
            << QStringList{"sles_000.01.000", "SCES_000.01.000", "Slps_000.01.000"}
            << QStringList{"SCES_000.01", "sles_000.01", "Slps_000.01"};
        QTest::newRow("hidden files left out")
            << QStringList{".hidden.000", "." + a, a + ".000"} << QStringList{a};
        // The ID counts characters, not bytes. "My Game 01." reaches its eleventh character at the
        // dot, and the other name at the m, although its accented letters take more than one byte
        // each on most file systems.
        QTest::newRow("non-ASCII and blanks")
            << QStringList{QString::fromUtf8("Ünïcode gäme.000"), "My Game 01.000"}
            << QStringList{"My Game 01.", QString::fromUtf8("Ünïcode gäm")};
        // A sync engine's conflict copy is no file of a game: a game that has
        // nothing else gets no row with five free slots.
        QTest::newRow("conflict copies make no game")
            << QStringList{b + " (Deck's conflicted copy 2027-01-04).000",
                           b + ".000.sync-conflict-20270104-125200-CUOAUUO.pic", a + ".000",
                           a + ".000.conflict1", a + ".000.pic..path2"}
            << QStringList{a};
        QTest::newRow("conflict copies beside a name that is not ASCII")
            << QStringList{QString::fromUtf8("Ünïcode gäme.000"), b + ".001.conflict2"}
            << QStringList{QString::fromUtf8("Ünïcode gäm")};
        // The .conflicts ending belongs to no engine, so that file alone brings in its game. The
        // copy of conflict_01.000 is dropped, and the game is listed for the state itself.
        QTest::newRow("names like copies are listed")
            << QStringList{b + ".000.conflicts", "conflict_01.000", "conflict_01.000.conflict1"}
            << QStringList{"conflict_01", b};
    }

    void catalogue()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, games);
        fixture::ProgramDir dir;
        for (const QString& f : files)
            QVERIFY(dir.write(f));
        const sstates::Listing listing =
            sstates::listStateFiles(sstates::stateDirectory(dir.path()));
        QCOMPARE(listing.failure.code, 0);
        // The IDs are reached in two ways, through the sorted names and through readCatalogue, and
        // both must give the same list.
        QCOMPARE(sstates::distinctGameIds(listing.names), games);
        QCOMPARE(sstates::readCatalogue(sstates::stateDirectory(dir.path())).gameIds, games);
    }

    // The listing compares plain ASCII names as bytes and decodes only the
    // others; its order and IDs must be exactly those of the plain way.
    void orderMatchesThePlainWay_data()
    {
        QTest::addColumn<QList<QByteArray>>("files"); // UTF-8

        // The underscore (95) lies after A (65) but before a (97). Folding to small letters
        // therefore puts SLUS_ before SLUSA, while folding to capitals would put it after.
        QTest::newRow("underscore lies between upper and lower case")
            << QList<QByteArray>{"SLUSA.000", "SLUS_.000", "slus_.001", "SLUSa.002", "SLUS^.003"};
        // The folded names are equal, so the exact comparison decides alone: ABC, ABc, Abc, aBC,
        // abc.
        QTest::newRow("names equal but for case, exact order decides")
            << QList<QByteArray>{"abc.000", "ABC.000", "Abc.000", "aBC.000", "ABc.000"};
        // "SLUS_000.01.000." is sixteen characters, so a comparison of the first sixteen leaves
        // several of these names undecided. The two shortest are beginnings of others and must
        // come before them.
        QTest::newRow("names that differ only after 16 characters") << QList<QByteArray>{
            "SLUS_000.01.000.pic", "SLUS_000.01.000.PIC", "slus_000.01.000.pib",
            "SLUS_000.01.000.p",   "SLUS_000.01.000.",    "SLUS_000.01.000"};
#ifdef Q_OS_WIN
        // Names that differ only in letter case are one file there, and
        // control characters are no part of a name.
        QTest::newRow("short names and prefixes")
            << QList<QByteArray>{"a", "ab", "a.b", "a_b", "A0", "a~", "B"};
#else
        QTest::newRow("short names and prefixes")
            << QList<QByteArray>{"a", "A", "ab", "a.b", "a_b", "A0", "a~", "B", "\x01"};
#endif
        // The characters right next to the letter ranges: @ (64) and [ (91) around the capitals, `
        // (96) and { (123) around the small ones. A range check that is off by one would fold one
        // of them and misplace its name.
        QTest::newRow("punctuation beside the letters") << QList<QByteArray>{
            "x[.000", "xZ.000", "x^.000", "x`.000", "xa.000", "x{.000", "X~.000", "x@.000"};
        // The first bytes of the non-ASCII names lie above all of ASCII, yet folded the names
        // start with a plain k or s. The first name here folds to the same text as king_000.00.000
        // and has to sort right beside it, not at the end.
        QTest::newRow("letters that fold to ASCII ones") << QList<QByteArray>{
            "\xe2\x84\xaaing_000.00.000", "king_000.00.000", "King_000.00.001",
            "\xc5\xbflus_000.01.000",     "slus_000.01.000", "SLUS_000.01.001"};
        QTest::newRow("accented and other scripts beside ASCII")
            << QList<QByteArray>{"\xc3\x9cn\xc3\xaf"
                                 "code g\xc3\xa4me.000",
                                 "Unicode game.000",
                                 "unicode game.001",
                                 "Zebra.000",
                                 "\xc3\xa9mile.000",
                                 "\xc3\x89mile.001",
                                 "\xe6\x97\xa5\xe6\x9c\xac.000"};
        // Ten letters come first, so the eleventh character is the first half of the pair. The ID
        // ends in half a character, which can be cut from the decoded text but not from the UTF-8
        // bytes.
        QTest::newRow("ID cut inside a surrogate pair")
            << QList<QByteArray>{"abcdefghij\xf0\x9f\x98\x80x.000",
                                 "abcdefghij\xf0\x9f\x98\x81x.000", "abcdefghijk.000"};
        // Sorted, the spellings alternate: SLUS_000.01.000, slus_000.01.001, SLUS_000.01.002.
        // Since only neighbours with the same ID are joined, SLUS_000.01 appears twice in the
        // catalogue.
        QTest::newRow("one ID in two spellings, their names interleaved")
            << QList<QByteArray>{"SLUS_000.01.000", "slus_000.01.001", "SLUS_000.01.002",
                                 "SCES_000.01.000", "SLUS_000.02.000", "slus_000.02.001"};
        QTest::newRow("spellings meet beside short names and longer ones") << QList<QByteArray>{
            "abc",        "ABC",         "abcdefghijk.000", "ABCDEFGHIJK",    "abcdefghijk",
            "ABCDEFGHIJ", "abcdefghij.", "ABCDEFGHIJKL",    "Abcdefghijk.001"};
        QTest::newRow("many mixed names") << mixedNames(1500);
        // The pieces a, A, b and B alone make many names that are equal once folded, which puts
        // the load on the exact comparison and on IDs in several spellings.
        QTest::newRow("many ASCII names, spellings meeting often") << mixedNames(1500, 4);
        QTest::newRow("many ASCII names with punctuation") << mixedNames(1500, 14);
        // More names than the listing takes in at once, as in a large
        // state directory.
        QTest::newRow("names enough for several batches") << mixedNames(12000, 14);
    }

    void orderMatchesThePlainWay()
    {
        QFETCH(QList<QByteArray>, files);
        fixture::ProgramDir dir;
        const QString states = sstates::stateDirectory(dir.path());
        for (const QByteArray& f : files)
            QVERIFY(dir.write(QString::fromUtf8(f)));
        // The expected names are read back from the directory instead of taken from the table, as
        // a file system that ignores case keeps fewer files than were written. Nothing is filtered
        // here, so a row may not contain a conflict copy.
        const QStringList expected = referenceOrder(QDir(states).entryList(QDir::Files));
        // Two empty lists would compare equal and the test would prove nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(sstates::listStateFiles(states).names, expected);
        // distinctGameIds has its own tests against written-out lists, so it can serve here to
        // derive the expected IDs.
        QCOMPARE(sstates::readCatalogue(states).gameIds, sstates::distinctGameIds(expected));
    }

    // The listing takes a large directory's names in blocks, each searched
    // for copies on its own: copies spread among many blocks are left out
    // as in a small directory.
    void conflictCopiesLeftOutOfEveryBlock()
    {
        fixture::ProgramDir dir;
        const QString states = sstates::stateDirectory(dir.path());
        // The pieces cannot spell "conflict" or "path", so none of these names is a copy itself.
        for (const QByteArray& f : mixedNames(12000, 14))
            QVERIFY(dir.write(QString::fromUtf8(f)));
        QStringList copies;
        for (int i = 0; i < 400; ++i) {
            // The number is padded to three digits, as in SLUC_007.00, which keeps the ID at
            // eleven characters. Without the padding the names would not be copies of a slot's
            // file.
            const QString id = QStringLiteral("SLUC_%1.00").arg(i, 3, 10, QLatin1Char('0'));
            copies << id + ".000.conflict1" << id + " (Deck's conflicted copy 2027-01-04).001";
            QVERIFY(dir.write(copies.back()));
            QVERIFY(dir.write(copies.at(copies.size() - 2)));
        }
        QStringList real = QDir(states).entryList(QDir::Files);
        // removeOne fails if the copy is not in the directory. The copies were therefore really
        // there when the listing left them out.
        for (const QString& copy : copies)
            QVERIFY(real.removeOne(copy));
        const QStringList expected = referenceOrder(real);
        QCOMPARE(sstates::listStateFiles(states).names, expected);
        QCOMPARE(sstates::readCatalogue(states).gameIds, sstates::distinctGameIds(expected));
    }

    // A name is the program's text only when that text names the same file
    // again; bytes that are no UTF-8 never do.
    void decodeFileName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ASCII") << QByteArray("SLUS_000.01.000") << true;
        QTest::newRow("UTF-8 letters") << QByteArray("\xc3\x9cn\xc3\xaf"
                                                     "code.000")
                                       << true;
        QTest::newRow("beyond 16 bits") << QByteArray("abc\xf0\x9f\x98\x80.000") << true;
        // The literal is split because the zeros after \xff are hexadecimal digits and would be
        // read into the escape.
        QTest::newRow("a byte that starts nothing") << QByteArray("SLUS_\xff"
                                                                  "00.01.000")
                                                    << false;
        QTest::newRow("a sequence cut short") << QByteArray("SLUS_\xe6\x97.000") << false;
        // A lenient decoder would turn these two bytes into a slash, and the text would then name
        // a file in another directory.
        QTest::newRow("an overlong slash") << QByteArray("SLUS_\xc0\xaf.000") << false;
        QTest::newRow("an encoded surrogate") << QByteArray("SLUS_\xed\xa0\x80.000") << false;
        QTest::newRow("Latin-1") << QByteArray("\xc9mile.000") << false;
    }

    void decodeFileName()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 text: there are no bytes to decode");
#endif
        QFETCH(QByteArray, bytes);
        QFETCH(bool, kept);
        const std::optional<QString> name = sstates::decodeFileName(bytes);
        // A name that cannot be kept gives no value, rather than a text with replacement
        // characters in it.
        QCOMPARE(name.has_value(), kept);
        // Encoding the text again must give the very same bytes, or a later open, rename or delete
        // would go to a different file.
        if (kept)
            QCOMPARE(QFile::encodeName(*name), bytes);
    }

    // The same names in a real directory: those that are no UTF-8 are
    // neither among the files nor behind a game, wherever in the name the
    // bytes are; the rest are listed as ever.
    void namesThatAreNoUtf8AreLeftOut()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 text: there are no bytes to decode");
#endif
        fixture::ProgramDir dir;
        // The path stays in bytes because the raw names are appended to it for open() and
        // unlink(), which take bytes.
        const QByteArray states = QFile::encodeName(sstates::stateDirectory(dir.path()));
        // The bad bytes lie inside the ID, behind a complete state name and at the very start. The
        // second name matters most: its first eleven characters are a good ID, and still it may
        // not bring in a game.
        const QList<QByteArray> raw{"SLUS_\xff"
                                    "00.01.000.pic",
                                    "SLUS_000.02.000\xff", "\xc9mile.000", "SLUS_\xed\xa0\x80.000"};
        // Qt can't name them to remove them with the temporary directory.
        const auto unlinkRaw = qScopeGuard([&] {
            // The guard is set up before the first file is made, so it also runs when a QVERIFY
            // below returns early. For names not yet created unlink merely fails, and its result
            // is not used.
            for (const QByteArray& name : raw)
                ::unlink((states + '/' + name).constData());
        });
        for (const QByteArray& name : raw) {
            const int fd = ::open((states + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // This is the second raw name without its last byte. It must be listed although its
        // neighbour is left out.
        QVERIFY(dir.write(QStringLiteral("SLUS_000.02.000")));
        QVERIFY(dir.write(QString::fromUtf8("\xc3\x89mile.000")));
        // In the listing's order: s comes before the accented letter. The second name has only
        // nine characters, so it is also its own ID below.
        const QStringList kept{QStringLiteral("SLUS_000.02.000"),
                               QString::fromUtf8("\xc3\x89mile.000")};
        QCOMPARE(sstates::listStateFiles(QFile::decodeName(states)).names, kept);
        QCOMPARE(
            sstates::readCatalogue(QFile::decodeName(states)).gameIds,
            (QStringList{QStringLiteral("SLUS_000.02"), QString::fromUtf8("\xc3\x89mile.000")}));
    }

    void subdirectoriesAndLinksToThemAreNotListed()
    {
        fixture::ProgramDir dir;
        // The directory is named exactly like a state, so only its type can keep it out of the
        // listing.
        QVERIFY(QDir(sstates::stateDirectory(dir.path())).mkdir(QStringLiteral("SCES_000.01.000")));
        QVERIFY(dir.write(QStringLiteral("SLUS_000.01.000")));
        // QFile::link takes the target first and the new link second. This link leads back to the
        // state directory itself.
        QVERIFY(QFile::link(sstates::stateDirectory(dir.path()),
                            dir.state(QStringLiteral("SLUS_777.77"))));
        // A link to a file counts as a file under its own name, so SLUS_888.88.000 is expected in
        // the listing.
        QVERIFY(QFile::link(dir.state(QStringLiteral("SLUS_000.01.000")),
                            dir.state(QStringLiteral("SLUS_888.88.000"))));
        // The target was never created. Outside Windows, a link that leads nowhere is not listed.
        QVERIFY(QFile::link(dir.state(QStringLiteral("gone")),
                            dir.state(QStringLiteral("SLUS_999.00"))));
        const sstates::Listing listing =
            sstates::listStateFiles(sstates::stateDirectory(dir.path()));
#ifdef Q_OS_WIN
        // There QFile::link makes shortcuts, which are ordinary files, listed
        // like any other whatever they point to.
        QCOMPARE(listing.names,
                 (QStringList{QStringLiteral("SLUS_000.01.000"), QStringLiteral("SLUS_777.77"),
                              QStringLiteral("SLUS_888.88.000"), QStringLiteral("SLUS_999.00")}));
#else
        QCOMPARE(listing.names, (QStringList{QStringLiteral("SLUS_000.01.000"),
                                             QStringLiteral("SLUS_888.88.000")}));
#endif
    }

#ifdef Q_OS_WIN
    // Windows marks a file hidden or system by its attributes, whatever its
    // name; both are left out of the listing and do not exist for a command.
    void hiddenAndSystemAttributesLeftOut_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::newRow("hidden") << "+h";
        QTest::newRow("system") << "+s";
        QTest::newRow("hidden and system") << "+h +s";
    }

    void hiddenAndSystemAttributesLeftOut()
    {
        QFETCH(QString, attribute);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("SLUS_000.01.000")));
        QVERIFY(dir.write(QStringLiteral("SLUS_000.02.000")));
        const QString marked = dir.state(QStringLiteral("SLUS_000.02.000"));
        // attrib wants each switch as an argument of its own, so "+h +s" becomes two. The path
        // goes last and with backslashes.
        QStringList args = attribute.split(QLatin1Char(' '));
        args << QDir::toNativeSeparators(marked);
        // execute waits for the program to end, so the attributes are in place before the listing
        // is read. An exit code other than 0 would mean that nothing can be concluded from it.
        QCOMPARE(QProcess::execute(QStringLiteral("attrib"), args), 0);
        QCOMPARE(sstates::listStateFiles(sstates::stateDirectory(dir.path())).names,
                 QStringList{QStringLiteral("SLUS_000.01.000")});
        // Listing and existence check must agree, or a command could act on a file that the list
        // does not show.
        QVERIFY(!platform::fileExists(marked));
        QVERIFY(platform::fileExists(dir.state(QStringLiteral("SLUS_000.01.000"))));
    }
#endif

    void missingOrNotADirectory()
    {
        // Passing false leaves the state directory out while the program directory itself exists,
        // as the file created below needs it.
        fixture::ProgramDir none(false);
        QCOMPARE(sstates::listStateFiles(sstates::stateDirectory(none.path())).failure.code, 76);
        QCOMPARE(sstates::readCatalogue(sstates::stateDirectory(none.path())).failure.code, 76);
        // Now a plain file takes the place of the directory. Both cases must report the same code,
        // so a caller need not tell them apart.
        QFile file(sstates::stateDirectory(none.path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(sstates::listStateFiles(sstates::stateDirectory(none.path())).failure.code, 76);
        QCOMPARE(sstates::readCatalogue(sstates::stateDirectory(none.path())).failure.code, 76);
    }

    // Steps from one list to another keep every entry both share, so the
    // view keeps its selection on them.
    void diffKeepsWhatBothShare_data()
    {
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<int>("kept");

        QTest::newRow("nothing changed") << words("A B C") << words("A B C") << 3;
        QTest::newRow("from nothing") << QStringList{} << words("A B") << 0;
        QTest::newRow("all gone") << words("A B") << QStringList{} << 0;
        QTest::newRow("a game comes in the middle") << words("A C") << words("A B C") << 2;
        QTest::newRow("games come before and after") << words("B C") << words("A B C D") << 2;
        QTest::newRow("first and last go") << words("A B C D") << words("B C") << 2;
        // B goes and C comes at the same place: one removal and one insertion, with A and D left
        // alone. Replacing the whole list would give the right result too, but keep 0.
        QTest::newRow("one goes while another comes") << words("A B D") << words("A C D") << 2;
        QTest::newRow("order ignores letter case") << words("a C") << words("a B C") << 2;
        // Only A and Z count as kept. Spellings that differ in case alone are treated as one
        // group, and a group that has changed is replaced whole, even the entry that looks the
        // same.
        QTest::newRow("a second spelling joins a game")
            << words("A SLUS_000.01 Z") << words("A SLUS_000.01 slus_000.01 SLUS_000.01 Z") << 2;
        QTest::newRow("a spelling leaves")
            << words("A SLUS_000.01 slus_000.01 SLUS_000.01 Z") << words("A SLUS_000.01 Z") << 2;
        // The group is the same on both sides, so its three entries stay, and with Z that makes
        // four.
        QTest::newRow("spellings unchanged stay")
            << words("SLUS_000.01 slus_000.01 SLUS_000.01 Z")
            << words("SLUS_000.01 slus_000.01 SLUS_000.01 Y Z") << 4;
        // C and A follow each other in both lists and stay, while B moves by a removal and an
        // insertion. Input that is not sorted may cost more steps but must still end in the exact
        // list.
        QTest::newRow("out of the catalogue's order, still exact")
            << words("C A B") << words("B C A") << 2;
    }

    void diffKeepsWhatBothShare()
    {
        QFETCH(QStringList, from);
        QFETCH(QStringList, to);
        QFETCH(int, kept);
        const sstates::ListEdits edits = sstates::diffGameLists(from, to);
        int keptByEdits = 0;
        // The edits are replayed on from, so the steps are judged by their outcome. The count
        // shows how many entries came through without being removed and put in again.
        QCOMPARE(listedits::applied(from, edits, &keptByEdits), to);
        QCOMPARE(keptByEdits, kept);
        // Steps of one kind are joined, so a view gets one signal per run.
        for (size_t i = 1; i < edits.size(); ++i)
            QVERIFY(edits[i].kind != edits[i - 1].kind);
    }

    void gamesKeptGoWhereTheListingPutsThem_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("shown");
        const QStringList abc{"SCES_000.01", "SLUS_004.34", "SLUS_010.22"};
        QTest::newRow("none kept") << abc << QStringList{} << abc;
        QTest::newRow("listed already") << abc << QStringList{"SLUS_004.34"} << abc;
        QTest::newRow("between") << QStringList{"SCES_000.01", "SLUS_010.22"}
                                 << QStringList{"SLUS_004.34"} << abc;
        // The games to keep need not be in order: they are given here last one first and come out
        // sorted.
        QTest::newRow("first and last, nothing listed")
            << QStringList{} << QStringList{"SLUS_010.22", "SCES_000.01"}
            << QStringList{"SCES_000.01", "SLUS_010.22"};
        // The kept spelling is not the listed one, so both stay. Folded they are equal, and L (76)
        // before l (108) puts SLUS_004.34 first; slus_004.35 follows because its number is higher.
        QTest::newRow("letter case ignored, then exact")
            << QStringList{"SLUS_004.34", "slus_004.35"} << QStringList{"Slus_004.34"}
            << QStringList{"SLUS_004.34", "Slus_004.34", "slus_004.35"};
    }

    void gamesKeptGoWhereTheListingPutsThem()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, shown);
        QCOMPARE(sstates::withGamesKept(listed, kept), shown);
    }

    void diffOfLargeCatalogues()
    {
        // 10,000 games, of which every seventh goes and 700 new ones come.
        QStringList from, to;
        int shared = 0;
        for (int g = 0; g < 10000; ++g) {
            // The number is split and padded, so 1234 becomes SLUS_012.34. The IDs then rise with
            // g, and both lists are in the catalogue's order without a sort.
            const QString id = QStringLiteral("SLUS_%1.%2")
                                   .arg(g / 100, 3, 10, QLatin1Char('0'))
                                   .arg(g % 100, 2, 10, QLatin1Char('0'));
            // A game that goes is in from only, and one that comes is in to only. The "&& !gone"
            // matters for numbers such as 91, divisible by both 7 and 13, which would otherwise be
            // in neither list.
            const bool gone = g % 7 == 0;
            const bool comes = g % 13 == 0 && !gone;
            if (!comes)
                from.append(id);
            if (!gone)
                to.append(id);
            // The condition adds 1 for a game that is in both lists. No ID occurs twice here, so
            // the diff must keep exactly that many.
            shared += !gone && !comes;
        }
        int kept = 0;
        QCOMPARE(listedits::applied(from, sstates::diffGameLists(from, to), &kept), to);
        QCOMPARE(kept, shared);
    }

    void sameIdInTwoCasesStaysDistinct()
    {
        // Exact comparison: a game saved under two spellings shows twice.
        const QStringList sorted{QStringLiteral("SLUS_000.01.000"),
                                 QStringLiteral("slus_000.01.001"),
                                 QStringLiteral("SLUS_000.01.002")};
        // Each ID is compared with the one before it only, so the input must already be sorted.
        // The other spelling stands between the two SLUS_000.01 entries and keeps them apart; an
        // ID is therefore no unique key into the list.
        QCOMPARE(sstates::distinctGameIds(sorted),
                 (QStringList{QStringLiteral("SLUS_000.01"), QStringLiteral("slus_000.01"),
                              QStringLiteral("SLUS_000.01")}));
    }
};

// Nothing here opens a window, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
