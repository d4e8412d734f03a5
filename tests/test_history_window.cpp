// Earlier versions in a real window: the emulator overwriting a slot in place
// while the program runs, and the slot's menu bringing back what it held.

#include "history/history.h"
#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/tmpfs.h"
#include "support/window.h"
#include "thumbnail/decoder.h"
#include "thumbnail/encoder.h"
#include "ui/form1.h"
#include "ui/slotbox.h"
#include "ui/slottip.h"
#include "ui/versions.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <limits>

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kState = sstates::stateFileName(kGame, 1);
const QString kPicture = sstates::thumbnailFileName(kGame, 1);

// The emulator saving: both files written in place, as it does.
void saveInPlace(const fixture::ProgramDir& dir, const QByteArray& state, const QByteArray& picture)
{
    for (const auto& [name, bytes] : {std::pair{kState, state}, std::pair{kPicture, picture}}) {
        QFile f(dir.state(name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.write(bytes) == bytes.size());
        QVERIFY(f.resize(bytes.size()));
    }
}

int keptVersions(const fixture::ProgramDir& dir)
{
    return int(history::Folder(dir.stateDir()).versions(kState).size());
}

QColor iconColour(const QAction* a)
{
    return a->icon().pixmap(QSize(128, 96)).toImage().pixelColor(64, 48);
}

// A slot's state and picture written in stateDir, the state saved
// minutesAgo before now.
void writeSlot(const QString& stateDir, const QByteArray& state, const QByteArray& picture,
               int minutesAgo)
{
    QFile f(sstates::statePath(stateDir, kState));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(state) == state.size() && f.flush());
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                          QFileDevice::FileModificationTime));
    QFile p(sstates::statePath(stateDir, kPicture));
    QVERIFY(p.open(QIODevice::WriteOnly) && p.write(picture) == picture.size());
}

// Another machine that shares the folder of versions, as a sync engine
// makes it: a state directory of its own beside sstates, whose folder of
// versions is the window's, written as that machine.
struct OtherMachine {
    QString stateDir;
    history::Folder folder;
    OtherMachine(const fixture::ProgramDir& dir, const history::Machine& machine)
        : stateDir(QDir(dir.path()).filePath(machine.host))
        , folder((QDir().mkpath(stateDir), stateDir))
    {
        folder.setMachine(machine);
    }
    // The slot saved there minutesAgo before now, and kept as the program
    // running there keeps it.
    void save(const QByteArray& state, const QByteArray& picture, int minutesAgo)
    {
        writeSlot(stateDir, state, picture, minutesAgo);
        QCOMPARE(folder.takeIn().kept, 1);
    }
};

const history::Machine kDeck{QStringLiteral("00000000000000d2"), QStringLiteral("deck")};

// The slot's tooltip as it is about to show, hovered.
QString slotTip(const ui::Form1& form, int slot)
{
    QWidget* box = window::slotBox(form, slot);
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &event);
    QToolTip::hideText();
    return box->toolTip();
}

// Opens the slot's menu and its Earlier versions as the player does; null
// when either does not show.
QMenu* openVersions(const ui::Form1& form, int slot)
{
    auto* slotMenu = form.findChild<QMenu*>(QStringLiteral("Slot%1").arg(slot * 11));
    auto* versions = form.findChild<QMenu*>(QStringLiteral("ev%1").arg(slot));
    if (!slotMenu || !versions)
        return nullptr;
    slotMenu->popup(window::slotBox(form, slot)->mapToGlobal(QPoint(0, 0)));
    if (!QTest::qWaitFor([&] { return slotMenu->isVisible(); }))
        return nullptr;
    versions->popup(slotMenu->geometry().topRight());
    return QTest::qWaitFor([&] { return versions->isVisible(); }) ? versions : nullptr;
}

