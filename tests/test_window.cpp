// The main window on a real display: the program's own message box, the
// window's placement, and the popups a click opens.

#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/thumbnails.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

class TestWindow : public QObject {
    Q_OBJECT

  private:
    // A popup that a press should not open would be open by then.
    static constexpr int kNoPopupMs = 50;
    // The longest a tip may take to show.
    static constexpr int kTipMs = 15000;

    // Closes the popup that opened, after checking it is `name`.
    static void expectPopup(const QString& name, bool* seen)
    {
        // On a timeout the macro returns from this function only, so `*seen` stays false and the
        // caller's own check fails as well.
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QWidget* popup = QApplication::activePopupWidget();
        *seen = popup->objectName() == name;
        // Closed even when the name was wrong, so that an unexpected popup does not hold up the
        // rest of the test. The name is read first, while the popup certainly exists.
        popup->close();
    }

    // The popup that opens, by name and where it opened; closed again.
    struct Opened {
        // Stays empty until a popup was caught, which is what lets a caller wait for the name to
        // appear.
        QString name;
        // Global coordinates, since a popup is a window of its own; callers compare it with
        // mapToGlobal() results.
        QPoint at;
    };
    // Must be called before the input that opens the popup: if the popup runs its own event loop,
    // the input call does not return until it is closed. `opened` is written later, from the
    // timer, so it has to outlive the wait for it.
    static void watchPopup(Opened* opened)
    {
        QTimer::singleShot(0, qApp, [opened] {
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            QWidget* popup = QApplication::activePopupWidget();
            *opened = {popup->objectName(), popup->pos()};
            // Last, because the name and position must be copied before closing can hide or delete
            // the popup.
            popup->close();
        });
    }

