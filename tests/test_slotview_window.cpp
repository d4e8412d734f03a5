// The slot view on a real display: selecting with the keyboard, and what the
// screen shows of the slot boxes.

#include "support/fixtures.h"
#include "support/thumbnails.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// The position in this list carries meaning: index g picks the thumbnails, the free slot g + 1 and
// the row a key press should reach. The IDs must therefore stay in the catalogue's sorted order.
const QStringList kGames = {QStringLiteral("SLUS_004.34"), QStringLiteral("SLUS_010.22"),
                            QStringLiteral("SLUS_777.77")};

// Game g's slot k is thumbs::thumbnailOf(g, k); slot g + 1 of game g is left
// free.

} // namespace

// One test sends keys to the focused list and the other reads pixels back from the screen, so both
// need a window that is really shown.
class TestSlotViewWindow : public QObject {
    Q_OBJECT

  private:
    // The game the slot boxes hold, or -1.
    static int heldGame(const ui::Form1& form)
    {
        for (int g = 0; g < kGames.size(); ++g) {
            bool all = true;
            for (int k = 1; k <= 5 && all; ++k) {
                // Game g is recognised by its gap as well as its pictures: for g = 1, slot 2 must
                // hold the placeholder. One slot left over from the game before makes the match
                // fail.
                const QImage expected =
                    k == g + 1 ? form.placeholderImage(k)
                               : *thumbnail::decodeThumbnail(thumbs::thumbnailOf(g, k));
                all = form.slotImage(k) == expected;
            }
            if (all)
                return g;
        }
        return -1;
    }

  private slots:
    void initTestCase()
    {
        // A skip here, in initTestCase, makes Qt Test skip the test functions too.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void keyboardSelectionRefreshes()
    {
        fixture::ProgramDir dir;
        for (int g = 0; g < kGames.size(); ++g) {
            for (int k = 1; k <= 5; ++k) {
                if (k != g + 1)
                    QVERIFY(dir.write(sstates::thumbnailFileName(kGames[g], k),
                                      thumbs::thumbnailOf(g, k)));
            }
        }
        thumbs::CountingPlatform platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(window::startActive(form));
        QListView* list = window::gameList(form);
        list->setFocus();
        // Focus is granted by the window system some time after it is asked for, so the test polls
        // before it sends keys.
        QTRY_VERIFY(list->hasFocus());

        struct Step {
            Qt::Key key;
            int game;
        };
        // Each key moves the selection to another row, from none to 0, 1, 2, 1 and 0, so each must
        // cause exactly one refresh.
        const Step steps[] = {{Qt::Key_Down, 0},
                              {Qt::Key_Down, 1},
                              {Qt::Key_End, 2},
                              {Qt::Key_Up, 1},
                              {Qt::Key_Home, 0}};
        // With nothing selected, the first arrow key selects the first game.
        int refreshes = 0;
        for (const Step& step : steps) {
            QTest::keyClick(list, step.key);
            QCOMPARE(form.selectedGameId(), kGames[step.game]);
            QCOMPARE(platform.processed, ++refreshes);
            QCOMPARE(heldGame(form), step.game);
            QCOMPARE(window::statusText(form), QStringLiteral("Ready"));
        }
        form.close();
    }

    // What reaches the screen is the slot box image, pixel for pixel.
    void screenShowsTheSlotImages()
    {
        fixture::ProgramDir dir;
        // Slot 1 gets no file, so the loop below also compares a placeholder with the screen.
        for (int k = 2; k <= 5; ++k)
            QVERIFY(dir.write(sstates::thumbnailFileName(kGames[0], k), thumbs::thumbnailOf(0, k)));
        thumbs::CountingPlatform platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(window::selectGame(form, kGames[0]));
        for (int k = 1; k <= 5; ++k) {
            const QWidget* box = window::slotBox(form, k);
            const QPoint at = box->mapTo(&form, QPoint(0, 0));
            QImage onScreen;
            // The macro evaluates the grab anew on each try, which gives the screen time to catch
            // up. QImage's comparison also looks at the format, hence the conversion to RGB32.
            QTRY_COMPARE((onScreen = form.screen()
                                         ->grabWindow(form.winId(), at.x(), at.y(), 128, 96)
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32)),
                         form.slotImage(k));
        }
        form.close();
    }
};

QTEST_MAIN(TestSlotViewWindow)
#include "test_slotview_window.moc"
