// The main window's controls, menus and start-up, on the offscreen platform.

#include "sstates/names.h"
#include "support/fixtures.h"
#include "support/messages.h"
#include "support/testprompt.h"
#include "support/trash.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/placement.h"
#include "ui/slottip.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// Builds the main window inside a test, over a program directory and a recording prompt of that
// test's own, and compares what it finds with values written out here. Qt Test runs a function
// once for each row its "_data" partner adds. Some tests need only the constructor; others call
// Load() to fill the controls, or start() where showing the window or refusing to is the point. In
// each window test the directory and the prompt are declared before the form, so the form, which
// is given both, is destroyed first. The placement and progress line tests call their functions
// directly and open no window.
class TestForm1 : public QObject {
    Q_OBJECT

    // Before any test: what the commands trash stays in a temporary home.
    TrashHome m_trash;

  private:
    // Looks through all descendants, not just direct children, for an exact, case-sensitive object
    // name of type W. The result is null if there is none, and callers use it unchecked, so a
    // control renamed in the window must be renamed here too.
    template <typename W = QWidget> static W* child(const QWidget& form, const char* name)
    {
        return form.findChild<W*>(QString::fromLatin1(name));
    }

  private slots:
    // The line of a launch's progress writes its time as the slot's own tip
    // does, in the locale's short format.
    void theProgressLineWritesTimesAsTheSlotTip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    }

    void theProgressLineWritesTimesAsTheSlotTip()
    {
        QFETCH(QLocale, locale);
        // A time after noon with a single-digit minute, day and month, so that 12 and 24 hour
        // clocks, day and month order and leading zeros all show up in the text.
        const QDateTime saved(QDate(2027, 1, 4), QTime(13, 5, 0));
        platform::FileStat state;
        state.size = 1024;
        // FileStat counts in microseconds, QDateTime in milliseconds, hence the factor of 1000.
        state.modified = saved.toMSecsSinceEpoch() * 1000;
        const QString tip = ui::slotToolTip(state, true, locale);
        // The traditional format counts in units of 1024 bytes, so 1024 is exactly one unit,
        // written with one decimal in the locale's own way.
        const QString size = locale.formattedDataSize(1024, 1, QLocale::DataSizeTraditionalFormat);
        QVERIFY2(tip.startsWith(QStringLiteral("Saved ")) &&
                     tip.endsWith(QStringLiteral(", ") + size),
                 qPrintable(tip));
        // Cuts the time out of "Saved <time>, <size>": 6 is the length of "Saved " and 2 that of
        // the comma and space. With a 16-character time and a 6-character size the tip is 30 long,
        // and 30 - 6 - 2 - 6 leaves the 16. The check above must come first, as these offsets mean
        // nothing in a tip of another form.
        const QString when = tip.mid(6, tip.size() - 6 - 2 - size.size());
        // Guards against an empty or date-only middle part, which could otherwise match on both
        // sides. The minutes are the same on a 12 or 24 hour clock, 1:05 or 13:05, so one check
        // serves all the locales.
        QVERIFY2(when.contains(QStringLiteral(":05")), qPrintable(when));
        QCOMPARE(ui::progressLine(saved, locale), QStringLiteral("Played progress from ") + when +
                                                      QStringLiteral(": see Earlier versions"));
    }

    // Runs after each test function and each data row, when the test's own form has already gone
    // out of scope. Any top-level widget still there was left behind by the window, and it would
    // disturb the tests that follow.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().count(), 0); }

    void window()
    {
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Vorlin! v1.6"));
        QCOMPARE(form.size(), QSize(441, 465));
        // Equal minimum and maximum sizes are what keep the player from resizing the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!form.windowIcon().isNull());
        // value(0) gives an invalid size when the icon has none, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));
    }

    // Every control at its place and size, in twips as designed, 15 to a pixel.
    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        // The name serves twice: as the row's tag, which geometry() tests to skip rows, and as the
        // object name it looks up. Left and top are relative to the parent named.
        const auto row = [](const char* name, const char* parent, int l, int t, int w, int h) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << QRect(l, t, w, h);
        };
        row("cmdDownload", "Form1", 120, 120, 6255, 495);
        row("Frame1", "Form1", 120, 720, 6315, 3975);
        row("txtStatus", "Form1", 120, 4800, 6375, 375);
        row("Frame3", "Form1", 120, 5280, 6375, 1575);
        // Lies over Frame1 and Frame3 and the status line between them: it starts at 720 like
        // Frame1 and ends at 720 + 6135 = 6855, where Frame3 ends (5280 + 1575). That works
        // because it starts hidden.
        row("Frame2", "Form1", 120, 720, 6375, 6135);
        row("Label7", "Frame1", 120, 240, 1935, 255);
        row("List2", "Frame1", 120, 480, 1935, 1425);
        row("Label1", "Frame1", 2160, 240, 1935, 255);
        row("slot1", "Frame1", 2160, 480, 1920, 1440);
        row("Label2", "Frame1", 4200, 240, 1935, 255);
        row("slot2", "Frame1", 4200, 480, 1920, 1440);
        row("Label3", "Frame1", 120, 2040, 1935, 255);
        row("slot3", "Frame1", 120, 2280, 1920, 1440);
        row("Label4", "Frame1", 2160, 2040, 1935, 255);
        row("slot4", "Frame1", 2160, 2280, 1920, 1440);
        row("Label6", "Frame1", 4200, 2040, 1935, 255);
        // The capital S is part of the object name, and the lookup is case-sensitive.
        row("Slot5", "Frame1", 4200, 2280, 1920, 1440);
        row("cmdRunePSXe", "Frame3", 120, 360, 3015, 495);
        row("cmdExport", "Frame3", 3240, 360, 3015, 495);
        row("cmdrunepsxe2", "Frame3", 120, 960, 3015, 495);
        row("cmdAbout", "Frame3", 3240, 960, 3015, 495);
        row("Label8", "Frame2", 120, 360, 6135, 615);
        row("Command1", "Frame2", 120, 1080, 6135, 255);
        // Below the button, not over its last pixel row as designed (1320).
        row("WebBrowser1", "Frame2", 120, 1335, 6135, 4560);
        // The five share one place, and their top, 7200 / 15 = 480, is below the window's height
        // of 465, so they would be out of sight even if shown.
        for (int k = 1; k <= 5; ++k) {
            const QByteArray name = "freeslot" + QByteArray::number(k);
            // newRow copies the tag, so the byte array may go at the end of the loop's turn.
            QTest::newRow(name.constData()) << QString::fromLatin1(name) << QStringLiteral("Form1")
                                            << QRect(240, 7200, 1980, 1500);
        }
    }

    void geometry()
    {
#ifdef Q_OS_WIN
        if (QByteArray(QTest::currentDataTag()) == "Label8" ||
            QByteArray(QTest::currentDataTag()) == "Command1" ||
            QByteArray(QTest::currentDataTag()) == "WebBrowser1")
            QSKIP("Wine's stand-in for the window's face is wider: the panel's intro grows as it "
                  "should, off its designed place");
#endif
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // All the figures in the table are multiples of 15, so the integer division loses nothing:
        // 6255 x 495 twips is 417 x 33 pixels. A new row should keep to that.
        QCOMPARE(w->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    }

    void captionsAndStartState()
    {
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QCOMPARE(child<QPushButton>(form, "cmdDownload")->text(),
                 QStringLiteral("Download Save States!"));
        QCOMPARE(child<QGroupBox>(form, "Frame1")->title(), QStringLiteral("Save States"));
        QCOMPARE(child<QGroupBox>(form, "Frame3")->title(), QStringLiteral("Options"));
        QCOMPARE(child<QGroupBox>(form, "Frame2")->title(), QStringLiteral("Internet Archive"));
        QCOMPARE(child<QLineEdit>(form, "txtStatus")->text(), QStringLiteral("Ready"));
        QVERIFY(child<QLineEdit>(form, "txtStatus")->isReadOnly());
        QCOMPARE(child<QLineEdit>(form, "txtStatus")->alignment(), Qt::AlignCenter);
        QCOMPARE(child<QPushButton>(form, "cmdRunePSXe")->text(),
                 QStringLiteral("Run state in ePSXe"));
        QCOMPARE(child<QPushButton>(form, "cmdExport")->text(),
                 QStringLiteral("Export all available slots to BMP's"));
        QCOMPARE(child<QPushButton>(form, "cmdrunepsxe2")->text(),
                 QStringLiteral("Run ALL available states in ePSXe"));
        QCOMPARE(child<QPushButton>(form, "cmdAbout")->text(), QStringLiteral("About..."));
        QCOMPARE(child<QPushButton>(form, "Command1")->text(), QStringLiteral("Refresh"));
        QCOMPARE(
            child<QLabel>(form, "Label8")->text(),
            QStringLiteral("To download a save state, simply click on it from the below list. "
                           "Please note that you must be connected to the internet for this "
                           "feature to work! Once downloaded, unzip to your sstates directory."));
        // In slot order, which the names do not follow: slot 5 is headed by Label6, and there is
        // no Label5 among them.
        const char* labels[] = {"Label1", "Label2", "Label3", "Label4", "Label6"};
        for (int k = 0; k < 5; ++k) {
            const QLabel* l = child<QLabel>(form, labels[k]);
            QCOMPARE(l->text(), QStringLiteral("Slot %1").arg(k + 1));
            QVERIFY(l->font().bold());
            QVERIFY(!l->font().underline());
            QCOMPARE(l->font().pointSizeF(), 8.25);
            QCOMPARE(l->alignment(), Qt::AlignCenter);
        }
        const QLabel* label7 = child<QLabel>(form, "Label7");
        QCOMPARE(label7->text(), QStringLiteral("Select Game"));
        QVERIFY(label7->font().bold() && label7->font().underline());

        // isHidden() and not !isVisible(): the form is never shown here, so no child would be
        // visible in any case. isHidden() is true of a child only when it was hidden itself.
        QVERIFY(child<QWidget>(form, "Frame2")->isHidden());
        for (int k = 1; k <= 5; ++k)
            QVERIFY(
                child<QWidget>(form, QByteArray("freeslot" + QByteArray::number(k)))->isHidden());
        QVERIFY(form.selectedGameId().isEmpty());
        QVERIFY(platform.messages.isEmpty());
        // Until the first refresh the slot boxes show their background colour.
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(form.slotImage(k).size(), QSize(128, 96));
            // Samples the middle of the 128 x 96 picture, away from its edges.
            QCOMPARE(form.slotImage(k).pixelColor(64, 48), form.palette().color(QPalette::Base));
        }
    }

    void popupMenus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        // Each item is "object name:text". The space after "Slot 3" belongs to the text and is
        // compared with it.
        QTest::newRow("slotno") << "slotno"
                                << "Slot Number"
                                << QStringList{"optslot1:Slot 1", "optslot2:Slot 2",
                                               "optslot3:Slot 3 ", "optslot4:Slot 4",
                                               "optslot5:Slot 5"};
        for (int k = 1; k <= 5; ++k) {
            // Both %1 are replaced by the one arg(), so slot 2's menu is named Slot22 while its
            // title is Slot2.
            const QString name = QStringLiteral("Slot%1%1").arg(k);
            QTest::newRow(qPrintable(name))
                << name << QStringLiteral("Slot%1").arg(k)
                << QStringList{QStringLiteral("ss%1:Save Image As...").arg(k),
                               QStringLiteral("ds%1:Delete State").arg(k),
                               QStringLiteral("ev%1:Earlier versions").arg(k),
                               QStringLiteral("ns%1:Name This State...").arg(k)};
        }
    }

    void popupMenus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        const auto* m = form.findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(m->title(), title);
        QStringList actual;
        const QList<QAction*> actions = m->actions();
        for (const QAction* a : actions)
            actual.append(a->objectName() + QLatin1Char(':') + a->text());
        // Comparing whole lists checks the order of the entries as well, and fails on an extra or
        // missing one.
        QCOMPARE(actual, items);
        QVERIFY(!m->defaultAction());
    }

    void listsTheGames()
    {
        fixture::ProgramDir dir;
        // Three files make two games: one known by a thumbnail alone, the other by a state and its
        // thumbnail, which must give one entry. The later ID is written first, so the list's order
        // is not simply that of writing.
        for (const char* f : {"SLUS_010.22.003.pic", "SLUS_004.34.000", "SLUS_004.34.000.pic"})
            QVERIFY(dir.write(QString::fromLatin1(f)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QCOMPARE(window::listed(form), (QStringList{"SLUS_004.34", "SLUS_010.22"}));
        QVERIFY(form.selectedGameId().isEmpty());
    }

    void missingStateDirectoryShowsOnlyTheMessage()
    {
        fixture::ProgramDir dir(false);
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(!form.start());
        // Beside the program, and on Linux in ~/.epsxe too.
        QStringList looked;
        for (const QString& place : sstates::emulatorDirectories(dir.path(), QDir::homePath()))
            looked.append(sstates::stateDirectory(place));
        QCOMPARE(looked.first(), dir.stateDir());
        // A list of one: the message comes once and names all the places looked in, not once for
        // each place.
        QCOMPARE(platform.messages, QStringList{text::missingStateDir(looked)});
        QVERIFY(!form.isVisible());
    }

    void emptyStateDirectoryOpensNormally()
    {
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(form.isVisible());
        QVERIFY(window::listed(form).isEmpty());
        QVERIFY(platform.messages.isEmpty());
        form.close();
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 1024);
        const QSize window(441, 465);
        // Half the space left over, rounded down: (1280 - 441) / 2 = 419 and (1024 - 465) / 2 =
        // 279.
        QTest::newRow("window, centred") << window << screen << screen << QPoint(419, 279);
        const QRect besidePanel(48, 0, 1232, 1024);
        // The area's own offset is added: 48 + (1232 - 441) / 2 = 443.
        QTest::newRow("window, work area beside a panel")
            << window << besidePanel << besidePanel << QPoint(443, 279);
        const QRect low(0, 0, 800, 400);
        // Centring would give a negative top, (400 - 465) / 2, so it is held at 0 and the overhang
        // goes to the bottom.
        QTest::newRow("window, screen too low: title bar stays on it")
            << window << low << low << QPoint(179, 0);
        const QRect small(10, 20, 400, 300);
        // Too large both ways: the left and top edges win over the right and bottom ones, which
        // gives the area's own corner.
        QTest::newRow("window, screen too small: top-left corner inside")
            << window << small << small << QPoint(10, 20);
        const QSize box(300, 100);
        QTest::newRow("message over the window")
            << box << QRect(100, 100, 441, 465) << screen << QPoint(170, 282);
        // Centred over the window it would stand at (1070, 982). It is pulled back to the last
        // place where it fits whole, 1280 - 300 = 980 and 1024 - 100 = 924.
        QTest::newRow("message over a window half off the screen")
            << box << QRect(1000, 800, 441, 465) << screen << QPoint(980, 924);
        QTest::newRow("message over a window above the screen")
            << box << QRect(-200, -400, 441, 465) << screen << QPoint(0, 0);
    }

    void placement()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, over);
        QFETCH(QRect, workArea);
        QFETCH(QPoint, topLeft);
        QCOMPARE(ui::centredFramePosition(frame, over, workArea), topLeft);
    }

    void downloadPanelFitsItsFont_data()
    {
        QTest::addColumn<qreal>("points");
        QTest::newRow("as designed") << 8.25;
        QTest::newRow("larger") << 11.0;
        QTest::newRow("much larger") << 16.0;
    }

    // The intro text is never cut off and the page never covers the Refresh
    // button, whatever the font; the page still ends where designed.
    void downloadPanelFitsItsFont()
    {
        QFETCH(qreal, points);
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QFont font = form.font();
        font.setPointSizeF(points);
        // Set after construction and without showing the form, so the panel has to lay itself out
        // again on the font change itself.
        form.setFont(font);
        const auto* text = child<QLabel>(form, "Label8");
        const auto* refresh = child<QPushButton>(form, "Command1");
        const auto* page = child<QWidget>(form, "WebBrowser1");
        // heightForWidth() is the height the wrapped text needs at the label's present width.
        QVERIFY(text->heightForWidth(text->width()) <= text->height());
        // QRect's bottom() is the last pixel row inside the rectangle, so "greater than" means
        // that the two share no row.
        QVERIFY(refresh->geometry().top() > text->geometry().bottom());
        QVERIFY(refresh->height() >= refresh->fontMetrics().height());
        QVERIFY(page->geometry().top() > refresh->geometry().bottom());
        // The designed end is 5895 twips or 393 pixels, so the last row is 392. The page's place
        // in geometry_data(), 1335 + 4560, ends there too: as the button moves down, the page gets
        // shorter but does not move its end.
        QCOMPARE(page->geometry().bottom(), (1320 + 4575) / 15 - 1);
        QCOMPARE(page->width(), 6135 / 15);
    }
};

// The generated main() makes the QApplication first and the test object after it, so m_trash is
// set up with the application in place and before the first test runs.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
