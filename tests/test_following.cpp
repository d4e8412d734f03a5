// The window following its state directory while it runs: games that gain
// files appear, games whose files are all gone disappear, the selected game
// stays selected and its slots are redrawn when its files change. Run
// headless and again on a real display, where what the window paints is
// checked too.

#include "history/history.h"
#include "sstates/cataloguewatch.h"
#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/window.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"
#include "thumbnail/slotview.h"
#include "ui/form1.h"
#include "ui/versions.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

const QString kA = QStringLiteral("SCES_000.01");
const QString kB = QStringLiteral("SLUS_004.34");
const QString kC = QStringLiteral("SLUS_010.22");

bool onDisplay()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QImage pictureOf(int seed)
{
    return *thumbnail::decodeThumbnail(thumbnail::patternThumbnail(seed));
}

// Writes slots 1 and 2 of the game, thumbnails of `seed` and `seed` + 1.
bool writeGame(const fixture::ProgramDir& dir, const QString& id, int seed)
{
    for (int k = 1; k <= 2; ++k) {
        if (!dir.write(sstates::stateFileName(id, k)) ||
            !dir.write(sstates::thumbnailFileName(id, k),
                       thumbnail::patternThumbnail(seed + k - 1)))
            return false;
    }
    return true;
}

bool removeGame(const fixture::ProgramDir& dir, const QString& id)
{
    bool ok = true;
    for (int k = 1; k <= 2; ++k)
        ok &= QFile::remove(dir.state(sstates::stateFileName(id, k))) &&
              QFile::remove(dir.state(sstates::thumbnailFileName(id, k)));
    return ok;
}

} // namespace

class TestFollowing : public QObject {
    Q_OBJECT

  private:
    fixture::ProgramDir* m_dir = nullptr;
    TestPrompt m_platform;

    // The window on dir, started as the program starts it; on a real
    // display, until it is exposed.
    std::unique_ptr<ui::Form1> openWindow(const fixture::ProgramDir& dir)
    {
        auto form = std::make_unique<ui::Form1>(dir.path(), m_platform, QUrl());
        if (!form->start())
            return {};
        if (onDisplay() && !QTest::qWaitForWindowExposed(form.get()))
            return {};
        return form;
    }

    // The games, slots 1 and 2 of pictures 11 and 12, 21 and 22 and so on,
    // and `selected` among them selected unless it is empty.
    std::unique_ptr<ui::Form1> openWith(const fixture::ProgramDir& dir, const QStringList& games,
                                        const QString& selected)
    {
        int seed = 1;
        for (const QString& id : games) {
            if (!writeGame(dir, id, seed += 10))
                return {};
        }
        auto form = openWindow(dir);
        if (!form || (!selected.isEmpty() && !window::selectGame(*form, selected)))
            return {};
        return form;
    }

    // Games A (slots 1 and 2 of pictures 1 and 2) and B (11 and 12), B
    // selected.
    std::unique_ptr<ui::Form1> openOnB(const fixture::ProgramDir& dir)
    {
        if (!writeGame(dir, kA, 1) || !writeGame(dir, kB, 11))
            return {};
        auto form = openWindow(dir);
        if (!form || !window::selectGame(*form, kB))
            return {};
        return form;
    }

    // On a display: the entry is painted where the list shows it.
    static bool shownInList(const ui::Form1& form, const QString& id)
    {
        QListView* list = window::gameList(form);
        const QModelIndex index = window::gameIndex(form, id);
        if (!index.isValid())
            return false;
        if (!onDisplay())
            return true;
        list->scrollTo(index);
        return list->viewport()->rect().intersects(list->visualRect(index));
    }

  private slots:
    void cleanup()
    {
        QTRY_COMPARE(QApplication::topLevelWidgets().count(), 0);
        m_platform.messages.clear();
    }

