// States dragged out of the window: what a slot's drag and a game's drag
// carry, and real drags on a display to a drop target of the test's own and
// back onto the window itself.

#include "platform/files.h"
#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/thumbnails.h"
#include "support/window.h"
#include "ui/filedrag.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

const QString kGame = QStringLiteral("SLUS_004.34");

// A window of the test's own that takes any drop of files, as a file manager
// does, and notes what it was offered.
class DropTarget : public QWidget {
  public:
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drop target"));
        setGeometry(10, 10, 200, 150);
    }

    QList<QUrl> urls;
    Qt::DropActions offered;
    Qt::DropAction taken = Qt::IgnoreAction;
    int drops = 0;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        urls = event->mimeData()->urls();
        offered = event->possibleActions();
        event->acceptProposedAction();
        taken = event->dropAction();
    }
};

QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls)
        files.append(url.toLocalFile());
    return files;
}

} // namespace

class TestDrag : public QObject {
    Q_OBJECT

  private:
    static bool onDisplay()
    {
        return QGuiApplication::platformName() != QLatin1String("offscreen");
    }

    // A real drag: the left button pressed on `from` at `at`, moved past the
    // drag distance, and, inside the drag's own loop, moved onto `to` and
    // released over `dropAt`. The moves and the release reach the window
    // under the pointer, as the system's own do, so that what the window
    // makes of the release after the drag is what a player's would be.
    static void drag(QWidget* from, QPoint at, QWidget* to, QPoint dropAt)
    {
        QTest::mousePress(from, Qt::LeftButton, {}, at);
        QWindow* window = to->window()->windowHandle();
        const QPoint inWindow = to->mapTo(to->window(), dropAt);
        QTimer::singleShot(100, to, [window, inWindow] {
            QTest::mouseMove(window, inWindow + QPoint(2, 2));
            QTest::mouseMove(window, inWindow);
            QTimer::singleShot(100, window, [window, inWindow] {
                QTest::mouseMove(window, inWindow);
                QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
            });
        });
        QTest::mouseMove(from, at + QPoint(QApplication::startDragDistance() + 4, 0));
        // Whatever the drag's loop left for after it, the release above all.
        QTest::qWait(100);
    }

    // Slots 1 and 3 of kGame with their state and picture, slot 2 a state
    // alone, slot 4 a picture alone; an export and another game beside them.
    static bool layOut(const fixture::ProgramDir& dir)
    {
        for (int k : {1, 3}) {
            if (!dir.write(sstates::stateFileName(kGame, k), "state " + QByteArray::number(k)) ||
                !dir.write(sstates::thumbnailFileName(kGame, k), thumbs::thumbnailOf(0, k)))
                return false;
        }
        return dir.write(sstates::stateFileName(kGame, 2), "state 2") &&
               dir.write(sstates::thumbnailFileName(kGame, 4), thumbs::thumbnailOf(0, 4)) &&
               dir.write(sstates::exportFileName(kGame, 1), "BM") &&
               dir.write(sstates::stateFileName(QStringLiteral("SLUS_004.35"), 1));
    }

    // Lays out `kind` (thumbs::makeOddFile) at every file of kGame's slots
    // that layOut leaves out: slot 2's picture, slot 4's state, both of
    // slot 5 where nothing is there yet. Nothing for an empty kind.
    static bool plant(const fixture::ProgramDir& dir, const QString& kind)
    {
        if (kind.isEmpty())
            return true;
        for (int k = 1; k <= sstates::kSlotCount; ++k) {
            for (const QString& name :
                 {sstates::stateFileName(kGame, k), sstates::thumbnailFileName(kGame, k)}) {
                if (!platform::anythingAt(dir.state(name)) &&
                    !thumbs::makeOddFile(kind, dir.state(name), "planted").made)
                    return false;
            }
        }
        return true;
    }

