// Game titles: the lines of the emulator's game list and of the shipped
// table, the words typing finds, and which source a title comes from, on
// real files.

#include "sstates/titles.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Missing parent directories are made first, because QFile does not create them. The result of
// mkpath is not checked: where the directory could not be made, the open fails and gives false.
// WriteOnly empties an existing file, and the destructor closes the file on return, so the content
// is flushed before a caller reads it.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Rows of titles far longer than any real one, for SCUS_942.21 in lines
// made by `line`: cut to the longest kept, so that a tooltip or a search
// never lays out or goes through megabytes of one.
void addLongTitleRows(const std::function<QByteArray(const QString& title)>& line)
{
    const QString id = QStringLiteral("SCUS_942.21");
    const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units
    // One character short of the limit, so that each row decides with what it appends what falls
    // on the limit and what falls past it.
    const QString t199(sstates::kMaxTitleChars - 1, u'T');
    // The values go into the columns line, id and title in this order. Both callers must declare
    // exactly these columns before they add the rows.
    QTest::newRow("the longest title kept whole") << line(t199 + u'T') << id << t199 + u'T';
    QTest::newRow("one character more, cut")
        << line(t199 + QStringLiteral("TX")) << id << t199 + u'T';
    // The first smile is the last character allowed, though it makes the title one UTF-16 unit
    // longer than kMaxTitleChars. A cut by units would leave half a surrogate pair at the end.
    QTest::newRow("cut after a character of two units, not inside it")
        << line(t199 + smile + smile) << id << t199 + smile;
    // The title expected has kMaxTitleChars characters but twice as many UTF-16 units: the limit
    // counts code points, not the size of the QString.
    QTest::newRow("characters of two units counted as characters")
        << line(smile.repeated(300)) << id << smile.repeated(sstates::kMaxTitleChars);
    // The blank is the last character within the limit, so the title has to be trimmed after the
    // cut as well. What is left is one character shorter than the longest.
    QTest::newRow("a blank where the cut falls dropped")
        << line(t199 + QStringLiteral(" Tail")) << id << t199;
    // This line reaches the parser whole, without the file reader's own bound on lines, so the
    // parser must cut by itself.
    QTest::newRow("five megabytes, cut")
        << line(QString(5 * 1024 * 1024, u'T')) << id << t199 + u'T';
}

} // namespace

// Qt Test runs each slot whose name ends in _data first, then the slot of the same name once for
// each row. The tests go from single lines through the shipped table and the matching of typed
// words to loadTitles on directories made for each run.
class TestTitles : public QObject {
    Q_OBJECT