    // What the next message box belongs to, its icon and where it stood,
    // once it was on the screen; answered with OK.
    struct Seen {
        // Null until a box was seen, so a message that never came fails the comparison with the
        // form.
        QWidget* owner = nullptr;
        QImage icon;
        QPoint centre;
    };
    // Only arms the watcher; the call that raises the message comes after it. The frame is
    // measured after the box is exposed, as its final place is not settled before that, and Return
    // is sent last because it ends the box.
    static void watchMessage(Seen* seen)
    {
        window::whenModal<QMessageBox>([seen](QMessageBox* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            *seen = {box->parentWidget(), box->windowIcon().pixmap(32).toImage(),
                     box->frameGeometry().center()};
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

    // A window with three games, the first two with states in every slot,
    // shown and active so that the keyboard reaches it.
    struct Shown {
        fixture::ProgramDir dir;
        TestPrompt platform;
        std::unique_ptr<ui::Form1> form;
    };
    static const QStringList& games()
    {
        static const QStringList ids = {QStringLiteral("SCES_003.44"),
                                        QStringLiteral("SLES_025.29"),
                                        QStringLiteral("SLUS_004.34")};
        return ids;
    }
    static bool show(Shown& s)
    {
        for (int g = 0; g < 3; ++g) {
            for (int k = 1; k <= 5; ++k) {
                if (!s.dir.write(sstates::thumbnailFileName(games()[g], k),
                                 thumbs::thumbnailOf(g, k)))
                    return false;
                if (g < 2 && !s.dir.write(sstates::stateFileName(games()[g], k)))
                    return false;
            }
        }
        s.form = std::make_unique<ui::Form1>(s.dir.path(), s.platform, QUrl());
        return window::startActive(*s.form);
    }

  private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, not just this function.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void cleanup()
    {
        // Runs after every test function and data row. A box or popup left open would take the
        // input of the next test, so it is reported here, against the test that left it; the retry
        // gives one that is closing time to go.
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void realMessageBoxIsModalOkOnlyWithoutIcon()
    {
        ui::QtPrompt platform;
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        window::whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons().size();
            QTest::keyClick(box, Qt::Key_Return);
        });
        platform.messageBox(QStringLiteral("first line\r\n\r\nthird <b>line</b>"));
        QCOMPARE(text, QStringLiteral("first line\n\nthird <b>line</b>"));
        QCOMPARE(title, QStringLiteral("Vorlin"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
    }

    void shownCentredAndSlotClicksOpenTheirMenus()
    {
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint centre = form.screen()->availableGeometry().center();
        QVERIFY((form.frameGeometry().center() - centre).manhattanLength() <= 2);

        const char* boxes[] = {"slot1", "slot2", "slot3", "slot4", "Slot5"};
        for (int k = 1; k <= 5; ++k) {
            auto* box = form.findChild<QWidget*>(QString::fromLatin1(boxes[k - 1]));
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
                bool seen = false;
                QTimer::singleShot(0, qApp,
                                   [&] { expectPopup(QStringLiteral("Slot%1%1").arg(k), &seen); });
                QTest::mouseClick(box, button, {}, QPoint(10, 10));
                QTRY_VERIFY(seen);
            }
        }
        // The middle button, or a press that ends outside the box, is no click.
        auto* slot1 = form.findChild<QWidget*>(QStringLiteral("slot1"));
        QTest::mouseClick(slot1, Qt::MiddleButton, {}, QPoint(10, 10));
        QTest::mousePress(slot1, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(slot1, Qt::LeftButton, {}, QPoint(200, 10));
        QTest::qWait(kNoPopupMs);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        bool seen = false;
        QTimer::singleShot(0, qApp, [&] { expectPopup(QStringLiteral("slotno"), &seen); });
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdRunePSXe")),
                          Qt::LeftButton);
        QTRY_VERIFY(seen);
        // Closing the popups without a choice did nothing.
        QVERIFY(platform.messages.isEmpty());
        QCOMPARE(fixture::checksums(dir.path()).size(), 0);
        form.close();
    }

    void slotBoxesOpenTheirMenuFromTheKeyboard_data()
    {
        // The columns hold plain ints, and QFETCH must name exactly the stored type; the test
        // casts them back to Qt's key types.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        // The Enter of the number pad arrives with the keypad modifier set, so the form must not
        // treat that modifier like Ctrl, which the rows below expect to be refused.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier) << false;
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
    }

    // Tab leads from the game list through the five boxes; each one, once it
    // has the focus, opens its own menu just below itself.
    void slotBoxesOpenTheirMenuFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        Shown s;
        QVERIFY(show(s));
        QVERIFY(window::selectGame(*s.form, games()[0]));
        window::gameList(*s.form)->setFocus();
        QTRY_VERIFY(window::gameList(*s.form)->hasFocus());
        for (int k = 1; k <= 5; ++k) {
            // Sent to whatever has the focus: the list for box 1, then box k - 1. Box 3 is thus
            // reached only if box 2 still has the focus after its popup was closed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* box = window::slotBox(*s.form, k);
            QTRY_COMPARE(QApplication::focusWidget(), box);
            Opened opened;
            // Armed only where a popup is due; otherwise the watcher would wait for its full
            // timeout and fail the row.
            if (opens)
                watchPopup(&opened);
            QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            if (opens) {
                QTRY_COMPARE(opened.name, QStringLiteral("Slot%1%1").arg(k));
                // The popup's top left corner sits on the first row of pixels below the box,
                // aligned with its left edge.
                QCOMPARE(opened.at, box->mapToGlobal(QPoint(0, box->height())));
            } else {
                QTest::qWait(kNoPopupMs);
                QCOMPARE(QApplication::activePopupWidget(), nullptr);
            }
        }
        QVERIFY(s.platform.messages.isEmpty());
    }

    // The focus frame is drawn on the screen only: the box's picture, which
    // export writes, stays the thumbnail.
    void focusFrameShowsOnTheScreenOnly()
    {
        Shown s;
        QVERIFY(show(s));
        QVERIFY(window::selectGame(*s.form, games()[0]));
        QWidget* box = window::slotBox(*s.form, 2);
        const QImage picture = s.form->slotImage(2);
        // Without the focus the widget paints exactly its picture, so any difference found later
        // comes from the focus.
        QCOMPARE(window::painted(box), picture);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        const QImage focused = window::painted(box);
        QCOMPARE(s.form->slotImage(2), picture);
        // Compares the rows at y = 1 and y = 94 over 128 columns, 256 pixels in all. More than 200
        // must differ, which leaves room for up to 55 where the picture already has the frame's
        // colour.
        int changedOnEdge = 0;
        for (int x = 0; x < 128; ++x)
            changedOnEdge += (focused.pixel(x, 1) != picture.pixel(x, 1)) +
                             (focused.pixel(x, 94) != picture.pixel(x, 94));
        QVERIFY2(changedOnEdge > 200, qPrintable(QString::number(changedOnEdge)));
        // The middle must be untouched, so that a tint or a fill over the whole box does not pass
        // for a frame.
        QCOMPARE(focused.pixel(64, 48), picture.pixel(64, 48));
    }

    void toolTipOverASlot()
    {
        Shown s;
        QVERIFY(show(s));
        QVERIFY(window::selectGame(*s.form, games()[2]));
        QWidget* box = window::slotBox(*s.form, 3);
        QTest::mouseMove(box, QPoint(40, 30));
        // A tip waits for the pointer to rest, which a loaded machine (Wine on
        // one above all) may stretch past QTRY's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kTipMs);
        QCOMPARE(QToolTip::text(), QStringLiteral("No state in this slot"));
        QVERIFY(window::selectGame(*s.form, games()[0]));
        QWidget* other = window::slotBox(*s.form, 4);
        QTest::mouseMove(other, QPoint(40, 30));
        QTRY_VERIFY_WITH_TIMEOUT(
            QToolTip::isVisible() && QToolTip::text().startsWith(QStringLiteral("Saved ")), kTipMs);
        QToolTip::hideText();
    }

    // From the keyboard the slot numbers open under the button, from the
    // mouse at the pointer.
    void runButtonPopupFollowsTheInput()
    {
        Shown s;
        QVERIFY(show(s));
        auto* run = s.form->findChild<QPushButton*>(QStringLiteral("cmdRunePSXe"));
        // Taken once, as the window does not move during the test; both keyboard steps must open
        // the popup at this same point.
        const QPoint under = run->mapToGlobal(QPoint(0, run->height()));

        run->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(run->hasFocus());
        Opened opened;
        watchPopup(&opened);
        QTest::keyClick(run, Qt::Key_Space);
        QTRY_COMPARE(opened.name, QStringLiteral("slotno"));
        QCOMPARE(opened.at, under);

        const QPoint pointer = run->mapToGlobal(QPoint(150, 20));
        // The real pointer is put where the synthetic click will land, so the expected place is
        // the same whether the form asks the event or the cursor. The move can take effect late,
        // hence the wait before clicking.
        QCursor::setPos(pointer);
        QTRY_COMPARE(QCursor::pos(), pointer);
        // Cleared because the name is the same each time: the old "slotno" would satisfy the next
        // wait before the new popup was seen.
        opened = {};
        watchPopup(&opened);
        QTest::mouseClick(run, Qt::LeftButton, {}, QPoint(150, 20));
        QTRY_COMPARE(opened.name, QStringLiteral("slotno"));
        QCOMPARE(opened.at, pointer);

        // And the keyboard again, after the mouse.
        opened = {};
        // Catches a form that still remembers the last click and opens at the pointer.
        watchPopup(&opened);
        QTest::keyClick(run, Qt::Key_Space);
        QTRY_COMPARE(opened.name, QStringLiteral("slotno"));
        QCOMPARE(opened.at, under);
    }

    // The slot numbers offer only the slots that hold a state, as the popup
    // opens; a click on one offered disabled starts nothing.
    void runPopupOffersOnlySlotsWithAState()
    {
        fixture::ProgramDir dir;
        const QString game = games()[0];
        for (int k : {1, 3})
            QVERIFY(dir.write(sstates::stateFileName(game, k)));
        // A picture alone is no state to run.
        QVERIFY(dir.write(sstates::thumbnailFileName(game, 2), thumbs::thumbnailOf(0, 2)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* run = form.findChild<QPushButton*>(QStringLiteral("cmdRunePSXe"));

        // Which slots the popup offers; with `clickSlot`, that item is
        // clicked before the popup is closed.
        const auto offered = [&](int clickSlot = 0) {
            QList<bool> enabled;
            QTimer::singleShot(0, qApp, [&] {
                QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                for (QAction* a : menu->actions())
                    enabled.append(a->isEnabled());
                if (clickSlot) {
                    QAction* a = menu->actions().at(clickSlot - 1);
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    // What the click should not start would have begun by then.
                    constexpr int kNothingStartedMs = 50;
                    QTest::qWait(kNothingStartedMs);
                }
                if (QApplication::activePopupWidget())
                    QApplication::activePopupWidget()->close();
            });
            QTest::mouseClick(run, Qt::LeftButton);
            // A popup that never came or never closed offers nothing.
            if (!QTest::qWaitFor(
                    [&] { return enabled.size() == 5 && !QApplication::activePopupWidget(); }))
                return QList<bool>();
            return enabled;
        };

        // No game selected: nothing to run.
        QCOMPARE(offered(), QList<bool>(5, false));
        QVERIFY(window::selectGame(form, game));
        QCOMPARE(offered(2), (QList<bool>{true, false, true, false, false}));
        QCOMPARE(platform.messages, QStringList());
        // A state saved since is offered the next time.
        QVERIFY(dir.write(sstates::stateFileName(game, 5)));
        QCOMPARE(offered(), (QList<bool>{true, false, true, false, true}));
        form.close();
    }

    void gameListKeepsItsSelection_data()
    {
        // Every row starts with game 0 selected. `onGame` is where the input goes and
        // `selectedAfter` the game that must be selected then, so 1 and 0 means that the input on
        // game 1 is ignored.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("onGame");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("left click on another game") << "left" << 1 << 1;
        QTest::newRow("right click on another game") << "right" << 1 << 0;
        QTest::newRow("middle click on another game") << "middle" << 2 << 0;
        QTest::newRow("right double click on another game") << "right double" << 1 << 0;
        QTest::newRow("Ctrl+click on the selected game") << "ctrl" << 0 << 0;
        QTest::newRow("Ctrl+click on another game") << "ctrl" << 1 << 1;
        QTest::newRow("Ctrl+Space on the selected game") << "ctrl space" << 0 << 0;
    }

    void gameListKeepsItsSelection()
    {
        QFETCH(QString, action);
        QFETCH(int, onGame);
        QFETCH(int, selectedAfter);
        Shown s;
        QVERIFY(show(s));
        QListView* list = window::gameList(*s.form);
        const auto centreOf = [&](int g) {
            return list->visualRect(window::gameIndex(*s.form, games()[g])).center();
        };
        // Mouse input goes to the viewport, because visualRect() gives viewport coordinates. This
        // click also makes game 0 the current item, which the Ctrl+Space row acts on without using
        // a position.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(0));
        QCOMPARE(s.form->selectedGameId(), games()[0]);
        const QImage shown = s.form->slotImage(1);

        QWidget* viewport = list->viewport();
        const QPoint at = centreOf(onGame);
        if (action == QLatin1String("left"))
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        else if (action == QLatin1String("right"))
            QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        else if (action == QLatin1String("middle"))
            QTest::mouseClick(viewport, Qt::MiddleButton, {}, at);
        else if (action == QLatin1String("right double"))
            QTest::mouseDClick(viewport, Qt::RightButton, {}, at);
        else if (action == QLatin1String("ctrl"))
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at);
        else if (action == QLatin1String("ctrl space"))
            QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        // Gives a late change of selection or a context menu time to show before the checks.
        QTest::qWait(kNoPopupMs);

        QCOMPARE(s.form->selectedGameId(), games()[selectedAfter]);
        // Guards against both an empty selection, as Ctrl on the selected game could leave, and a
        // second row added to the first.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        if (selectedAfter == 0)
            QCOMPARE(s.form->slotImage(1), shown);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // The message at start-up belongs to the window that was never shown:
    // its icon, centred where the window would have been.
    void startUpMessageBelongsToTheWindow()
    {
        fixture::ProgramDir dir(false);
        ui::QtPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        platform.setWindow(&form);
        Seen seen;
        watchMessage(&seen);
        QVERIFY(!form.start());
        QCOMPARE(seen.owner, &form);
        QVERIFY(!seen.icon.isNull());
        QCOMPARE(seen.icon, form.windowIcon().pixmap(32).toImage());
        const QPoint screenCentre = form.screen()->availableGeometry().center();
        QVERIFY2((seen.centre - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(seen.centre.x()).arg(seen.centre.y())));
    }

    // Over the window wherever it is, not over the middle of the screen; a
    // question as much as a message.
    void messagesAreCentredOverTheWindow_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("the About message") << false;
        QTest::newRow("a question") << true;
    }

    void messagesAreCentredOverTheWindow()
    {
        QFETCH(bool, question);
        fixture::ProgramDir dir;
        ui::QtPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        platform.setWindow(&form);
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(form.pos() + QPoint(-150, 90));
        QTRY_COMPARE(form.frameGeometry().center(),
                     form.screen()->availableGeometry().center() + QPoint(-150, 90));
        Seen seen;
        watchMessage(&seen);
        if (question)
            QVERIFY(!platform.question(QStringLiteral("Unpack it into the state directory?")));
        else
            QVERIFY(window::trigger(form, QStringLiteral("cmdAbout")));
        QCOMPARE(seen.owner, &form);
        QCOMPARE(seen.icon, form.windowIcon().pixmap(32).toImage());
        QVERIFY2((seen.centre - form.frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(seen.centre.x()).arg(seen.centre.y())));
        form.close();
    }
};

// Provides main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