// Closes the open menus, the innermost first.
void closeMenus()
{
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->hide();
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void theSlotMenuBringsBackEveryVersion()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(4000, '1')));
        QVERIFY(dir.write(kPicture, fixture::solidThumbnail(255, 0, 0)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(window::selectGame(form, kGame));
        // What was there at the start is kept after the first frame.
        QTRY_COMPARE(keptVersions(dir), 1);

        saveInPlace(dir, QByteArray(4000, '2'), fixture::solidThumbnail(0, 255, 0));
        QTRY_COMPARE(keptVersions(dir), 2);
        saveInPlace(dir, QByteArray(3000, '3'), fixture::solidThumbnail(0, 0, 255));
        QTRY_COMPARE(keptVersions(dir), 3);

        auto* slotMenu = form.findChild<QMenu*>(QStringLiteral("Slot11"));
        auto* versions = form.findChild<QMenu*>(QStringLiteral("ev1"));
        QVERIFY(slotMenu && versions);
        slotMenu->popup(window::slotBox(form, 1)->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(slotMenu->isVisible());
        versions->popup(slotMenu->geometry().topRight());
        QTRY_VERIFY(versions->isVisible());
        // Newest first, each with its own picture; what the slot holds now
        // is no earlier version.
        QList<QAction*> entries = window::versionEntries(versions);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(iconColour(entries[0]), QColor(0, 255, 0));
        QCOMPARE(iconColour(entries[1]), QColor(255, 0, 0));
        // When it was saved, to the second, and how big it is.
        const QLocale locale;
        const QString size = locale.formattedDataSize(4000, 1, QLocale::DataSizeTraditionalFormat);
        QVERIFY2(entries[0]->text().endsWith(QStringLiteral(" · ") + size),
                 qPrintable(entries[0]->text()));
        QVERIFY(entries[0]->text().contains(
            QRegularExpression(QStringLiteral("[0-9]:[0-5][0-9]:[0-5][0-9]"))));
        // Each in the words of the version the folder lists, which say where
        // another machine's was kept.
        const std::vector<history::Version> earlier =
            history::Folder(dir.stateDir()).earlierVersions(kState);
        QCOMPARE(earlier.size(), size_t(2));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(entries[i]->text(), ui::versionText(earlier[i]));

        entries[1]->trigger();
        versions->hide();
        slotMenu->hide();
        QCOMPARE(dir.read(kState), QByteArray(4000, '1'));
        QCOMPARE(dir.read(kPicture), fixture::solidThumbnail(255, 0, 0));
        QCOMPARE(form.slotImage(1).pixelColor(64, 48), QColor(255, 0, 0));

        // The version it replaced is kept: the same menu undoes the choice.
        emit versions->aboutToShow();
        entries = window::versionEntries(versions);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(iconColour(entries[0]), QColor(0, 0, 255));
        QCOMPARE(iconColour(entries[1]), QColor(0, 255, 0));
    }

    // Hovering an entry shows the version as the slot would, with its texts;
    // the slot's tip says where a launch's progress waits; the menu ends
    // with what the game's versions take.
    void hoveringAnEntryShowsTheVersion()
    {
        const QString launchState = sstates::stateFileName(sstates::kLaunchId, 1);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(4000, '1'))); // without a picture
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(window::startActive(form));
        QVERIFY(window::selectGame(form, kGame));
        QTRY_COMPARE(keptVersions(dir), 1);
        saveInPlace(dir, QByteArray(4000, '2'), fixture::solidThumbnail(0, 255, 0));
        QTRY_COMPARE(keptVersions(dir), 2);
        saveInPlace(dir, QByteArray(3000, '3'), fixture::solidThumbnail(255, 0, 0));
        QTRY_COMPARE(keptVersions(dir), 3);
        // The game launched, and the player's progress saved under the launch ID.
        QVERIFY(!history::Folder(dir.stateDir()).noteLaunch(kGame).failed());
        QTest::qWait(20);
        QVERIFY(dir.write(launchState, QByteArray(2000, 'c')));
        const QByteArray progressPicture = thumbnail::patternThumbnail(7);
        QVERIFY(dir.write(sstates::StateDir::pictureName(launchState), progressPicture));
        QTRY_COMPARE(history::Folder(dir.stateDir()).versions(launchState).size(), size_t(1));
        const QDateTime played = QFileInfo(dir.state(launchState)).lastModified();

        const QString line = ui::progressLine(played);
        QVERIFY2(slotTip(form, 1).endsWith(u'\n' + line), qPrintable(slotTip(form, 1)));
        QVERIFY(line.startsWith(QStringLiteral("Played progress from ")));
        QVERIFY(line.endsWith(QStringLiteral(": see Earlier versions")));

        auto* slotMenu = form.findChild<QMenu*>(QStringLiteral("Slot11"));
        auto* versions = form.findChild<QMenu*>(QStringLiteral("ev1"));
        QVERIFY(slotMenu && versions);
        slotMenu->popup(window::slotBox(form, 1)->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(slotMenu->isVisible());
        versions->popup(slotMenu->geometry().topRight());
        QTRY_VERIFY(versions->isVisible());
        const QList<QAction*> entries = window::versionEntries(versions);
        QCOMPARE(entries.size(), 3); // the progress, the green save, the first
        // Each state once, and each picture: the bytes the folder holds.
        const qint64 pictures = 3 * fixture::solidThumbnail(0, 0, 0).size();
        const QLocale locale;
        QCOMPARE(versions->actions().back()->text(),
                 QStringLiteral("Versions of this game: ") +
                     locale.formattedDataSize(4000 + 4000 + 3000 + 2000 + pictures, 1,
                                              QLocale::DataSizeTraditionalFormat));
        QVERIFY(!versions->actions().back()->isEnabled());

        auto* preview = versions->findChild<QFrame*>(QStringLiteral("versionPreview"));
        QVERIFY(preview);
        QVERIFY(!preview->isVisible());
        const auto shown = [&]() -> QColor {
            const auto* picture = preview->findChild<QWidget*>(QStringLiteral("versionPicture"));
            if (!preview->isVisible() || picture->size() != QSize(128, 96))
                return QColor();
            return window::painted(picture).pixelColor(64, 48);
        };
        const auto text = [&] {
            return preview->findChild<QLabel*>(QStringLiteral("versionText"))->text();
        };
        // By the keyboard, as the pointer would: the menu keeps the keyboard.
        QTest::keyClick(versions, Qt::Key_Down);
        QCOMPARE(versions->activeAction(), entries[0]);
        QTRY_VERIFY(preview->isVisible());
        QVERIFY(shown().isValid());
        // Pixel for pixel as a slot box draws it, at this screen's density.
        ui::SlotBox box;
        box.setImage(thumbnail::decodeThumbnail(progressPicture).value());
        box.resize(128, 96);
        QCOMPARE(window::painted(preview->findChild<QWidget*>(QStringLiteral("versionPicture"))),
                 window::painted(&box));
        const QStringList lines = text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(entries[0]->text().contains(lines[0]), qPrintable(lines[0]));
        QCOMPARE(lines[1], locale.formattedDataSize(2000, 1, QLocale::DataSizeTraditionalFormat));
        QCOMPARE(lines[2], QStringLiteral("played"));
        QCOMPARE(text(), ui::versionCaption(
                             history::Folder(dir.stateDir()).earlierVersions(kState).front()));
        // Beside the menu, never over the entry, and never the focus.
        QVERIFY(!preview->geometry().intersects(versions->geometry()));
        QCOMPARE(QApplication::activePopupWidget(), versions);
        QVERIFY(!preview->isActiveWindow());

        QTest::keyClick(versions, Qt::Key_Down);
        QCOMPARE(versions->activeAction(), entries[1]);
        QCOMPARE(shown(), QColor(0, 255, 0));
        QCOMPARE(text().split(u'\n').size(), 2);
        // The first save had no picture to show.
        QTest::keyClick(versions, Qt::Key_Down);
        QCOMPARE(versions->activeAction(), entries[2]);
        QVERIFY(!preview->isVisible());
        QTest::keyClick(versions, Qt::Key_Up);
        QCOMPARE(shown(), QColor(0, 255, 0));
        // And by the pointer. Under Wine the pointer the test moves does not
        // always reach the entry it is moved to (at a scaled density it
        // never does; cause not yet found): there the keyboard's steps above
        // are the check.
#ifndef Q_OS_WIN
        QTest::mouseMove(versions, versions->actionGeometry(entries[2]).center());
        QTRY_VERIFY(!preview->isVisible());
        QTest::mouseMove(versions, versions->actionGeometry(entries[1]).center());
        QTRY_COMPARE(shown(), QColor(0, 255, 0));
#endif
        versions->hide();
        QVERIFY(!preview->isVisible());
        slotMenu->hide();

        // Brought home, the progress is the slot's own: the tip says no more.
        entries[0]->trigger();
        QCOMPARE(dir.read(kState), QByteArray(2000, 'c'));
        QVERIFY2(!slotTip(form, 1).contains(line), qPrintable(slotTip(form, 1)));
    }

    // A version another machine kept of the shown slot: listed with that
    // machine's host first, said in the slot's tip while it was saved after
    // what the slot holds, and brought into the slot by its entry. Once the
    // slot holds it, or is saved anew here, the tip says no more of it.
    void anotherMachinesVersionInTheWindow_data()
    {
        QTest::addColumn<int>("deckMinutesAgo"); // when the deck saved its version
        QTest::addColumn<int>("slotMinutesAgo"); // when the slot here was saved; -1: free
        QTest::addColumn<bool>("bringBack");     // choose it; else the emulator saves here
        QTest::addColumn<bool>("newer");         // the tip says it is newer on the deck
        QTest::newRow("newer on deck, brought here") << 5 << 30 << true << true;
        QTest::newRow("newer on deck, saved anew here") << 5 << 30 << false << true;
        QTest::newRow("free here, brought from deck") << 5 << -1 << true << true;
        QTest::newRow("free here, saved anew here") << 5 << -1 << false << true;
        QTest::newRow("older on deck, brought here") << 60 << 30 << true << false;
    }
    void anotherMachinesVersionInTheWindow()
    {
        QFETCH(int, deckMinutesAgo);
        QFETCH(int, slotMinutesAgo);
        QFETCH(bool, bringBack);
        QFETCH(bool, newer);
        fixture::ProgramDir dir;
        // Slot 2 keeps the game listed while slot 1 is free.
        QVERIFY(dir.write(sstates::stateFileName(kGame, 2), "slot 2"));
        if (slotMinutesAgo >= 0)
            writeSlot(dir.stateDir(), QByteArray(4000, 'h'), fixture::solidThumbnail(255, 0, 0),
                      slotMinutesAgo);
        OtherMachine deck(dir, kDeck);
        const QByteArray deckState(3000, 'd');
        const QByteArray deckPicture = fixture::solidThumbnail(0, 0, 255);
        deck.save(deckState, deckPicture, deckMinutesAgo);
        if (QTest::currentTestFailed())
            return;
        const QDateTime deckSaved =
            QFileInfo(sstates::statePath(deck.stateDir, kState)).lastModified();

        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(window::startActive(form));
        QVERIFY(window::selectGame(form, kGame));
        // The deck's, and what the slot held at the start.
        const int kept = slotMinutesAgo >= 0 ? 2 : 1;
        QTRY_COMPARE(keptVersions(dir), kept);

        const QString line =
            QStringLiteral("Newer on deck, saved ") +
            QLocale::system().toString(deckSaved.toLocalTime(), QLocale::ShortFormat);
        QVERIFY2(slotTip(form, 1).endsWith(u'\n' + line) == newer, qPrintable(slotTip(form, 1)));
        QVERIFY2(slotTip(form, 1).contains(QStringLiteral("Newer on")) == newer,
                 qPrintable(slotTip(form, 1)));

        QMenu* versions = openVersions(form, 1);
        QVERIFY(versions);
        QList<QAction*> entries = window::versionEntries(versions);
        QCOMPARE(entries.size(), 1);
        // The host first, then when and how big, as this machine's own read.
        const QString deckEntry = entries[0]->text();
        const QString size =
            QLocale().formattedDataSize(3000, 1, QLocale::DataSizeTraditionalFormat);
        QVERIFY2(deckEntry.startsWith(QStringLiteral("deck · ")), qPrintable(deckEntry));
        QVERIFY2(deckEntry.endsWith(QStringLiteral(" · ") + size), qPrintable(deckEntry));
        QCOMPARE(deckEntry.count(QStringLiteral(" · ")), 2);
        QVERIFY2(
            deckEntry.contains(QRegularExpression(QStringLiteral("[0-9]:[0-5][0-9]:[0-5][0-9]"))),
            qPrintable(deckEntry));
        QCOMPARE(iconColour(entries[0]), QColor(0, 0, 255));

        if (bringBack) {
            entries[0]->trigger();
            closeMenus();
            QCOMPARE(dir.read(kState), deckState);
            QCOMPARE(dir.read(kPicture), deckPicture);
            QCOMPARE(form.slotImage(1).pixelColor(64, 48), QColor(0, 0, 255));
        } else {
            closeMenus();
            saveInPlace(dir, QByteArray(4000, 'n'), fixture::solidThumbnail(0, 255, 0));
            QTRY_COMPARE(keptVersions(dir), kept + 1);
        }
        QVERIFY2(!slotTip(form, 1).contains(QStringLiteral("Newer on")),
                 qPrintable(slotTip(form, 1)));
        // Still offered where the slot does not hold it.
        versions = openVersions(form, 1);
        QVERIFY(versions);
        QStringList listed;
        for (const QAction* a : window::versionEntries(versions))
            listed.append(a->text());
        closeMenus();
        QCOMPARE(listed.contains(deckEntry), !bringBack);
    }

    // A slot that several machines kept more versions of than a menu lists:
    // a page of them, and the older ones in a menu below, filled as it
    // opens, and so on; an entry of any page is brought back. Opened again,
    // the menu lists them anew, its older ones once.
    void aLongListIsShownAPageAtATime_data()
    {
        QTest::addColumn<QList<int>>("kept"); // the slot's versions each other machine kept
        QTest::newRow("one page") << QList<int>{30};
        QTest::newRow("one more than a page") << QList<int>{20, 11};
        QTest::newRow("a page and a half") << QList<int>{30, 15};
        QTest::newRow("over two pages") << QList<int>{30, 30, 5};
    }
    void aLongListIsShownAPageAtATime()
    {
        QFETCH(QList<int>, kept);
        const history::Machine machines[] = {
            kDeck,
            {QStringLiteral("00000000000000d3"), QStringLiteral("laptop")},
            {QStringLiteral("00000000000000d4"), QStringLiteral("tower")}};
        QVERIFY(size_t(kept.size()) <= std::size(machines));
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, "held here"));
        int total = 0;
        for (int m = 0; m < kept.size(); ++m) {
            OtherMachine other(dir, machines[m]);
            for (int i = 0; i < kept[m]; ++i, ++total)
                other.save(machines[m].host.toLatin1() + ' ' + QByteArray::number(i),
                           fixture::solidThumbnail(uchar(i * 8), uchar(m * 100), 0), 1000 - total);
        }
        if (QTest::currentTestFailed())
            return;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(window::startActive(form));
        QVERIFY(window::selectGame(form, kGame));
        QTRY_COMPARE(keptVersions(dir), total + 1);
        const std::vector<history::Version> earlier =
            history::Folder(dir.stateDir()).earlierVersions(kState);
        QCOMPARE(int(earlier.size()), total);

        for (int opening = 0; opening < 2; ++opening) {
            QMenu* page = openVersions(form, 1);
            QVERIFY(page);
            QAction* last = nullptr;
            for (int from = 0; page; from += int(ui::Versions::kMenuPage)) {
                QList<QAction*> entries = window::versionEntries(page);
                const QList<QMenu*> olders = page->findChildren<QMenu*>(ui::Versions::kOlderName,
                                                                        Qt::FindDirectChildrenOnly);
                const int left = total - from - int(ui::Versions::kMenuPage);
                QMenu* older = nullptr;
                if (left > 0) {
                    QCOMPARE(olders.size(), 1);
                    older = olders.front();
                    QCOMPARE(entries.back(), older->menuAction());
                    QCOMPARE(older->title(), QStringLiteral("Older versions (%1)").arg(left));
                    QVERIFY(older->isEmpty());
                    entries.removeLast();
                } else {
                    QVERIFY(olders.isEmpty());
                }
                QCOMPARE(entries.size(), std::min(total - from, int(ui::Versions::kMenuPage)));
                for (int i = 0; i < entries.size(); ++i)
                    QCOMPARE(entries[i]->text(), ui::versionText(earlier[size_t(from + i)]));
                last = entries.back();
                // Opened by the keyboard, where the menu puts it.
                if (older) {
                    page->setActiveAction(older->menuAction());
                    QTest::keyClick(page, Qt::Key_Right);
                    QTRY_VERIFY(older->isVisible());
                }
                page = older;
            }
            // The oldest, on the last page.
            QCOMPARE(last->text(), ui::versionText(earlier.back()));
            if (opening == 0)
                closeMenus();
            else
                last->trigger();
        }
        closeMenus();
        QCOMPARE(dir.read(kState), QByteArray("deck 0"));
        QCOMPARE(dir.read(kPicture), fixture::solidThumbnail(0, 0, 0));
    }

    // A player saving again and again, a second apart: each save is kept,
    // however long keeping one takes (a large state takes a while to copy,
    // which is no reason to look less often).
    void savesASecondApartAreEachKept_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small states") << 4000;
        QTest::newRow("large states") << 24 * 1024 * 1024;
    }

    void savesASecondApartAreEachKept()
    {
        QFETCH(int, size);
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(size, '0')));
        QVERIFY(dir.write(kPicture, fixture::solidThumbnail(0, 0, 0)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QTRY_COMPARE(keptVersions(dir), 1);
        constexpr int kSaves = 5;
        // Under Wine a timer and the files' times run late by more: there a
        // save every second and a half.
        const int apartMs = QSysInfo::productType() == QLatin1String("windows") ? 1500 : 1000;
        for (int i = 1; i <= kSaves; ++i) {
            saveInPlace(dir, QByteArray(size, char('0' + i)),
                        fixture::solidThumbnail(i * 40, 0, 0));
            QTest::qWait(apartMs);
        }
        QTRY_COMPARE(keptVersions(dir), 1 + kSaves);
    }

    // Opening the menu while the emulator writes the slot keeps nothing of
    // the half-written state: it waits to settle, as every take-in does.
    void theMenuKeepsNoHalfWrittenState()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, "whole state"));
        {
            QFile f(dir.state(kState));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
        }
        QCOMPARE(history::Folder(dir.stateDir()).takeIn().kept, 1);
        QVERIFY(dir.write(kState, "half"));
        history::SharedFolder folder(dir.stateDir());
        ui::Versions keeper(folder);
        QMenu menu;
        keeper.fillMenu(&menu, kState, [](const history::Version&) {});
        QCOMPARE(keptVersions(dir), 1);
    }

    // A folder that cannot be written is tried less and less often, not
    // again and again at every look.
    void failedTakeInsBackOff()
    {
        QTemporaryDir place;
        Tmpfs fs(place.path(), "size=1m");
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        const QString stateDir = sstates::stateDirectory(place.path());
        QVERIFY(QDir().mkpath(stateDir));
        QFile state(sstates::statePath(stateDir, kState));
        QVERIFY(state.open(QIODevice::WriteOnly) && state.write("state") == 5 && state.flush());
        // Settled long ago: every take-in tries to keep it.
        QVERIFY(state.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
        state.close();
        QVERIFY(fs.makeReadOnly());
        history::SharedFolder folder(stateDir);
        ui::Versions keeper(folder);
        int tries = 0;
        connect(&keeper, &ui::Versions::tookIn, this, [&] { ++tries; });
        QString reason;
        connect(&keeper, &ui::Versions::notKept, this, [&](const QString& why) { reason = why; });
        // The directory's watch asks now and then as well.
        QTimer asking;
        connect(&asking, &QTimer::timeout, &keeper, &ui::Versions::takeIn);
        asking.start(100);
        keeper.takeIn();
        QTest::qWait(3500);
        asking.stop();
        QTRY_VERIFY(keeper.idle());
        QVERIFY2(reason.contains(QStringLiteral("Read-only")), qPrintable(reason));
        // At 0, 1 and 3 seconds; at every half second before.
        QVERIFY2(tries <= 4, qPrintable(QString::number(tries)));
    }

    // What is left for later while the disk is nearly full is taken at the
    // watch's next look once there is room, though no state has changed.
    void leftForLaterIsTakenOnceThereIsRoom()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, "whole state"));
        {
            QFile f(dir.state(kState));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
        }
        history::SharedFolder folder(dir.stateDir());
        // More room kept free than any disk has.
        folder.use()->setReserve(std::numeric_limits<qint64>::max() / 2, 0);
        ui::Versions versions(folder);
        QList<bool> said;
        connect(&versions, &ui::Versions::nearlyFull, this, [&](bool full) { said.append(full); });
        versions.takeIn();
        QTRY_VERIFY(versions.idle());
        QCOMPARE(said, QList<bool>{true});
        QCOMPARE(keptVersions(dir), 0);
        // A look that found nothing new, before and after room was made.
        versions.looked(false);
        QTRY_VERIFY(versions.idle());
        QCOMPARE(keptVersions(dir), 0);
        folder.use()->setReserve(0, 0);
        versions.looked(false);
        QTRY_VERIFY(versions.idle());
        QCOMPARE(keptVersions(dir), 1);
        QCOMPARE(said, (QList<bool>{true, false}));
    }

    void aFreeSlotWithoutHistorySaysSo()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, "x"));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(window::selectGame(form, kGame));
        auto* versions = form.findChild<QMenu*>(QStringLiteral("ev2"));
        emit versions->aboutToShow();
        const QList<QAction*> entries = window::versionEntries(versions);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), QStringLiteral("No earlier versions"));
        QVERIFY(!entries[0]->isEnabled());
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