  private slots:
    // The rows that are read show how a serial becomes an ID: SCUS-94221 gives SCUS_942.21, with
    // the letters in capitals, an underscore for the hyphen and a dot after the third digit. The
    // rows with an empty ID each break one rule of the format.
    void gameListLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("id"); // empty: the line is skipped
        QTest::addColumn<QString>("title");
        const QString fft = QStringLiteral("Final Fantasy Tactics");
        // The line is wrapped in QByteArray because Qt Test stores a bare literal as a QString,
        // which would not fit the column's type. The plain literals for id and title rely on that
        // conversion.
        QTest::newRow("as the emulator writes it")
            << QByteArray(
                   "Final Fantasy Tactics;;SCUS-94221;Squaresoft;Tactical RPG;English;NTSC-U;"
                   "C:\\ePSXe\\isos\\fft.cue;0;1;0;")
            << "SCUS_942.21" << fft;
        QTest::newRow("only the first three fields")
            << QByteArray("Final Fantasy Tactics;;SCUS-94221") << "SCUS_942.21" << fft;
        QTest::newRow("blanks round the title and the serial")
            << QByteArray("  Final Fantasy Tactics ;; SCUS-94221 ;x") << "SCUS_942.21" << fft;
        QTest::newRow("a serial in small letters")
            << QByteArray("Final Fantasy Tactics;;scus-94221;") << "SCUS_942.21" << fft;
        QTest::newRow("UTF-8") << QByteArray("Pok\xc3\xa9mon Stadium;;SLUS-01234;") << "SLUS_012.34"
                               << QStringLiteral("Pok\u00e9mon Stadium");
        // A lone 0xE9 followed by "m" is not valid UTF-8, so the line is read as Windows-1252,
        // where 0x93, 0x94 and 0x92 are typographic quotes. In such literals the character after a
        // hex escape must not be a hex digit, or it would become part of the escape.
        QTest::newRow("Windows-1252")
            << QByteArray("Pok\xe9mon \x93Gold\x94 Tom Clancy\x92s;;SLUS-01234;") << "SLUS_012.34"
            << QStringLiteral("Pok\u00e9mon \u201cGold\u201d Tom Clancy\u2019s");
        // The undefined byte becomes U+FFFD and the line is still an entry; one odd byte does not
        // cost the game its title.
        QTest::newRow("a byte Windows-1252 leaves undefined")
            << QByteArray("Ab\x81 Cd;;SLUS-01234;") << "SLUS_012.34"
            << QStringLiteral("Ab\ufffd Cd");
        // The bad bytes lie behind the fields that are used, so they must not cause the line to be
        // skipped. The title is ASCII and reads the same in either encoding.
        QTest::newRow("bad UTF-8 in a later field")
            << QByteArray("Ridge Racer;;SCES-00001;\xff\xfe;") << "SCES_000.01"
            << QStringLiteral("Ridge Racer");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("no fields") << QByteArray("Final Fantasy Tactics") << QString() << QString();
        // The third field exists here but is empty, so there is no serial to make an ID from.
        QTest::newRow("two fields")
            << QByteArray("Final Fantasy Tactics;;") << QString() << QString();
        QTest::newRow("no title") << QByteArray(" ;;SCUS-94221;") << QString() << QString();
        // Split at the semicolons this gives "Fight", " Flight", an empty field and the serial.
        // The third field is the empty one, so the line is skipped and no wrong title is stored.
        QTest::newRow("a semicolon in the title moves the serial")
            << QByteArray("Fight; Flight;;SCUS-94221;") << QString() << QString();
        QTest::newRow("no hyphen") << QByteArray("FFT;;SCUS94221;") << QString() << QString();
        QTest::newRow("an underscore") << QByteArray("FFT;;SCUS_94221;") << QString() << QString();
        // The form used inside the program is not accepted in the emulator's list; only the
        // hyphenated serial is.
        QTest::newRow("the ID itself") << QByteArray("FFT;;SCUS_942.21;") << QString() << QString();
        QTest::newRow("four digits") << QByteArray("FFT;;SCUS-9422;") << QString() << QString();
        QTest::newRow("six digits") << QByteArray("FFT;;SCUS-942210;") << QString() << QString();
        QTest::newRow("three letters") << QByteArray("FFT;;SCU-94221;") << QString() << QString();
        QTest::newRow("a digit among the letters")
            << QByteArray("FFT;;SC1S-94221;") << QString() << QString();
        QTest::newRow("a letter among the digits")
            << QByteArray("FFT;;SCUS-9422A;") << QString() << QString();
        // The bytes are the Arabic-Indic digits U+0661 to U+0665. QChar::isDigit accepts them, so
        // a check built on it alone would let this serial through.
        QTest::newRow("non-ASCII digits")
            << QByteArray("FFT;;SCUS-\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5;") << QString()
            << QString();
        // The length is given because the data begins with a NUL byte, at which a QByteArray made
        // from the bare literal would end. There are two semicolons, so a third field exists, but
        // it is no serial.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff;\x00;\xfe\xff", 8) << QString()
                                << QString();
        // The same titles go through both formats; the lambda only puts the parts of a game list
        // line around them.
        addLongTitleRows(
            [](const QString& title) { return title.toUtf8() + ";;SCUS-94221;Squaresoft;"; });
    }

    void gameListLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, id);
        QFETCH(QString, title);
        const std::optional<sstates::TitleEntry> entry = sstates::parseGameListLine(line);
        if (id.isEmpty()) {
            // The message can be evaluated even when the check passes, so it must not dereference
            // an entry that is not there. On a failure it shows what was wrongly read.
            QVERIFY2(!entry,
                     qPrintable(entry ? entry->id + QLatin1Char(' ') + entry->title : QString()));
            return;
        }
        // A failed QVERIFY returns from the slot, so the lines below dereference only an entry
        // that exists.
        QVERIFY(entry);
        QCOMPARE(entry->id, id);
        QCOMPARE(entry->title, title);
    }

    // A table line holds the ID in its final form, then a tab, then the title. The checks are the
    // same as for the game list, but blanks and separators are treated differently, as the rows
    // show.
    void tableLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("id"); // empty: the line is skipped
        QTest::addColumn<QString>("title");
        QTest::newRow("as shipped")
            << QByteArray("SCUS_941.63\tFinal Fantasy VII (USA) (Disc 1)") << "SCUS_941.63"
            << QStringLiteral("Final Fantasy VII (USA) (Disc 1)");
        QTest::newRow("UTF-8") << QByteArray("SLPS_000.01\tT\xc3\xb4kyo (Japan)") << "SLPS_000.01"
                               << QStringLiteral("T\u00f4kyo (Japan)");
        // Only the first tab separates; later ones belong to the title.
        QTest::newRow("a tab in the title")
            << QByteArray("SLPS_000.01\tA\tB") << "SLPS_000.01" << QStringLiteral("A\tB");
        QTest::newRow("an ID in small letters")
            << QByteArray("scus_941.63\tFF7") << "SCUS_941.63" << QStringLiteral("FF7");
        QTest::newRow("a comment") << QByteArray("# SCUS_941.63\tFF7") << QString() << QString();
        QTest::newRow("no tab") << QByteArray("SCUS_941.63 FF7") << QString() << QString();
        QTest::newRow("no title") << QByteArray("SCUS_941.63\t ") << QString() << QString();
        QTest::newRow("a short ID") << QByteArray("SCUS_941.6\tFF7") << QString() << QString();
        QTest::newRow("a serial for an ID")
            << QByteArray("SCUS-94163\tFF7") << QString() << QString();
        // Unlike the serial in the game list, the ID is not trimmed: a blank before the tab makes
        // it no ID, and the line is skipped.
        QTest::newRow("blank before the tab")
            << QByteArray("SCUS_941.63 \tFF7") << QString() << QString();
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        addLongTitleRows([](const QString& title) { return "SCUS_942.21\t" + title.toUtf8(); });
    }

    void tableLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, id);
        QFETCH(QString, title);
        const std::optional<sstates::TitleEntry> entry = sstates::parseTitleTableLine(line);
        if (id.isEmpty()) {
            QVERIFY(!entry);
            return;
        }
        QVERIFY(entry);
        QCOMPARE(entry->id, id);
        QCOMPARE(entry->title, title);
    }

    // Every line of the table the program ships is one the program reads.
    void theShippedTableReadsWhole()
    {
        // QFINDTESTDATA gives an empty string where it finds nothing, so a missing table fails
        // here and not as a puzzling open error.
        const QString path = QFINDTESTDATA("../resources/titles/psx-titles.tsv");
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        int lines = 0;
        int entries = 0;
        qsizetype longestLine = 0;
        QStringList unread;
        QStringList cut;
        while (!f.atEnd()) {
            QByteArray line = f.readLine();
            // Only the newline goes, and the last line of the file may have none. A carriage
            // return would stay in the line, and so would count towards longestLine.
            line.chop(line.endsWith('\n') ? 1 : 0);
            ++lines;
            if (line.startsWith('#'))
                continue;
            longestLine = std::max(longestLine, line.size());
            const std::optional<sstates::TitleEntry> entry = sstates::parseTitleTableLine(line);
            if (!entry) {
                // At most five lines are gathered, so that a table broken throughout still gives a
                // readable message. The checks come after the loop, to report several bad lines at
                // once.
                if (unread.size() < 5)
                    unread.append(QString::fromUtf8(line));
                continue;
            }
            ++entries;
            // The title is decoded again from everything behind the first tab, without going
            // through the parser. A difference from entry->title then shows that the parser
            // shortened it. The tab is there, since a line without one gives no entry.
            const QString whole =
                sstates::decodeTitleLine(line.mid(line.indexOf('\t') + 1)).trimmed();
            if (entry->title != whole && cut.size() < 5)
                cut.append(whole);
        }
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(QLatin1Char('\n'))));
        // Neither the bound on a title nor that on a line cuts any of its
        // titles.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // Checked apart from the loop above, which parses whole lines: readTitleFile is the one
        // that keeps only the start of a line, so a longer line could pass there and still lose
        // its end in use.
        QVERIFY(longestLine <= sstates::kMaxTitleLineBytes);
        // The exact count has to be changed together with the table whenever a title is added or
        // removed.
        QCOMPARE(entries, 10340);
        sstates::Titles titles;
        sstates::readTitleFile(path, sstates::parseTitleTableLine, titles);
        // The file reader must come to the same number as the loop, which read the file line by
        // line on its own.
        QCOMPARE(titles.size(), qsizetype(entries));
        QCOMPARE(titles.title(QStringLiteral("SCUS_941.63")),
                 QStringLiteral("Final Fantasy VII (USA) (Disc 1)"));
        // By now each line that is no comment is known to be an entry, so the surplus is comment
        // lines: the table has at least one, and the reader passed over it.
        QVERIFY(lines > entries);
    }

    // What is typed has to match from the start of some word, without regard to case, and may run
    // on through blanks and punctuation into the words after it. The rows settle which characters
    // begin a new word.
    void wordsOfATitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        const QString ff7 = QStringLiteral("Final Fantasy VII (USA) (Disc 1)");
        QTest::newRow("the first word") << ff7 << "fin" << true;
        QTest::newRow("a later word") << ff7 << "fant" << true;
        QTest::newRow("in capitals") << ff7 << "FANT" << true;
        QTest::newRow("on into the next word") << ff7 << "fantasy v" << true;
        QTest::newRow("a word in brackets") << ff7 << "usa" << true;
        QTest::newRow("a number") << ff7 << "1" << true;
        QTest::newRow("the whole title") << ff7 << ff7 << true;
        QTest::newRow("inside a word") << ff7 << "anta" << false;
        // "disc 1" still matches, but then the title has a closing bracket where "2" was typed.
        // All that is typed must match, not just its beginning.
        QTest::newRow("past the title's end") << ff7 << "disc 12" << false;
        // An empty text is a prefix of any word, so it needs its own answer; otherwise it would
        // find every title.
        QTest::newRow("nothing typed") << ff7 << "" << false;
        QTest::newRow("after a hyphen") << "Resident Evil 3 - Nemesis (Europe)"
                                        << "nem" << true;
        QTest::newRow("a word joined by a hyphen") << "Spider-Man (USA)"
                                                   << "man" << true;
        // "s r" occurs in this title only across "Clancy's Rainbow". It would be found if the
        // apostrophe began a new word, as the hyphen in Spider-Man does.
        QTest::newRow("after an apostrophe") << "Tom Clancy's Rainbow Six"
                                             << "s r" << false;
        QTest::newRow("after a typographic apostrophe")
            << QStringLiteral("Tom Clancy\u2019s Rainbow Six") << "s rain" << false;
        QTest::newRow("a letter beyond ASCII")
            << QStringLiteral("Pok\u00e9mon \u00c9dition") << QStringLiteral("\u00e9di") << true;
        QTest::newRow("no title") << ""
                                  << "a" << false;
    }

    void wordsOfATitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(sstates::titleWordStartsWith(title, typed), found);
    }

    // The emulator's list first, then the table: beside the program (an
    // install into the emulator's folder), else in share/vorlin beside its
    // bin (the Linux package); otherwise no title.
    void aTitleComesFromTheFirstSourceThatHasIt_data()
    {
        // The first three columns say which sources are written. The other two hold the word that
        // ends the expected title and so names its source; an empty one means that no title is
        // expected.
        QTest::addColumn<bool>("gameList");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("both");      // in each source there is
        QTest::addColumn<QString>("tableOnly"); // in the tables alone
        // The sources are merged game by game: the list gives the title it has, and a game missing
        // from it still gets one from the table. Where both tables exist, the one beside the
        // program is used.
        QTest::newRow("all three") << true << true << true << "list"
                                   << "beside";
        QTest::newRow("the list and the package's table") << true << false << true << "list"
                                                          << "package";
        QTest::newRow("the tables alone") << false << true << true << "beside"
                                          << "beside";
        QTest::newRow("the package's table alone") << false << false << true << "package"
                                                   << "package";
        QTest::newRow("the list alone") << true << false << false << "list"
                                        << "";
        QTest::newRow("none") << false << false << false << ""
                              << "";
    }

    void aTitleComesFromTheFirstSourceThatHasIt()
    {
        QFETCH(bool, gameList);
        QFETCH(bool, besideProgram);
        QFETCH(bool, packaged);
        QFETCH(QString, both);
        QFETCH(QString, tableOnly);
        // prefix/bin holds the program, prefix/.epsxe the emulator's files.
        QTemporaryDir root;
        const QDir prefix(root.path());
        const QString programDir = prefix.filePath(QStringLiteral("bin"));
        const QString emulatorDir = prefix.filePath(QStringLiteral(".epsxe"));
        // loadTitles is given the state directory, not the emulator's folder, and has to find the
        // list from there. That folder lies apart from the program's here, so mixing the two up
        // would show.
        const QString stateDir = sstates::stateDirectory(emulatorDir);
        QVERIFY(QDir().mkpath(programDir) && QDir().mkpath(stateDir));
        // One line ends in CR LF and the next in LF alone, so that both endings are read and no
        // carriage return is left on a title. The comment line must be passed over.
        const auto table = [](const char* from) {
            return "# a comment\nSCUS_942.21\tFFT from " + QByteArray(from) +
                   "\r\nSLUS_004.34\tKnight from " + QByteArray(from) + "\n";
        };
        // The broken line must not end the reading, and the second line for SCUS-94221 must not
        // replace the first: the title expected is "FFT from list". SLUS_004.34 is left out on
        // purpose, so that it can come only from a table.
        if (gameList)
            QVERIFY(writeFile(QDir(emulatorDir).filePath(QStringLiteral("info/gamelistv3")),
                              "FFT from list;;SCUS-94221;Squaresoft;\r\nbroken line\r\n"
                              "FFT again;;SCUS-94221;\r\n"));
        if (besideProgram)
            QVERIFY(writeFile(
                QDir(programDir).filePath(QStringLiteral("Vorlin licences/psx-titles.tsv")),
                table("beside")));
        if (packaged)
            QVERIFY(writeFile(prefix.filePath(QStringLiteral("share/vorlin/psx-titles.tsv")),
                              table("package")));
        // Taken once the sources are in place and before they are read, so that the comparison at
        // the end covers loadTitles and the lookups alone.
        const QMap<QString, QByteArray> before = fixture::checksums(root.path());

        const sstates::Titles titles = sstates::loadTitles(stateDir, programDir);
        QCOMPARE(titles.title(QStringLiteral("SCUS_942.21")),
                 both.isEmpty() ? QString() : QStringLiteral("FFT from ") + both);
        // Lookup ignores the case of the ID. This holds in the row without sources too, where both
        // sides are empty.
        QCOMPARE(titles.title(QStringLiteral("scus_942.21")),
                 titles.title(QStringLiteral("SCUS_942.21")));
        QCOMPARE(titles.title(QStringLiteral("SLUS_004.34")),
                 tableOnly.isEmpty() ? QString() : QStringLiteral("Knight from ") + tableOnly);
        // An ID that is in none of the sources gives an empty title, whichever of them exist.
        QCOMPARE(titles.title(QStringLiteral("SLES_025.29")), QString());
        // Neither source is ever written.
        QCOMPARE(fixture::checksums(root.path()), before);
    }

    // What stands at a source's place but is no readable file adds
    // nothing, and the reading ends at once.
    void aSourceThatIsNoFileAddsNothing()
    {
        fixture::ProgramDir dir;
        const QString list = sstates::gameListPath(dir.stateDir());
        // Here the program's directory is also the emulator's folder. The path is checked first,
        // since the directory and the FIFO below would prove nothing if they stood anywhere else.
        QCOMPARE(list, QDir(dir.path()).filePath(QStringLiteral("info/gamelistv3")));
        QVERIFY(QDir().mkpath(list)); // a directory in its place
        QVERIFY(sstates::loadTitles(dir.stateDir(), dir.path()).isEmpty());
#ifdef Q_OS_UNIX
        // mkfifo fails where something already exists, so the directory has to go. rmdir removes
        // only the last part of the path and leaves "info", which the FIFO needs.
        QVERIFY(QDir().rmdir(list));
        // A FIFO no one writes would hold a plain open for ever.
        QVERIFY(::mkfifo(QFile::encodeName(list).constData(), 0600) == 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sstates::loadTitles(dir.stateDir(), dir.path()).isEmpty());
        // Reading a path that holds no data takes next to no time; ten seconds leaves room for a
        // very slow machine and still catches a reader that waits.
        QVERIFY(clock.elapsed() < 10000);
#endif
    }

    void longLines_data()
    {
        QTest::addColumn<bool>("inList"); // else in the table beside the program
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("title"); // SLUS_004.34's as read
        // The bound is in bytes of the line as it stands in the file, while the one on titles is
        // in characters. The rows below place their contents by this number.
        constexpr qsizetype kept = sstates::kMaxTitleLineBytes;
        const QString t200(sstates::kMaxTitleChars, u'T');
        const QByteArray huge(5 * 1024 * 1024, 'T');
        const QString table = QStringLiteral("Knight from the table");
        // ";;SLUS-00434" is 12 bytes long, so the line is exactly as long as the part kept, and
        // its serial is still complete.
        QTest::newRow("list: a line as long as is kept, its serial at the end")
            << true << QByteArray(kept - 12, 'T') + ";;SLUS-00434" << t200;
        // The line is now one byte over, and what is kept ends in "SLUS-0043". Four digits are no
        // serial, so the list has no entry for the game and the table supplies the title.
        QTest::newRow("list: a byte longer, the serial's last digit not kept: the table's")
            << true << QByteArray(kept - 11, 'T') + ";;SLUS-00434" << table;
        QTest::newRow("list: a 5 MB title, the serial far past what is kept: the table's")
            << true << huge + ";;SLUS-00434;Squaresoft;" << table;
        QTest::newRow("list: 5 MB of fields after the serial")
            << true << "Knight & Day;;SLUS-00434;" + huge << QStringLiteral("Knight & Day");
        QTest::newRow("table: a 5 MB title, cut") << false << "SLUS_004.34\t" + huge << t200;
        // Where what is kept would end inside a character of UTF-8, that
        // character is left out, not the line taken for Windows-1252.
        for (const QString& c : {QStringLiteral("\u00e9"), QStringLiteral("\U0001F600")}) {
            // Two bytes for the first character and four for the second.
            const QByteArray bytes = c.toUtf8();
            QByteArray head = "SLUS_004.34\t";
            // Pads the title until the space left holds a number of whole characters and all but
            // one byte of another: one byte over for a character of two bytes, three for one of
            // four. Without this the cut might fall between characters and the row would test
            // nothing.
            while ((kept - head.size()) % bytes.size() != bytes.size() - 1)
                head += 'x';
            const QString title = QString::fromUtf8(head.mid(12));
            QTest::newRow(qPrintable(
                QStringLiteral("table: cut inside a character of %1 bytes").arg(bytes.size())))
                << false << head + bytes.repeated(kept)
                << title + c.repeated(sstates::kMaxTitleChars - title.size());
        }
    }

    // Only the start of a line is kept, as much as holds the longest title
    // kept with what comes before the serial: the rest of a line far longer
    // is passed over, never held whole, and the lines after it are read.
    void longLines()
    {
        QFETCH(bool, inList);
        QFETCH(QByteArray, line);
        QFETCH(QString, title);
        fixture::ProgramDir dir;
        const QString list = sstates::gameListPath(dir.stateDir());
        const QString table =
            QDir(dir.path()).filePath(QStringLiteral("Vorlin licences/psx-titles.tsv"));
        // With the list under test a table is written too, so that a title lost from the list
        // shows as the table's and not as none. In both cases a short line follows the long one,
        // to show that the reader finds where the next line begins.
        if (inList) {
            QVERIFY(writeFile(list, line + "\r\nAfter;;SCES-00001;\r\n"));
            QVERIFY(writeFile(table, "SLUS_004.34\tKnight from the table\n"));
        } else {
            QVERIFY(writeFile(table, line + "\nSCES_000.01\tAfter\n"));
        }
        const sstates::Titles titles = sstates::loadTitles(dir.stateDir(), dir.path());
        QCOMPARE(titles.title(QStringLiteral("SLUS_004.34")), title);
        QCOMPARE(titles.title(QStringLiteral("SCES_000.01")), QStringLiteral("After"));
    }

    // A list of any size is read up to a limit far beyond any real one;
    // the part of a line the limit cuts off is no line.
    void aHugeListIsReadUpToTheLimit()
    {
        fixture::ProgramDir dir;
        const QString list = sstates::gameListPath(dir.stateDir());
        const QByteArray first = "First;;SCES-00001;\n";
        const QByteArray cut = "Cut;;SCES-00002;Publisher;\n";
        QByteArray bytes = first;
        // 1024 bytes without a semicolon: a line that is read and gives no entry.
        const QByteArray filler = QByteArray(1023, 'x') + '\n';
        // Stops short of the limit; empty lines then fill the gap, so that "Cut" begins exactly 19
        // bytes before it, 19 being the length of "Cut;;SCES-00002;Pub".
        while (bytes.size() + filler.size() <= sstates::kMaxTitleFileBytes - 8)
            bytes += filler;
        // "Cut;;SCES-00002;Pub", which would parse, lies within the limit,
        // the rest of its line beyond it.
        bytes += QByteArray(sstates::kMaxTitleFileBytes - 19 - bytes.size(), '\n') + cut;
        // A whole, well-formed line that lies entirely past the limit, so only the limit can keep
        // it out.
        bytes += "Past;;SCES-00003;\n";
        QVERIFY(writeFile(list, bytes));
        const sstates::Titles titles = sstates::loadTitles(dir.stateDir(), dir.path());
        QCOMPARE(titles.title(QStringLiteral("SCES_000.01")), QStringLiteral("First"));
        QCOMPARE(titles.title(QStringLiteral("SCES_000.02")), QString());
        QCOMPARE(titles.title(QStringLiteral("SCES_000.03")), QString());
        // Neither the filler, the empty lines nor the piece of the cut line has left an entry.
        QCOMPARE(titles.size(), qsizetype(1));
    }
};

// Supplies main() with the application object and runs the slots. The .moc file has to be included
// after the class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that
// way.
QTEST_MAIN(TestTitles)
#include "test_titles.moc"
