// Game titles as a player meets them on a real display: a row's tooltip and
// what a screen reader says of it, a slot's tooltip, and typing a word of a
// title in the list.

#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/window.h"
#include "ui/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

const QString kCrash = QStringLiteral("SCES_003.44");
const QString kNemesis = QStringLiteral("SLES_025.29");
const QString kKnight = QStringLiteral("SLUS_004.34");
const QString kUntitled = QStringLiteral("SLUS_999.98");

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// What a rich-text tooltip shows.
QString shownText(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

} // namespace

class TestTitlesWindow : public QObject {
    Q_OBJECT

  private:
    // Four games, the first with a state in every slot; titles from a
    // table beside the program, and for one game from the emulator's list,
    // whose title looks like markup. The last game has no title.
    struct Shown {
        fixture::ProgramDir dir;
        TestPrompt platform;
        std::unique_ptr<ui::Form1> form;
    };
    static bool show(Shown& s)
    {
        for (int k = 1; k <= 5; ++k) {
            if (!s.dir.write(sstates::stateFileName(kCrash, k)) ||
                !s.dir.write(sstates::thumbnailFileName(kCrash, k),
                             fixture::solidThumbnail(200, 40, 40)))
                return false;
        }
        for (const QString& id : {kNemesis, kKnight, kUntitled}) {
            if (!s.dir.write(sstates::stateFileName(id, 2)))
                return false;
        }
        const QDir program(s.dir.path());
        if (!writeFile(program.filePath(QStringLiteral("Vorlin licences/psx-titles.tsv")),
                       "SCES_003.44\tCrash Bandicoot (Europe)\n"
                       "SLES_025.29\tResident Evil 3 - Nemesis (Europe)\n"
                       "SLUS_004.34\tKnight from the table\n") ||
            !writeFile(program.filePath(QStringLiteral("info/gamelistv3")),
                       "<b>Knight</b> & Day;;SLUS-00434;\r\n"))
            return false;
        s.form = std::make_unique<ui::Form1>(s.dir.path(), s.platform, QUrl());
        return window::startActive(*s.form);
    }

    static QString description(const QModelIndex& index)
    {
        return index.data(Qt::AccessibleDescriptionRole).toString();
    }

    // The window shown with the titles read, and the game list taking the
    // keys typed; null where it could not be had.
    static QListView* typingIntoTheList(Shown& s)
    {
        if (!show(s) || !QTest::qWaitFor([&s] {
                return !description(window::gameIndex(*s.form, kCrash)).isEmpty();
            }))
            return nullptr;
        QListView* list = window::gameList(*s.form);
        list->setFocus();
        return QTest::qWaitFor([list] { return list->hasFocus(); }) ? list : nullptr;
    }

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void cleanup()
    {
        QToolTip::hideText();
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void aRowTellsItsTitle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title"); // empty: no tooltip, no description
        QTest::newRow("from the table") << kNemesis << "Resident Evil 3 - Nemesis (Europe)";
        QTest::newRow("from the emulator's list, before the table, as text")
            << kKnight << "<b>Knight</b> & Day";
        QTest::newRow("none") << kUntitled << "";
    }

    void aRowTellsItsTitle()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        Shown s;
        QVERIFY(show(s));
        const QModelIndex crash = window::gameIndex(*s.form, kCrash);
        QTRY_COMPARE(description(crash), QStringLiteral("Crash Bandicoot (Europe)"));
        const QModelIndex row = window::gameIndex(*s.form, id);
        QVERIFY(row.isValid());
        QCOMPARE(row.data().toString(), id);
        QCOMPARE(description(row), title);
        QCOMPARE(shownText(row.data(Qt::ToolTipRole).toString()), title);
        QCOMPARE(row.data(Qt::ToolTipRole).isValid(), !title.isEmpty());