    void gamesComeAndGoInTheListsOrder_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("a game that gains files appears in its place")
            << QStringList{kA, kC} << kC << QStringList{kB} << QStringList{}
            << QStringList{kA, kB, kC};
        QTest::newRow("a game whose files are all gone disappears")
            << QStringList{kA, kB, kC} << kA << QStringList{} << QStringList{kB}
            << QStringList{kA, kC};
        QTest::newRow("the launch ID appears once a launch has made its files")
            << QStringList{kA} << kA << QStringList{sstates::kLaunchId} << QStringList{}
            << QStringList{kA, sstates::kLaunchId};
#ifndef Q_OS_WIN
        // The two spellings' names interleave, so the list takes turns.
        // (On Windows names differing only in letter case are one file.)
        const QString b = kB.toLower();
        QTest::newRow("another spelling of the selected ID comes")
            << QStringList{kA, kB} << kB << QStringList{b} << QStringList{}
            << QStringList{kA, kB, b, kB, b, kB, b, kB, b};
#endif
        QTest::newRow("into an empty list") << QStringList{} << QString() << QStringList{kC, kA}
                                            << QStringList{} << QStringList{kA, kC};
    }

    void gamesComeAndGoInTheListsOrder()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, selected);
        QFETCH(QStringList, added);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, listed);
        fixture::ProgramDir dir;
        auto form = openWith(dir, before, selected);
        QVERIFY(form);
        int seed = 1 + 10 * int(before.size());
        const QImage slot1 = form->slotImage(1);

        for (const QString& id : added)
            QVERIFY(writeGame(dir, id, seed += 10));
        for (const QString& id : removed)
            QVERIFY(removeGame(dir, id));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), listed, 5000);
        for (const QString& id : added)
            QVERIFY2(shownInList(*form, id), qPrintable(id));

        // The selection stays on its game and its slots as they were.
        QCOMPARE(form->selectedGameId(), selected);
        if (!selected.isEmpty()) {
            const QModelIndex current = window::gameList(*form)->currentIndex();
            QCOMPARE(current.data().toString(), selected);
        }
        QCOMPARE(form->slotImage(1), slot1);
        QCOMPARE(window::statusText(*form), QStringLiteral("Ready"));
        QVERIFY(m_platform.messages.isEmpty());
        form->close();
    }

    // The selected game's slots are redrawn when its files change, as if it
    // had been clicked again.
    void selectedGameIsRedrawn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("picture"); // seed of the picture shown after, 0 for free

        QTest::newRow("a thumbnail written over where it lies") << "overwrite" << 1 << 50;
        QTest::newRow("a slot gets its state and thumbnail") << "add" << 4 << 60;
        QTest::newRow("a slot's thumbnail deleted") << "remove" << 2 << 0;
        // As unzip or cp -p leave it: the old one's size and time, to the
        // millisecond.
        QTest::newRow("another thumbnail moved in with the same time") << "move in" << 2 << 70;
    }

    void selectedGameIsRedrawn()
    {
        QFETCH(QString, change);
        QFETCH(int, slot);
        QFETCH(int, picture);
        fixture::ProgramDir dir;
        auto form = openOnB(dir);
        QVERIFY(form);
        QCOMPARE(form->slotImage(1), pictureOf(11));
        // A file's time of change counts in milliseconds: let one pass.
        QTest::qWait(20);

        const QString pic = sstates::thumbnailFileName(kB, slot);
        if (change == QLatin1String("overwrite")) {
            // As the emulator saves: the file opened and written where it lies.
            QFile f(dir.state(pic));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(thumbnail::patternThumbnail(picture)), qint64(thumbnail::kBytes));
        } else if (change == QLatin1String("move in")) {
            const QString beside = QDir(dir.path()).filePath(QStringLiteral("moved.pic"));
            QFile f(beside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(thumbnail::patternThumbnail(picture)), qint64(thumbnail::kBytes));
            QVERIFY(f.setFileTime(QFileInfo(dir.state(pic)).lastModified(),
                                  QFileDevice::FileModificationTime));
            f.close();
            QVERIFY(QFile::remove(dir.state(pic)) && QFile::rename(beside, dir.state(pic)));
        } else if (change == QLatin1String("add")) {
            QVERIFY(dir.write(sstates::stateFileName(kB, slot)));
            QVERIFY(dir.write(pic, thumbnail::patternThumbnail(picture)));
        } else {
            QVERIFY(QFile::remove(dir.state(pic)));
        }
        // The slot keeps its state: what it shows says the picture is missing.
        const QImage expected =
            picture ? pictureOf(picture)
                    : thumbnail::placeholder(slot, thumbnail::Placeholder::NoPicture);
        QTRY_COMPARE_WITH_TIMEOUT(form->slotImage(slot), expected, 5000);
        if (onDisplay())
            QTRY_COMPARE(window::painted(window::slotBox(*form, slot)), expected);
        QCOMPARE(form->selectedGameId(), kB);
        QCOMPARE(window::statusText(*form), QStringLiteral("Ready"));
        // The other slots as they were.
        QCOMPARE(form->slotImage(slot == 1 ? 2 : 1), pictureOf(slot == 1 ? 12 : 11));
        form->close();
    }

    // The watch is set once the window has shown its first frame; a window
    // that never shows one (started minimised, say) follows all the same.
    void aWindowNeverPaintedFollowsToo()
    {
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kA, 1));
        ui::Form1 form(dir.path(), m_platform, QUrl());
        form.setAttribute(Qt::WA_DontShowOnScreen);
        QVERIFY(form.start());
        QVERIFY(writeGame(dir, kC, 21));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(form), (QStringList{kA, kC}), 5000);
        form.close();
    }

    void selectedGameGoneLeavesItsSlotsFree()
    {
        fixture::ProgramDir dir;
        auto form = openOnB(dir);
        QVERIFY(form);
        QVERIFY(removeGame(dir, kB));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), QStringList{kA}, 5000);
        QTRY_COMPARE(form->slotImage(1), thumbnail::placeholder(1));
        QCOMPARE(form->slotImage(2), thumbnail::placeholder(2));
        QVERIFY(form->selectedGameId().isEmpty());
        form->close();
    }

    // The selected game's files deleted and another game's written, both
    // found by one reading of the directory: wherever the newcomer comes in
    // the list, nothing is selected, painted as selected or drawn in the
    // slots, as where the game goes alone.
    void selectedGameGoneAsAnotherComes_data()
    {
        QTest::addColumn<QStringList>("before"); // kB among them, selected
        QTest::addColumn<QString>("newcomer");
        QTest::addColumn<QStringList>("listed");

        const QString first = QStringLiteral("PBPX_955.03");
        const QString justBefore = QStringLiteral("SLES_001.00");
        const QString justAfter = QStringLiteral("SLUS_005.00");
        QTest::newRow("no newcomer") << QStringList{kA, kB, kC} << QString() << QStringList{kA, kC};
        QTest::newRow("the newcomer in the game's place, after it")
            << QStringList{kA, kB, kC} << justAfter << QStringList{kA, justAfter, kC};
        QTest::newRow("the newcomer in the game's place, before it")
            << QStringList{kA, kB, kC} << justBefore << QStringList{kA, justBefore, kC};
        QTest::newRow("the newcomer before the game, the last one")
            << QStringList{kA, kB} << justBefore << QStringList{kA, justBefore};
        QTest::newRow("the newcomer at the top")
            << QStringList{kA, kB, kC} << first << QStringList{first, kA, kC};
    }

    void selectedGameGoneAsAnotherComes()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, newcomer);
        QFETCH(QStringList, listed);
        fixture::ProgramDir dir;
        auto form = openWith(dir, before, kB);
        QVERIFY(form);
        if (onDisplay())
            QTRY_COMPARE(window::paintedSelected(*form), QStringList{kB});
        QTRY_VERIFY(form->findChild<sstates::CatalogueWatch*>());
        int readings = 0;
        connect(form->findChild<sstates::CatalogueWatch*>(), &sstates::CatalogueWatch::listChanged,
                form.get(), [&readings] { ++readings; });

        QVERIFY(removeGame(dir, kB));
        if (!newcomer.isEmpty())
            QVERIFY(writeGame(dir, newcomer, 91));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), listed, 5000);
        QTRY_COMPARE(form->slotImage(1), thumbnail::placeholder(1));
        QCOMPARE(form->slotImage(2), thumbnail::placeholder(2));
        QCOMPARE(form->selectedGameId(), QString());
        QVERIFY(!window::gameList(*form)->currentIndex().isValid());
        if (onDisplay()) {
            QTRY_COMPARE(window::paintedSelected(*form), QStringList());
            QCOMPARE(window::painted(window::slotBox(*form, 1)), thumbnail::placeholder(1));
        }
        QCOMPARE(window::statusText(*form), QStringLiteral("Ready"));
        form->close();
        // Read apart, the two changes are a game gone and a game come, each
        // tested on its own.
        if (readings != 1)
            QSKIP("the directory was read between the deletion and the newcomer");
    }

    // The state directory moved away and another made in its place (a
    // player making room): the window lists what the new one holds, redraws
    // the slots of a game selected there, and what the old one does is no
    // longer shown.
    // A game whose last states the player deletes stays listed while the
    // program runs: the states just deleted are kept as earlier versions,
    // reached through its slots. The next start lists it no more.
    void aGameEmptiedByDeleteStateStaysListed()
    {
        fixture::ProgramDir dir;
        {
            auto form = openOnB(dir);
            QVERIFY(form);
            const QString state = sstates::stateFileName(kB, 1);
            QTRY_COMPARE(history::Folder(dir.stateDir()).versions(state).size(), size_t(1));
            QVERIFY(window::trigger(*form, QStringLiteral("ds1")));
            QVERIFY(window::trigger(*form, QStringLiteral("ds2")));
            if (dir.exists(state))
                QSKIP("this system's trash took no file, so the game kept its files");
            // Another game is listed after the deletions: the list has
            // followed them.
            QVERIFY(writeGame(dir, kC, 21));
            QTRY_VERIFY(window::listed(*form).contains(kC));
            QVERIFY(window::listed(*form).contains(kB));
            QCOMPARE(form->selectedGameId(), kB);
            auto* versions = form->findChild<QMenu*>(QStringLiteral("ev1"));
            QVERIFY(versions);
            emit versions->aboutToShow();
            QCOMPARE(window::versionEntries(versions).size(), 1);
            QVERIFY(window::versionEntries(versions).front()->isEnabled());
        }
        auto again = openWindow(dir);
        QVERIFY(again);
        QVERIFY(!window::listed(*again).contains(kB));
    }

    void aDirectoryMovedAwayIsFollowedToTheNewOne()
    {
        fixture::ProgramDir dir;
        auto form = openOnB(dir);
        QVERIFY(form);
        const QString states = dir.stateDir();
        // Windows renames no directory while a file in it is open: the
        // earlier versions of what is there are taken in first, as the
        // player would find them by the time they moved the directory.
        QTRY_VERIFY(form->findChild<ui::Versions*>() && form->findChild<ui::Versions*>()->idle());
        QVERIFY(QDir().rename(states, states + QStringLiteral(".old")));
        QVERIFY(QDir().mkdir(states));
        QVERIFY(writeGame(dir, kC, 21));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), QStringList{kC}, 5000);
        QVERIFY(shownInList(*form, kC));
        QVERIFY(window::selectGame(*form, kC));
        QCOMPARE(form->slotImage(1), pictureOf(21));
        QTest::qWait(20);
        QVERIFY(dir.write(sstates::thumbnailFileName(kC, 1), thumbnail::patternThumbnail(30)));
        QTRY_COMPARE_WITH_TIMEOUT(form->slotImage(1), pictureOf(30), 5000);
        if (onDisplay())
            QTRY_COMPARE(window::painted(window::slotBox(*form, 1)), pictureOf(30));
        QVERIFY(QFile::remove(
            QDir(states + QStringLiteral(".old")).filePath(sstates::stateFileName(kA, 1))));
        // A change of the list would have come by then: none does.
        constexpr int kNoChangeMs = sstates::CatalogueWatch::kLongestWaitMs + 300;
        QTest::qWait(kNoChangeMs);
        QCOMPARE(window::listed(*form), QStringList{kC});
        form->close();
    }

    // Another game's files changing leaves the selected game's slots alone:
    // no "Please wait" and no redraw.
    void otherGamesLeaveTheSlotsAlone()
    {
        fixture::ProgramDir dir;
        auto form = openOnB(dir);
        QVERIFY(form);
        int statusChanges = 0;
        connect(form->findChild<QLineEdit*>(QStringLiteral("txtStatus")), &QLineEdit::textChanged,
                form.get(), [&statusChanges] { ++statusChanges; });
        QVERIFY(writeGame(dir, kC, 21));
        QVERIFY(dir.write(sstates::thumbnailFileName(kA, 1), thumbnail::patternThumbnail(40)));
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), (QStringList{kA, kB, kC}), 5000);
        // A redraw of the slots would have come by then: none does.
        constexpr int kNoRedrawMs = 600;
        QTest::qWait(kNoRedrawMs);
        QCOMPARE(statusChanges, 0);
        form->close();
    }

    // A long change is applied a few hundred rows at a time; a game the
    // player selects in between is the one that stays selected.
    void aSelectionMadeDuringALongChangeStays_data()
    {
        QTest::addColumn<bool>("whileRowsGoIn");
        QTest::newRow("between two steps") << false;
        // As an event loop run inside the view's own work delivers it.
        QTest::newRow("while the rows go in") << true;
    }

    void aSelectionMadeDuringALongChangeStays()
    {
        QFETCH(bool, whileRowsGoIn);
        fixture::ProgramDir dir;
        auto form = openOnB(dir);
        QVERIFY(form);
        QAbstractItemModel* model = window::gameList(*form)->model();
        bool chosen = false;
        connect(model, &QAbstractItemModel::rowsInserted, form.get(), [&] {
            if (chosen)
                return;
            chosen = true;
            if (whileRowsGoIn)
                QVERIFY(window::selectGame(*form, kA));
            else
                QTimer::singleShot(0, form.get(), [&] { QVERIFY(window::selectGame(*form, kA)); });
        });
        for (int g = 0; g < 1000; ++g)
            QVERIFY(
                dir.write(sstates::stateFileName(QStringLiteral("SLUS_%1.%2")
                                                     .arg(100 + g / 100, 3, 10, QLatin1Char('0'))
                                                     .arg(g % 100, 2, 10, QLatin1Char('0')),
                                                 1)));
        // A thousand new files: under Wine on a loaded machine the watch's
        // reports and the rows' steps take far longer than here.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1002, 30000);
        QVERIFY(chosen);
        QCOMPARE(form->selectedGameId(), kA);
        QCOMPARE(form->slotImage(1), pictureOf(1));
        form->close();
    }

    // 300 games at once: all of them listed, and the list keeps its order.
    void largeBurst()
    {
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kA, 1));
        auto form = openWindow(dir);
        QVERIFY(form);
        QVERIFY(window::selectGame(*form, kA));
        QStringList expected{kA};
        for (int g = 0; g < 300; ++g) {
            const QString id = QStringLiteral("SLUS_%1.%2")
                                   .arg(100 + g / 100, 3, 10, QLatin1Char('0'))
                                   .arg(g % 100, 2, 10, QLatin1Char('0'));
            QVERIFY(dir.write(sstates::stateFileName(id, 1)));
            expected.append(id);
        }
        QTRY_COMPARE_WITH_TIMEOUT(window::listed(*form), expected, 10000);
        QCOMPARE(form->selectedGameId(), kA);
        form->close();
    }
};

QTEST_MAIN(TestFollowing)
#include "test_following.moc"
