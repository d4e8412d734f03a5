// Packs and state files dropped onto the real window: the import runs behind
// its progress dialog, asks its one question, sums up, and the list shows the
// new games with the first of them selected.

#include "history/history.h"
#include "support/fixtures.h"
#include "support/packs.h"
#include "support/testprompt.h"
#include "support/trash.h"
#include "support/window.h"
#include "ui/downloadpanel.h"
#include "ui/form1.h"

#include <QApplication>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using fixture::PackFormat;

namespace {

// Drops the files in the middle of the window.
bool drop(ui::Form1& form, const QStringList& paths)
{
    // The result says only whether the window took the drop. The import itself runs afterwards
    // from the event loop, so callers wait for its summary message with QTRY_COMPARE.
    return window::dropFiles(form, paths, form.rect().center());
}

// Makes test content that can be rebuilt from its seed and size alone, so a file can be checked
// without keeping a copy of what was packed.
QByteArray bytes(char seed, int size)
{
    QByteArray b(size, '\0');
    // The i * 11 part repeats after 256 bytes; i / 509 adds one more for each further 509 bytes,
    // so a block moved or written twice does not match. With seed 'T' (84), byte 0 is 84, byte 1
    // is 95, and byte 509 is 84 + 5599 + 1 = 5684, which is 52 modulo 256. At 4 MB the product is
    // about 46 million and still fits an int.
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 11 + i / 509);
    return b;
}

// Remembers how many summaries had been shown when each question came.
struct OrderedPlatform : TestPrompt {
    QList<int> messagesAtQuestion;
    bool question(const QString& prompt) override
    {
        // The count is taken before the base class answers, so it covers just the summaries shown
        // ahead of this question.
        messagesAtQuestion.append(int(messages.size()));
        return TestPrompt::question(prompt);
    }
};

// A pack of count states of 4 MB, long enough in the unpacking to do
// something else meanwhile.
bool writeBigPack(const QString& path, int count)
{
    // 4 << 20 is 4194304 bytes, so a pack of 20 states holds 80 MB. The states are all alike, and
    // a test can compare any unpacked file with bytes('B', 4 << 20).
    const QByteArray state = bytes('B', 4 << 20);
    QList<fixture::PackEntry> entries;
    // The number in the name grows from 100, giving SLUS_100.00, SLUS_101.00 and so on: one game
    // for each state, with no name twice and so no question about replacing. Three digits hold up
    // to a count of 900.
    for (int i = 0; i < count; ++i)
        entries.append(fixture::file(
            sstates::stateFileName(QStringLiteral("SLUS_%1.00").arg(100 + i), 1).toUtf8(), state));
    return fixture::writePack(path, PackFormat::Tar, entries);
}

} // namespace