    static bool realDragsRun()
    {
#ifdef Q_OS_WIN
        // The system's drag loop follows the real mouse buttons, which a
        // test's events do not press.
        return false;
#else
        return onDisplay();
#endif
    }

  private slots:
    void cleanup()
    {
        QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
        QTRY_COMPARE(QApplication::topLevelWidgets().count(), 0);
    }

    void slotDragCarries_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("planted"); // plant()'s kind, laid out first
        QTest::addColumn<QStringList>("names");
        const auto names = [](int slot, bool state, bool picture) {
            QStringList n;
            if (state)
                n << sstates::stateFileName(kGame, slot);
            if (picture)
                n << sstates::thumbnailFileName(kGame, slot);
            return n;
        };
        QTest::newRow("state and picture") << 1 << "" << names(1, true, true);
        QTest::newRow("a state without a picture") << 2 << "" << names(2, true, false);
        QTest::newRow("a picture without a state") << 4 << "" << names(4, false, true);
        QTest::newRow("a free slot: nothing to drag") << 5 << "" << QStringList();
        // Only the directory's own ordinary files: a program that uploads
        // what is dropped on it would send what a link points to, and a FIFO
        // or device would hold it up or never end.
        QTest::newRow("a directory for the state: the picture alone")
            << 4 << "directory" << names(4, false, true);
#ifdef Q_OS_UNIX
        // (QFile::link makes a shortcut on Windows, which is an ordinary file.)
        QTest::newRow("a link to a private file for the state: the picture alone")
            << 4 << "link out" << names(4, false, true);
        QTest::newRow("a link to a private file for the picture: the state alone")
            << 2 << "link out" << names(2, true, false);
        QTest::newRow("links to a private file for both: nothing to drag")
            << 5 << "link out" << QStringList();
        QTest::newRow("a link to a file of the directory: the picture alone")
            << 4 << "link" << names(4, false, true);
        QTest::newRow("a dangling link: the picture alone")
            << 4 << "dangling" << names(4, false, true);
        QTest::newRow("a FIFO: the picture alone") << 4 << "fifo" << names(4, false, true);
        QTest::newRow("a link to a device: the picture alone")
            << 4 << "device" << names(4, false, true);
#endif
    }

    // What a slot's drag carries: its own files, as file addresses and
    // nothing else that a target could read as something to move or paste.
    void slotDragCarries()
    {
        QFETCH(int, slot);
        QFETCH(QString, planted);
        QFETCH(QStringList, names);
        fixture::ProgramDir dir;
        QVERIFY(layOut(dir));
        QVERIFY(plant(dir, planted));
        QStringList expected;
        for (const QString& name : names)
            expected << dir.state(name);
        const QStringList files = ui::slotFiles(dir.stateDir(), kGame, slot);
        QCOMPARE(files, expected);
        const std::unique_ptr<QMimeData> mime(ui::fileDragData(files));
        QCOMPARE(localFiles(mime->urls()), expected);
        QCOMPARE(mime->formats(), QStringList{QStringLiteral("text/uri-list")});
        // Nothing selected, nothing to drag.
        QCOMPARE(ui::slotFiles(dir.stateDir(), QString(), slot), QStringList());
    }

    void gameDragCarriesEveryFileOfTheGame_data()
    {
        QTest::addColumn<QString>("planted");  // plant()'s kind, laid out first
        QTest::addColumn<QStringList>("more"); // ordinary files it lays out
        QTest::addColumn<QStringList>("left"); // files laid out here that stay behind
        QTest::newRow("states, pictures and exports") << "" << QStringList() << QStringList();
        // A sync engine's copy is no file of the game: dropped on another
        // program it would arrive as a file that no emulator reads.
        QTest::newRow("not conflict copies of its states and pictures")
            << "" << QStringList()
            << QStringList{sstates::stateFileName(kGame, 1) + ".conflict1",
                           kGame + " (Deck's conflicted copy 2027-01-04).002",
                           sstates::stateFileName(kGame, 3) +
                               ".sync-conflict-20270104-125200-CUOAUUO.pic"};
#ifdef Q_OS_UNIX
        QTest::newRow("not links to a private file")
            << "link out" << QStringList() << QStringList();
        QTest::newRow("not links to files of the directory, only those files")
            << "link"
            << QStringList{sstates::stateFileName(kGame, 4) + ".target",
                           sstates::thumbnailFileName(kGame, 2) + ".target",
                           sstates::thumbnailFileName(kGame, 5) + ".target"}
            << QStringList();
        QTest::newRow("not dangling links") << "dangling" << QStringList() << QStringList();
        QTest::newRow("not FIFOs") << "fifo" << QStringList() << QStringList();
        QTest::newRow("not links to a device") << "device" << QStringList() << QStringList();
#endif
    }

    // A game's drag carries every ordinary file the list counts as the
    // game's: its states, pictures and exports; not another game's, not
    // hidden files, not sync engines' conflict copies, not directories,
    // nothing that is no file of the directory itself.
    void gameDragCarriesEveryFileOfTheGame()
    {
        QFETCH(QString, planted);
        QFETCH(QStringList, more);
        QFETCH(QStringList, left);
        fixture::ProgramDir dir;
        QVERIFY(layOut(dir));
        for (const QString& name : left)
            QVERIFY(dir.write(name));
        QVERIFY(dir.write(QStringLiteral(".") + sstates::stateFileName(kGame, 5)));
        QVERIFY(QDir(dir.stateDir()).mkdir(sstates::stateFileName(kGame, 5)));
        QVERIFY(plant(dir, planted));
        QStringList names = {
            sstates::stateFileName(kGame, 1),     sstates::exportFileName(kGame, 1),
            sstates::thumbnailFileName(kGame, 1), sstates::stateFileName(kGame, 2),
            sstates::stateFileName(kGame, 3),     sstates::thumbnailFileName(kGame, 3),
            sstates::thumbnailFileName(kGame, 4)};
        // In the listing's order, which for these names is the plain one.
        names += more;
        std::sort(names.begin(), names.end());
        QStringList expected;
        for (const QString& name : names)
            expected << dir.state(name);
        QCOMPARE(ui::gameFilesIn(dir.stateDir(), kGame), expected);
        QCOMPARE(ui::gameFilesIn(dir.stateDir(), QString()), QStringList());
    }

    void draggedOutOfTheWindow_data()
    {
        QTest::addColumn<QString>("from");    // a slot box's name, or "List2"
        QTest::addColumn<QString>("planted"); // plant()'s kind, laid out first
        QTest::addColumn<QStringList>("names");
        const QStringList game = {
            sstates::stateFileName(kGame, 1),     sstates::exportFileName(kGame, 1),
            sstates::thumbnailFileName(kGame, 1), sstates::stateFileName(kGame, 2),
            sstates::stateFileName(kGame, 3),     sstates::thumbnailFileName(kGame, 3),
            sstates::thumbnailFileName(kGame, 4)};
        QTest::newRow("a slot: its state and picture")
            << "slot3"
            << ""
            << QStringList{sstates::stateFileName(kGame, 3), sstates::thumbnailFileName(kGame, 3)};
        QTest::newRow("a game: all of its files") << "List2"
                                                  << "" << game;
        QTest::newRow("a slot with a link to a private file for its picture: the state")
            << "slot2"
            << "link out" << QStringList{sstates::stateFileName(kGame, 2)};
        QTest::newRow("a game with links to a private file: its own files") << "List2"
                                                                            << "link out" << game;
    }

    // Dragged to another program the files arrive as copies: the target is
    // offered nothing but the copy, the state directory keeps every file,
    // and the press that began the drag opens no menu.
    void draggedOutOfTheWindow()
    {
        if (!realDragsRun())
            QSKIP("a real drag needs a display of X11 (run under Xvfb)");
        QFETCH(QString, from);
        QFETCH(QString, planted);
        QFETCH(QStringList, names);
        fixture::ProgramDir dir;
        QVERIFY(layOut(dir));
        QVERIFY(plant(dir, planted));
        const auto before = fixture::checksums(dir.path());
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DropTarget target;
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QVERIFY(!target.geometry().intersects(form.frameGeometry()));
        QVERIFY(window::selectGame(form, kGame));

        if (from == QLatin1String("List2")) {
            QListView* list = window::gameList(form);
            const QRect row = list->visualRect(window::gameIndex(form, kGame));
            drag(list->viewport(), row.center(), &target, QPoint(100, 75));
        } else {
            drag(form.findChild<QWidget*>(from), QPoint(20, 20), &target, QPoint(100, 75));
        }

        QStringList expected;
        for (const QString& name : names)
            expected << dir.state(name);
        QTRY_COMPARE(target.drops, 1);
        QCOMPARE(localFiles(target.urls), expected);
        QCOMPARE(target.offered, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(target.taken, Qt::CopyAction);
        QCOMPARE(fixture::checksums(dir.path()), before);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(form.selectedGameId(), kGame);
        QCOMPARE(platform.messages, QStringList());
        form.close();
    }

    void droppedBackOnTheWindowDoesNothing_data()
    {
        QTest::addColumn<QString>("onto");
        QTest::newRow("on the box it began in") << "slot1";
        QTest::newRow("on another slot") << "Slot5";
        QTest::newRow("on the game list") << "List2";
    }

    // A drag that begins in the window and ends on it does nothing: no
    // import of the states over themselves, no question, no menu.
    void droppedBackOnTheWindowDoesNothing()
    {
        QFETCH(QString, onto);
        if (!realDragsRun())
            QSKIP("a real drag needs a display of X11 (run under Xvfb)");
        fixture::ProgramDir dir;
        QVERIFY(layOut(dir));
        const auto before = fixture::checksums(dir.path());
        TestPrompt platform;
        // Any question an import asked would be answered Yes.
        platform.answers = {true, true, true};
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(window::selectGame(form, kGame));
        QWidget* slot1 = form.findChild<QWidget*>(QStringLiteral("slot1"));
        QWidget* target = onto == QLatin1String("List2") ? window::gameList(form)->viewport()
                                                         : form.findChild<QWidget*>(onto);
        drag(slot1, QPoint(20, 20), target, QPoint(60, 40));
        // What a drop there should not do would have been done by then.
        constexpr int kNothingDoneMs = 200;
        QTest::qWait(kNothingDoneMs);
        QCOMPARE(platform.messages, QStringList());
        QCOMPARE(platform.questions, QStringList());
        QCOMPARE(fixture::checksums(dir.path()), before);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        form.close();
    }

    // A press that moves less than the drag distance is still a click.
    void aSmallMoveIsStillAClick()
    {
        if (!onDisplay())
            QSKIP("needs a real display (run under Xvfb)");
        fixture::ProgramDir dir;
        QVERIFY(layOut(dir));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(window::selectGame(form, kGame));
        QWidget* slot1 = form.findChild<QWidget*>(QStringLiteral("slot1"));
        QString opened;
        QTimer::singleShot(0, qApp, [&opened] {
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            opened = QApplication::activePopupWidget()->objectName();
            QApplication::activePopupWidget()->close();
        });
        const QPoint at(20, 20);
        const QPoint justShort = at + QPoint(QApplication::startDragDistance() - 2, 0);
        QTest::mousePress(slot1, Qt::LeftButton, {}, at);
        QTest::mouseMove(slot1, justShort);
        QTest::mouseRelease(slot1, Qt::LeftButton, {}, justShort);
        QTRY_COMPARE(opened, QStringLiteral("Slot11"));
        form.close();
    }
};

QTEST_MAIN(TestDrag)
#include "test_drag.moc"
