// The slot view on the offscreen platform: which picture each slot box holds
// and paints after a refresh, the status texts, and a selection made while a
// refresh lets pending events run.

#include "support/fixtures.h"
#include "support/testprompt.h"
#include "support/thumbnails.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <functional>

using window::painted;
using window::selectGame;
using window::slotBox;
using window::statusText;

namespace {

const QString kGameA = QStringLiteral("SLUS_004.34");
const QString kGameB = QStringLiteral("SLUS_010.22");

// Runs what the user has queued each time pending events are processed,
// nested or not, and notes how deep such calls went.
class FloodPlatform : public thumbs::CountingPlatform {
  public:
    void processPendingEvents() override
    {
        deepest = std::max(deepest, ++m_depth);
        CountingPlatform::processPendingEvents();
        if (queuedEvents)
            queuedEvents();
        --m_depth;
    }
    std::function<void()> queuedEvents;
    int deepest = 0;

  private:
    int m_depth = 0;
};

QImage decoded(const QByteArray& bytes)
{
    return thumbnail::decodeThumbnail(bytes).value_or(QImage());
}

} // namespace

class TestSlotView : public QObject {
    Q_OBJECT

  private:
    // The box holds the picture and paints exactly that.
    static bool shows(const ui::Form1& form, int slot, const QImage& expected)
    {
        return form.slotImage(slot) == expected && painted(slotBox(form, slot)) == expected;
    }

    static QString shownGame(const ui::Form1& form, int seed)
    {
        for (int k = 1; k <= 5; ++k) {
            if (!shows(form, k, decoded(thumbs::thumbnailOf(seed, k))))
                return QStringLiteral("slot %1 is not game %2's").arg(k).arg(seed);
        }
        return {};
    }

    // Writes all five thumbnails of game id, drawn from seed.
    static bool writeGame(const fixture::ProgramDir& dir, const QString& id, int seed)
    {
        for (int k = 1; k <= 5; ++k) {
            if (!dir.write(sstates::thumbnailFileName(id, k), thumbs::thumbnailOf(seed, k)))
                return false;
        }
        return true;
    }