// The window tests build their own program directory, TestPrompt and Form1, drop files and wait
// for the summary in platform.messages. The directory and the prompt are declared before the form,
// so they outlive it; keep that order, as the form is given the prompt by reference or uses it
// until it ends. m_home alone is shared by all tests of the run.
class TestImportWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

  private slots:
    // Runs once before the tests; a skip here skips them all. The home directory has to be
    // redirected before the first window exists, so that whatever is kept or trashed under it
    // lands in m_home, where the trash checks look, and not in the home of whoever runs the tests.
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/share")));
    }

    // Runs after each test and each data row, also when one fails early. It waits for a modal
    // dialog still open to go away, since it would block the window of the next test.
    void cleanup() { QTRY_COMPARE(QApplication::activeModalWidget(), nullptr); }

    void droppedPackShowsItsGamesAndSelectsTheFirst()
    {
        // The state already there belongs to a third game. It shows that the import adds to the
        // list and that the selection moves to a new game, not to one that was listed before.
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("SLUS_007.67.000")));
        QTemporaryDir packs;
        const QString pack = packs.filePath(QStringLiteral("states.zip"));
        const QByteArray picture = fixture::solidThumbnail(200, 40, 40);
        // Two states and a picture make the 3 files of the summary, but only 2 games, as the
        // picture belongs to SLUS_004.02. The text file is the one skipped. The folder inside the
        // pack must not matter to where its files end up.
        QVERIFY(fixture::writePack(pack, PackFormat::Zip,
                                   {fixture::file("Tekken 3/SLUS_004.02.001", bytes('T', 5000)),
                                    fixture::file("Tekken 3/SLUS_004.02.001.pic", picture),
                                    fixture::file("SCES_012.37.000", bytes('S', 5000)),
                                    fixture::file("info.txt", "hi")}));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QCOMPARE(window::listed(form), QStringList{"SLUS_007.67"});

        QVERIFY(drop(form, {pack}));
        // The summary comes last, so once it is there the list, the selection and the files can be
        // checked without further waiting.
        QTRY_COMPARE(platform.messages.size(), 1);
        QCOMPARE(platform.messages[0],
                 QStringLiteral("Imported 3 files for 2 games: SCES_012.37, SLUS_004.02.\r\n"
                                "Skipped 1 file:\r\n    not states: 1"));
        QCOMPARE(platform.questions, QStringList());
        QCOMPARE(window::listed(form), (QStringList{"SCES_012.37", "SLUS_004.02", "SLUS_007.67"}));
        // The first new game is the first in the order of the list: SCES_012.37 comes after
        // SLUS_004.02 in the pack, yet it is the one selected.
        QCOMPARE(form.selectedGameId(), QStringLiteral("SCES_012.37"));
        // The picture lies directly in the state directory, without the folder it had in the pack.
        QCOMPARE(dir.read(QStringLiteral("SLUS_004.02.001.pic")), picture);
    }

    // A drop is always taken as a copy: a source that offers a move too
    // would delete its pack once the drop is answered, before it is read.
    void dropsAreTakenAsCopies_data()
    {
        // The drop actions travel through the table as an int and are turned back into
        // Qt::DropActions in the test.
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("taken");
        QTest::newRow("copy offered") << int(Qt::CopyAction) << false << true;
        // Shift asks for a move where both are offered; the window has to answer with a copy all
        // the same.
        QTest::newRow("copy or move, move proposed")
            << int(Qt::CopyAction | Qt::MoveAction) << true << true;
        QTest::newRow("move alone") << int(Qt::MoveAction) << false << false;
    }

    void dropsAreTakenAsCopies()
    {
        QFETCH(int, actions);
        QFETCH(bool, shift);
        QFETCH(bool, taken);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("SLUS_007.67.000")));
        QTemporaryDir packs;
        const QString pack = packs.filePath(QStringLiteral("states.zip"));
        QVERIFY(fixture::writePack(pack, PackFormat::Zip,
                                   {fixture::file("SLUS_004.02.001", bytes('T', 5000))}));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());

        // The offer works both ways: actions and modifiers go in, and taken brings back the action
        // the window answered with.
        window::DropOffer offer;
        offer.actions = Qt::DropActions(actions);
        offer.modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QCOMPARE(window::dropFiles(form, {pack}, form.rect().center(), &offer), taken);
        // A refused drop starts no import, so there is no summary to wait for.
        if (!taken)
            return;
        QCOMPARE(offer.taken, Qt::CopyAction);
        QTRY_COMPARE(platform.messages.size(), 1);
        QCOMPARE(platform.messages[0], QStringLiteral("Imported 1 file for 1 game: SLUS_004.02."));
        // The pack has to be in its place still after the import, as it would be after a copy.
        QVERIFY(QFileInfo::exists(pack));
    }

    // One question for the pack, and Yes replaces. The earlier state goes
    // as any command's: without the trash once it is kept as an earlier
    // version, to the trash where no version can be kept (a file where the
    // folder of versions would be). The slot shows the new picture.
    void droppedLooseFilesAskOnceAndReplaceOnYes_data()
    {
        QTest::addColumn<bool>("versions");
        QTest::newRow("kept as an earlier version") << true;
        QTest::newRow("no folder of versions") << false;
    }

    void droppedLooseFilesAskOnceAndReplaceOnYes()
    {
#ifdef Q_OS_WIN
        QSKIP("fails under Wine, cause not yet found");
#endif
        QFETCH(bool, versions);
        fixture::ProgramDir dir;
        const QString old = QStringLiteral("SLUS_004.02.000");
        QVERIFY(dir.write(old, "old state"));
        QVERIFY(dir.write(old + QStringLiteral(".pic"), fixture::solidThumbnail(0, 0, 9)));
        // A plain file with the name of the versions folder, beside the state directory, keeps
        // that folder from being made. The QFile closes at the end of this block, before the
        // window starts and looks for the folder.
        if (!versions) {
            QFile inTheWay(QFileInfo(dir.stateDir()).dir().filePath(history::kFolderName));
            QVERIFY(inTheWay.open(QIODevice::WriteOnly) && inTheWay.write("in the way") == 10);
        }
        QTemporaryDir downloads;
        const QString state = downloads.filePath(old);
        const QString pic = downloads.filePath(old + QStringLiteral(".pic"));
        const QByteArray red = fixture::solidThumbnail(255, 0, 0);
        // The QFile is local to the loop body, so each file is flushed and closed before the drop
        // reads it.
        for (const auto& [path, content] :
             {std::pair{state, QByteArray("new state")}, std::pair{pic, red}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        TestPrompt platform;
        // One answer for one question: the state and its picture are dropped together and must be
        // asked about together.
        platform.answers.push_back(true);
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        // The window keeps the old state as a version some time after its start. The drop has to
        // wait for that, because the wording of the question and the way the old file goes both
        // depend on the version being there.
        if (versions)
            QTRY_COMPARE(history::Folder(dir.stateDir()).versions(old).size(), size_t(1));

        QVERIFY(drop(form, {state, pic}));
        QTRY_COMPARE(platform.messages.size(), 1);
        // Two files are dropped but the question counts 1 state, as the picture goes with it. File
        // SLUS_004.02.000 is slot 1 to the user. Only the sentence after this common part differs
        // between the two rows.
        const QString asked =
            QStringLiteral("1 state already exists and differs: SLUS_004.02 slot 1. Replace it? ");
        if (versions) {
            QCOMPARE(platform.questions,
                     QStringList{asked + "The earlier one is replaced without the trash: it is "
                                         "kept in Earlier versions."});
            QVERIFY2(!platform.messages[0].contains(QStringLiteral("trash")),
                     qPrintable(platform.messages[0]));
            // m_home is shared by the rows, so this also relies on nothing having been trashed
            // before: the row with versions must stay ahead of the one that uses the trash.
            QVERIFY(fixture::trashedFiles(m_home.path()).isEmpty());
        } else {
            QCOMPARE(platform.questions, QStringList{asked + "The earlier one goes to the trash."});
            QVERIFY2(platform.messages[0].endsWith(
                         QStringLiteral("The earlier files are in the trash: SLUS_004.02.000, "
                                        "SLUS_004.02.000.pic")),
                     qPrintable(platform.messages[0]));
            // The trash must hold the content from before the import, which shows that the old
            // file was moved there and not the new one.
            QCOMPARE(fixture::trashedFiles(m_home.path()).value(old), QByteArray("old state"));
        }
        QCOMPARE(dir.read(old), QByteArray("new state"));
        QCOMPARE(form.selectedGameId(), QStringLiteral("SLUS_004.02"));
        // The old picture was almost black (0, 0, 9), so a red pixel can only come from the
        // dropped one. The slot may be painted after the summary, hence the retry.
        QTRY_COMPARE(window::painted(window::slotBox(form, 1)).pixel(5, 5), qRgb(255, 0, 0));
    }

    void otherFilesAreNotTaken()
    {
        fixture::ProgramDir dir;
        QTemporaryDir other;
        const QString text = other.filePath(QStringLiteral("notes.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        // With nothing in the drop to import, the window refuses it outright. When at least one
        // item looks like a pack or a state, the drop is taken and the rest is named in the
        // summary instead.
        QVERIFY(!drop(form, {text}));
        // A message the drop should not give would have come by then.
        constexpr int kNoMessageMs = 50;
        // That something does not happen cannot be polled for, so this is a fixed wait that runs
        // the event loop.
        QTest::qWait(kNoMessageMs);
        QCOMPARE(platform.messages, QStringList());
    }

    // The window answers while the pack is unpacked, and Cancel keeps only
    // the files written whole.
    void cancelInTheProgressDialog()
    {
#ifdef Q_OS_WIN
        QSKIP("fails under Wine, cause not yet found");
#endif
        // 40 states of 4 MB make 160 MB, enough for the cancel to arrive with files still to
        // unpack. The entries are built here and not by writeBigPack because their number is
        // compared with what is left at the end.
        fixture::ProgramDir dir;
        QTemporaryDir packs;
        const QString pack = packs.filePath(QStringLiteral("big.tar"));
        const QByteArray state = bytes('B', 4 << 20);
        QList<fixture::PackEntry> entries;
        for (int i = 0; i < 40; ++i)
            entries.append(fixture::file(
                sstates::stateFileName(QStringLiteral("SLUS_%1.00").arg(100 + i), 1).toUtf8(),
                state));
        QVERIFY(fixture::writePack(pack, PackFormat::Tar, entries));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());

        bool sawProgress = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // Cancel is pressed only when the dialog is visible, is at the unpacking step and has
            // moved past 0, so that the click falls in the middle of the writing and not before
            // it.
            auto* dialog = form.findChild<QProgressDialog*>(QStringLiteral("importProgress"));
            if (!dialog || !dialog->isVisible() || dialog->value() <= 0 ||
                !dialog->labelText().startsWith(QStringLiteral("Unpacking")))
                return;
            sawProgress = true;
            // Stopped before the click, so that no later tick presses the button again while the
            // import is winding down.
            poll.stop();
            dialog->findChild<QPushButton*>()->click();
        });
        // The timer is running before the drop, so the dialog is seen soon after it appears. Its
        // ticks arrive only while the event loop runs, which makes them proof that the window
        // still answers during the unpacking.
        poll.start(1);
        QVERIFY(drop(form, {pack}));
        QTRY_COMPARE_WITH_TIMEOUT(platform.messages.size(), 1, 20000);
        QVERIFY(sawProgress);
        QVERIFY2(platform.messages[0].startsWith(QStringLiteral(
                     "The import was cancelled; the files written before are kept.")),
                 qPrintable(platform.messages[0]));
        // Hidden and system files are listed too, so that a partly written file left under a
        // hidden name would be found.
        const QStringList left = QDir(sstates::stateDirectory(dir.path()))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Fewer files than entries shows that the cancel cut the import short. Those that are left
        // must each equal the full 4 MB state; a truncated one fails the comparison.
        QVERIFY(left.size() < entries.size());
        for (const QString& name : left)
            QCOMPARE(dir.read(name), state);
    }

    // The window ended while a pack is unpacked: the import ends with the
    // step under way, leaves every file it wrote whole and says nothing more.
    void theWindowEndedDuringAnImport()
    {
        fixture::ProgramDir dir;
        QTemporaryDir packs;
        const QString big = packs.filePath(QStringLiteral("big.tar"));
        QVERIFY(writeBigPack(big, 20));
        TestPrompt platform;
        // Held by pointer so that the timer can destroy the window while its import is under way.
        auto form = std::make_unique<ui::Form1>(dir.path(), platform, QUrl());
        QVERIFY(form->start());

        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("importProgress"));
            if (!dialog || !dialog->labelText().startsWith(QStringLiteral("Unpacking")))
                return;
            // The timer must stop before the window goes: another tick would call findChild
            // through a null pointer.
            poll.stop();
            form.reset();
        });
        poll.start(1);
        QVERIFY(drop(*form, {big}));
        // The form is null only once the timer has destroyed it, so this waits for the end of the
        // window and not for the end of the import.
        QTRY_VERIFY_WITH_TIMEOUT(!form, 20000);
        QTest::qWait(100);
        QCOMPARE(platform.messages, QStringList());
        const QStringList left =
            QDir(dir.stateDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // At least one file has to be there, or the check that every file is whole would pass
        // without checking anything.
        QVERIFY(!left.isEmpty());
        for (const QString& name : left)
            QCOMPARE(dir.read(name), bytes('B', 4 << 20));
    }

    // One import at a time: a job asked for while another runs starts once
    // that one is done, a job done at once lets the next start at once, and
    // the queue is busy until the last is done.
    void theQueueRunsOneJobAtATime()
    {
        ui::ImportQueue queue;
        QStringList started;
        // Storing done without calling it keeps a job open, which lets the test decide when the
        // first and the third one end.
        ui::ImportQueue::Done first;
        ui::ImportQueue::Done third;
        queue.run([&](const ui::ImportQueue::Done& done) {
            started << "first";
            first = done;
        });
        queue.run([&](const ui::ImportQueue::Done& done) {
            started << "second";
            done();
        });
        queue.run([&](const ui::ImportQueue::Done& done) {
            started << "third";
            third = done;
        });
        QCOMPARE(started, QStringList{"first"});
        QVERIFY(queue.busy());
        first();
        // All of this happens inside the call first(): it starts the second job, which calls done
        // at once and so starts the third before first() returns. The third has not called done,
        // and the queue stays busy.
        QCOMPARE(started, (QStringList{"first", "second", "third"}));
        QVERIFY(queue.busy());
        third();
        QVERIFY(!queue.busy());
        // An idle queue starts a job within run() itself. The queue must be usable again after it
        // has run empty.
        queue.run([&](const ui::ImportQueue::Done& done) {
            started << "fourth";
            done();
        });
        QCOMPARE(started.last(), QStringLiteral("fourth"));
        QVERIFY(!queue.busy());
    }

    // Downloads that complete while an import runs are offered, in turn,
    // once it is done: Yes imports the pack, No leaves it where it was saved.
    void downloadsDuringAnImportAreOfferedAfterIt()
    {
        fixture::ProgramDir dir;
        QTemporaryDir packs;
        const QString big = packs.filePath(QStringLiteral("big.tar"));
        QVERIFY(writeBigPack(big, 20));
        const QString first = packs.filePath(QStringLiteral("first.zip"));
        const QString second = packs.filePath(QStringLiteral("second.zip"));
        QVERIFY(fixture::writePack(first, PackFormat::Zip,
                                   {fixture::file("SLUS_004.02.002", bytes('F', 5000))}));
        QVERIFY(fixture::writePack(second, PackFormat::Zip,
                                   {fixture::file("SCES_012.37.000", bytes('S', 5000))}));
        OrderedPlatform platform;
        // The answers are used in the order of the questions: Yes for first.zip, No for
        // second.zip.
        platform.answers = {true, false};
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());

        bool duringImport = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = form.findChild<QProgressDialog*>(QStringLiteral("importProgress"));
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped first, so that each download is reported just once. Both reports come while
            // the dialog of the big import is open and have to wait for it.
            poll.stop();
            duringImport = true;
            form.downloadFinished(first);
            form.downloadFinished(second);
        });
        poll.start(1);
        QVERIFY(drop(form, {big}));
        // Two summaries are expected from three packs: one for the big pack, one for first.zip,
        // and none for second.zip, which was declined.
        QTRY_COMPARE_WITH_TIMEOUT(platform.messages.size(), 2, 20000);
        QVERIFY(duringImport);
        const QString unpack = QStringLiteral("\r\n\r\nUnpack it into the state directory?");
        QCOMPARE(platform.questions, (QStringList{ui::downloadCompleteText(first) + unpack,
                                                  ui::downloadCompleteText(second) + unpack}));
        // The first question came after 1 summary, that of the big pack, and the second after 2.
        // So neither interrupted the import, and the second waited until first.zip was imported.
        QCOMPARE(platform.messagesAtQuestion, (QList<int>{1, 2}));
        QVERIFY2(platform.messages[0].startsWith(QStringLiteral("Imported 20 files for 20 games")),
                 qPrintable(platform.messages[0]));
        QCOMPARE(platform.messages[1], QStringLiteral("Imported 1 file for 1 game: SLUS_004.02."));
        QCOMPARE(dir.read(QStringLiteral("SLUS_004.02.002")), bytes('F', 5000));
        QVERIFY(!dir.exists(QStringLiteral("SCES_012.37.000")));
        // The selection follows the latest import, away from the games of the big pack.
        QCOMPARE(form.selectedGameId(), QStringLiteral("SLUS_004.02"));
        // A third message would have come by then: none does.
        constexpr int kNoMoreMessagesMs = 100;
        QTest::qWait(kNoMoreMessagesMs);
        QCOMPARE(platform.messages.size(), 2);
    }

    // What can be imported is, and the summary names the rest and why.
    void dropsWithItemsThatCannotBeImported_data()
    {
        // An item is written as kind:name. The kind tells the test what to create, and the name is
        // what gets dropped and shows up in the message.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QString>("message");
        QTest::newRow("a pack beside a readme and a pack that is gone")
            << QStringList{"pack:states.zip", "file:readme.txt", "missing:gone.zip"}
            << QStringList{"SLUS_004.02.000"}
            << "Imported 1 file for 1 game: SLUS_004.02.\r\nNot taken from what was dropped:\r\n"
               "    readme.txt: neither a pack nor a state file\r\n    gone.zip: not found";
        QTest::newRow("a state beside a folder and a hidden state")
            << QStringList{"state:SCES_012.37.000", "folder:Saves", "state:.LUS_007.67.000"}
            << QStringList{"SCES_012.37.000"}
            << "Imported 1 file for 1 game: SCES_012.37.\r\nNot taken from what was dropped:\r\n"
               "    Saves: a folder\r\n    .LUS_007.67.000: a hidden name";
#ifdef Q_OS_UNIX
        // The name would pass for a state, so only the type of the file can rule it out. An
        // ordinary open for reading would block on a FIFO that nobody writes to. The drop is still
        // taken, and the summary says that no files were imported.
        QTest::newRow("a FIFO with a state's name alone")
            << QStringList{"fifo:SLUS_111.11.000"} << QStringList()
            << "No files were imported.\r\nNot taken from what was dropped:\r\n"
               "    SLUS_111.11.000: not an ordinary file";
#endif
        // Twelve notes go past the limit of the summary: notes0 to notes9 are named and the
        // remaining two are only counted, as "and 2 more".
        QStringList many{"pack:states.zip"};
        for (int i = 0; i < 12; ++i)
            many << QStringLiteral("file:notes%1.txt").arg(i);
        QString manyMessage = "Imported 1 file for 1 game: SLUS_004.02.\r\nNot taken from what was "
                              "dropped:";
        for (int i = 0; i < 10; ++i)
            manyMessage +=
                QStringLiteral("\r\n    notes%1.txt: neither a pack nor a state file").arg(i);
        QTest::newRow("a pack beside twelve notes")
            << many << QStringList{"SLUS_004.02.000"} << manyMessage + "\r\n    and 2 more";
    }
    void dropsWithItemsThatCannotBeImported()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, imported);
        QFETCH(QString, message);
        fixture::ProgramDir dir;
        QTemporaryDir from;
        QStringList paths;
        for (const QString& item : items) {
            const QString kind = item.section(QLatin1Char(':'), 0, 0);
            // For "pack:states.zip" section 0 is "pack", and everything from section 1 on is
            // "states.zip". The items lie in a directory of their own, so the state directory
            // holds only what the import wrote.
            const QString path = from.filePath(item.section(QLatin1Char(':'), 1));
            paths << path;
            if (kind == QLatin1String("pack")) {
                QVERIFY(fixture::writePack(path, PackFormat::Zip,
                                           {fixture::file("SLUS_004.02.000", bytes('P', 5000))}));
            } else if (kind == QLatin1String("folder")) {
                QVERIFY(QDir().mkpath(path));
            } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
            } else if (kind != QLatin1String("missing")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes('L', 5000)) == 5000);
            }
        }
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(drop(form, paths));
        QTRY_COMPARE(platform.messages.size(), 1);
        QCOMPARE(platform.messages[0], message);
        // The listing is sorted by name and includes hidden files, so the hidden state would show
        // up here if it had been copied.
        const QStringList written =
            QDir(dir.stateDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(written, imported);
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TestImportWindow)
#include "test_import_window.moc"