        // What a screen reader is told of the row.
        QListView* list = window::gameList(*s.form);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        QVERIFY(view);
        QAccessibleInterface* item = view->child(row.row());
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), id);
        QCOMPARE(item->text(QAccessible::Description), title);

        // And what the pointer shows over it.
        QTest::mouseMove(list->viewport(), list->visualRect(row).center());
        if (title.isEmpty()) {
            // A tooltip shows some 700 ms after the pointer stops: none
            // would show after twice that.
            constexpr int kNoToolTipMs = 1500;
            QTest::qWait(kNoToolTipMs);
            QVERIFY(!QToolTip::isVisible());
        } else {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(shownText(QToolTip::text()), title);
        }
    }

    void aSlotBeginsWithTheTitle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("first"); // its first line
        QTest::addColumn<QString>("rest");  // how the rest begins
        QTest::newRow("a state") << kCrash << 4 << "Crash Bandicoot (Europe)"
                                 << "Saved ";
        QTest::newRow("no state") << kNemesis << 3 << "Resident Evil 3 - Nemesis (Europe)"
                                  << "No state in this slot";
        QTest::newRow("markup as text") << kKnight << 1 << "<b>Knight</b> & Day"
                                        << "No state in this slot";
        QTest::newRow("no title") << kUntitled << 2 << ""
                                  << "State without a picture, saved ";
    }

    void aSlotBeginsWithTheTitle()
    {
        QFETCH(QString, id);
        QFETCH(int, slot);
        QFETCH(QString, first);
        QFETCH(QString, rest);
        Shown s;
        QVERIFY(show(s));
        // Selected at once: the titles may come after the slots are drawn.
        QVERIFY(window::selectGame(*s.form, id));
        QWidget* box = window::slotBox(*s.form, slot);
        const QString expected = first.isEmpty() ? rest : first + u'\n' + rest;
        QTRY_VERIFY2(box->accessibleDescription().startsWith(expected),
                     qPrintable(box->accessibleDescription()));
        if (first.isEmpty()) {
            // Titles read, and none for this game.
            QTRY_VERIFY(!description(window::gameIndex(*s.form, kCrash)).isEmpty());
            QVERIFY(!box->accessibleDescription().contains(u'\n'));
        }
        QCOMPARE(shownText(box->toolTip()), box->accessibleDescription());
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Description), box->accessibleDescription());

        QTest::mouseMove(box, QPoint(40, 30));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(shownText(QToolTip::text()), box->accessibleDescription());
    }

    void typingFindsAGame_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::newRow("the start of an ID") << "sl" << kNemesis;
        QTest::newRow("a whole ID") << "slus_999" << kUntitled;
        QTest::newRow("the first word of a title") << "crash" << kCrash;
        QTest::newRow("a later word") << "nemesis" << kNemesis;
        QTest::newRow("in capitals, on into the next word") << "BANDICOOT (E" << kCrash;
        QTest::newRow("the emulator's list's title, not the table's") << "day" << kKnight;
        QTest::newRow("the table's title the list replaced") << "table"
                                                             << "";
        QTest::newRow("inside a word") << "andicoot"
                                       << "";
    }

    void typingFindsAGame()
    {
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        Shown s;
        QListView* list = typingIntoTheList(s);
        QVERIFY(list);
        QTest::keyClicks(list, typed);
        QCOMPARE(s.form->selectedGameId(), selected);
    }

    // The same key again steps on to the next game with a word it begins;
    // after a pause a key begins a new search.
    void theSameKeyStepsOn()
    {
        Shown s;
        QListView* list = typingIntoTheList(s);
        QVERIFY(list);
        // A pause after which a key begins a new search.
        const int pauseMs = QApplication::keyboardInputInterval() + 200;
        QTest::keyClicks(list, QStringLiteral("r"));
        QCOMPARE(s.form->selectedGameId(), kNemesis); // "Resident"
        QTest::keyClicks(list, QStringLiteral("e"));
        QCOMPARE(s.form->selectedGameId(), kNemesis);
        QTest::qWait(pauseMs);
        QTest::keyClicks(list, QStringLiteral("e"));
        QCOMPARE(s.form->selectedGameId(), kCrash); // "(Europe)"
        QTest::keyClicks(list, QStringLiteral("e"));
        QCOMPARE(s.form->selectedGameId(), kNemesis); // "Evil"
        QTest::keyClicks(list, QStringLiteral("e"));
        QCOMPARE(s.form->selectedGameId(), kCrash);
        QTest::qWait(pauseMs);
        // An ID's letter searches IDs from the next game on.
        QTest::keyClicks(list, QStringLiteral("s"));
        QCOMPARE(s.form->selectedGameId(), kNemesis);
    }
};

QTEST_MAIN(TestTitlesWindow)
#include "test_titles_window.moc"