  private slots:
    // What the tooltip of a slot box says after a refresh, for each thing a
    // slot may hold; the date is the state file's, in the desktop's format.
    void toolTipSaysWhatTheSlotHolds_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("picture"); // empty: no thumbnail file
        QTest::addColumn<QString>("opening");    // empty: no date and size
        QTest::addColumn<QString>("exactly");    // the whole text, where fixed
        QTest::addColumn<QDateTime>("saved");
        const QByteArray state(1536, 's');
        const QByteArray good = thumbs::thumbnailOf(1, 1);
        const QDateTime saved(QDate(2023, 11, 5), QTime(21, 47));
        QTest::newRow("state and picture") << state << good << "Saved " << QString() << saved;
        QTest::newRow("state, no picture")
            << state << QByteArray() << "State without a picture, saved " << QString() << saved;
        QTest::newRow("state, picture too short")
            << state << good.left(100) << "State without a picture, saved " << QString() << saved;
        QTest::newRow("picture, no state")
            << QByteArray() << good << QString() << "No state in this slot" << saved;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QString()
                                 << "No state in this slot" << saved;
        // Qt reads a time of exactly 0 as none; it is still a date.
        QTest::newRow("saved at the very start of 1970")
            << state << good << "Saved " << QString() << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        QTest::newRow("saved in 1901") << state << good << "Saved " << QString()
                                       << QDateTime(QDate(1901, 12, 14), QTime(0, 0), Qt::UTC);
        QTest::newRow("saved in 2446") << state << good << "Saved " << QString()
                                       << QDateTime(QDate(2446, 5, 10), QTime(22, 38), Qt::UTC);
    }

    void toolTipSaysWhatTheSlotHolds()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, picture);
        QFETCH(QString, opening);
        QFETCH(QString, exactly);
        QFETCH(QDateTime, saved);
        fixture::ProgramDir dir;
        const int slot = 4;
        if (!state.isEmpty()) {
            QVERIFY(dir.write(sstates::stateFileName(kGameA, slot), state));
            QFile file(dir.state(sstates::stateFileName(kGameA, slot)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(saved, QFileDevice::FileModificationTime));
        }
        if (!picture.isEmpty())
            QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, slot), picture));
        // Another slot's picture keeps the game listed when this slot is empty.
        QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, 2), thumbs::thumbnailOf(1, 2)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        // Nothing is said before a game is shown.
        QVERIFY(slotBox(form, slot)->toolTip().isEmpty());
        QVERIFY(selectGame(form, kGameA));

        const QString tip = slotBox(form, slot)->toolTip();
        if (!exactly.isEmpty()) {
            QCOMPARE(tip, exactly);
        } else {
            const QLocale locale = QLocale::system();
            const QString date = locale.toString(saved.toLocalTime(), QLocale::ShortFormat);
            QVERIFY(!date.isEmpty());
            QCOMPARE(tip, opening + date + QStringLiteral(", ") +
                              locale.formattedDataSize(state.size(), 1,
                                                       QLocale::DataSizeTraditionalFormat));
        }
        // A picture alone is no state.
        QCOMPARE(slotBox(form, 2)->toolTip(), QStringLiteral("No state in this slot"));
        // The box says the same: a state without a whole picture is no free
        // slot there either.
        const thumbnail::Placeholder kind =
            state.isEmpty() ? thumbnail::Placeholder::FreeSlot : thumbnail::Placeholder::NoPicture;
        const QImage expected = picture.size() == thumbnail::kBytes
                                    ? decoded(picture)
                                    : ui::Form1::placeholderImage(slot, kind);
        QVERIFY(shows(form, slot, expected));
    }

    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().count(), 0); }

    // A thumbnail is shown whether or not its state is there; a state file
    // without its thumbnail shows the slot's "NO PICTURE", never its
    // "FREE SLOT".
    void thumbnailsAndPlaceholders()
    {
        fixture::ProgramDir dir;
        for (int k : {1, 3, 5})
            QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, k), thumbs::thumbnailOf(1, k)));
        for (int k : {2, 3, 4})
            QVERIFY(dir.write(sstates::stateFileName(kGameA, k)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(selectGame(form, kGameA));
        for (int k : {1, 3, 5})
            QVERIFY2(shows(form, k, decoded(thumbs::thumbnailOf(1, k))),
                     qPrintable(QString::number(k)));
        const auto noPicture = thumbnail::Placeholder::NoPicture;
        for (int k : {2, 4})
            QVERIFY2(shows(form, k, form.placeholderImage(k, noPicture)),
                     qPrintable(QString::number(k)));
        QVERIFY(form.placeholderImage(2) != form.placeholderImage(4));
        QVERIFY(form.placeholderImage(2, noPicture) != form.placeholderImage(4, noPicture));
        for (int k = 1; k <= 5; ++k)
            QVERIFY(form.placeholderImage(k, noPicture) != form.placeholderImage(k));
        QCOMPARE(statusText(form), QStringLiteral("Ready"));
        QVERIFY(platform.messages.isEmpty());
    }

    // The thumbnail covers the whole box: nothing of the free slot picture
    // stays, in the picture kept or in what is painted.
    void placeholderGivesWayToThumbnail()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, 1), thumbs::thumbnailOf(1, 1)));
        QVERIFY(
            dir.write(sstates::thumbnailFileName(kGameB, 2), fixture::solidThumbnail(0, 128, 0)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(selectGame(form, kGameA));
        QVERIFY(shows(form, 2, form.placeholderImage(2)));
        QVERIFY(selectGame(form, kGameB));
        QImage green(128, 96, QImage::Format_RGB32);
        green.fill(qRgb(0, 128, 0));
        QVERIFY(shows(form, 2, green));
        QVERIFY(shows(form, 1, form.placeholderImage(1)));
    }

    // Nothing selected, at start or after the selection is cleared: every slot
    // is free, however many thumbnails the game had.
    void noSelectionShowsFivePlaceholders()
    {
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGameA, 1));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        form.RefreshSlotView();
        for (int k = 1; k <= 5; ++k)
            QVERIFY(shows(form, k, form.placeholderImage(k)));
        QVERIFY(selectGame(form, kGameA));
        QCOMPARE(shownGame(form, 1), QString());
        window::gameList(form)->clearSelection();
        QVERIFY(form.selectedGameId().isEmpty());
        for (int k = 1; k <= 5; ++k)
            QVERIFY(shows(form, k, form.placeholderImage(k)));
    }

    void statusWhileDrawing_data()
    {
        QTest::addColumn<QString>("game");
        QTest::newRow("five thumbnails") << kGameA;
        QTest::newRow("only state files") << kGameB;
        QTest::newRow("a bad thumbnail") << QStringLiteral("SLUS_777.77");
        QTest::newRow("nothing selected") << QString();
    }

    // The waiting text is up while pending events run, so it gets painted
    // before the drawing; "Ready" follows whatever the slots held.
    void statusWhileDrawing()
    {
        QFETCH(QString, game);
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGameA, 1));
        for (int k = 1; k <= 5; ++k)
            QVERIFY(dir.write(sstates::stateFileName(kGameB, k)));
        QVERIFY(dir.write(QStringLiteral("SLUS_777.77.000.pic"), QByteArray(100, '\1')));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QString duringEvents;
        platform.duringEvents = [&] { duringEvents = statusText(form); };
        if (game.isEmpty())
            form.RefreshSlotView();
        else
            QVERIFY(selectGame(form, game));
        QCOMPARE(duringEvents, QStringLiteral("Please wait, drawing images..."));
        QCOMPARE(statusText(form), QStringLiteral("Ready"));
        QVERIFY(platform.messages.isEmpty());
        form.close();
    }

    // Selections made while a refresh lets events run start no refresh of
    // their own, however many come: the one refresh draws, once its events
    // are done, the game selected last. Each selection drains what is still
    // queued, as a refresh inside it would: without the rule they nest as
    // deep as the queue is long.
    void selectionsDuringPendingEvents_data()
    {
        QTest::addColumn<int>("selections");
        QTest::newRow("one") << 1;
        QTest::newRow("a held arrow key over a long list") << 5000;
    }

    void selectionsDuringPendingEvents()
    {
        QFETCH(int, selections);
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGameA, 1));
        QVERIFY(writeGame(dir, kGameB, 2));
        FloodPlatform platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        int queued = selections;
        QString statusMeanwhile;
        platform.queuedEvents = [&] {
            if (statusMeanwhile.isEmpty())
                statusMeanwhile = statusText(form);
            // B last, whatever the count.
            while (queued > 0) {
                --queued;
                QVERIFY(selectGame(form, queued % 2 == 0 ? kGameB : kGameA));
            }
        };
        QVERIFY(selectGame(form, kGameA));
        QCOMPARE(platform.processed, 1);
        QCOMPARE(platform.deepest, 1);
        QCOMPARE(statusMeanwhile, QStringLiteral("Please wait, drawing images..."));
        QCOMPARE(form.selectedGameId(), kGameB);
        QCOMPARE(shownGame(form, 2), QString());
        QCOMPARE(statusText(form), QStringLiteral("Ready"));
        QVERIFY(platform.messages.isEmpty());

        // The next selection refreshes as ever.
        QVERIFY(selectGame(form, kGameA));
        QCOMPARE(platform.processed, 2);
        QCOMPARE(shownGame(form, 1), QString());
        form.close();
    }

    // Clicking a game refreshes once; clicking it again while it is selected
    // refreshes again, showing what changed on disk in the meantime.
    void clickingTheSelectedGameAgain()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, 1), thumbs::thumbnailOf(1, 1)));
        QVERIFY(dir.write(sstates::thumbnailFileName(kGameB, 1), thumbs::thumbnailOf(2, 1)));
        thumbs::CountingPlatform platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QListView* list = window::gameList(form);
        auto click = [&](const QString& id) {
            const QRect entry = list->visualRect(window::gameIndex(form, id));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        };

        click(kGameA);
        QCOMPARE(platform.processed, 1);
        QCOMPARE(form.selectedGameId(), kGameA);
        QVERIFY(shows(form, 2, form.placeholderImage(2)));

        QVERIFY(dir.write(sstates::thumbnailFileName(kGameA, 2), thumbs::thumbnailOf(1, 2)));
        QVERIFY(QFile::remove(dir.state(sstates::thumbnailFileName(kGameA, 1))));
        click(kGameA);
        QCOMPARE(platform.processed, 2);
        QVERIFY(shows(form, 1, form.placeholderImage(1)));
        QVERIFY(shows(form, 2, decoded(thumbs::thumbnailOf(1, 2))));

        click(kGameB);
        QCOMPARE(platform.processed, 3);
        QVERIFY(shows(form, 1, decoded(thumbs::thumbnailOf(2, 1))));
        form.close();
    }

    // Whatever lies under slot 3's name, the other slots are drawn, "Ready"
    // shows and no message comes up; what yields no picture is a free slot,
    // not what the box held before.
    void oddThumbnailFiles_data() { thumbs::addOddFileRows(); }

    void oddThumbnailFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, decodes);
        fixture::ProgramDir dir;
        QVERIFY(writeGame(dir, kGameA, 1));
        for (int k : {1, 2, 4, 5})
            QVERIFY(dir.write(sstates::thumbnailFileName(kGameB, k), thumbs::thumbnailOf(2, k)));
        const thumbs::OddFile odd = thumbs::makeOddFile(
            kind, dir.state(sstates::thumbnailFileName(kGameB, 3)), thumbs::thumbnailOf(2, 3));
        QVERIFY(odd.made);
        if (!odd.skip.isEmpty())
            QSKIP(qPrintable(odd.skip));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QVERIFY(selectGame(form, kGameA));
        {
            const thumbs::ReadByPermissions asAnyone;
            QVERIFY(selectGame(form, kGameB));
        }
        for (int k : {1, 2, 4, 5})
            QVERIFY(shows(form, k, decoded(thumbs::thumbnailOf(2, k))));
        QVERIFY(shows(form, 3,
                      decodes ? decoded(thumbs::thumbnailOf(2, 3)) : form.placeholderImage(3)));
        QCOMPARE(statusText(form), QStringLiteral("Ready"));
        QVERIFY(platform.messages.isEmpty());
    }

    void drawThumbnailPaintsOneBox_data()
    {
        QTest::addColumn<int>("slotNumber");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("painted"); // 0: none
        QTest::newRow("1") << 1 << thumbnail::kBytes << 1;
        QTest::newRow("3") << 3 << thumbnail::kBytes << 3;
        QTest::newRow("5") << 5 << thumbnail::kBytes << 5;
        QTest::newRow("0") << 0 << thumbnail::kBytes << 1;
        QTest::newRow("6") << 6 << thumbnail::kBytes << 1;
        QTest::newRow("short file") << 2 << thumbnail::kBytes - 1 << 0;
    }

    // One box takes the thumbnail, the others keep what they held; a file too
    // short leaves every box as it was.
    void drawThumbnailPaintsOneBox()
    {
        QFETCH(int, slotNumber);
        QFETCH(int, size);
        QFETCH(int, painted);
        fixture::ProgramDir dir;
        const QByteArray picture = thumbs::thumbnailOf(3, 0);
        QVERIFY(dir.write(QStringLiteral("A.pic"), picture.left(size)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        QImage before(128, 96, QImage::Format_RGB32);
        before.fill(Qt::white);
        for (int k = 1; k <= 5; ++k)
            form.setSlotImage(k, before);
        QCOMPARE(form.DrawThumbnail(dir.state(QStringLiteral("A.pic")), slotNumber), painted != 0);
        for (int k = 1; k <= 5; ++k)
            QVERIFY(shows(form, k, k == painted ? decoded(picture) : before));
    }
};

QTEST_MAIN(TestSlotView)
#include "test_slotview.moc"
