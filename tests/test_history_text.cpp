// What earlier versions say of themselves: their entries in a slot's menu
// and the caption beside a hovered one, and the line a slot's tip adds when
// its newest version was saved on another machine. Versions another machine
// kept are made by hand here: each text is that of the Version it is given.

#include "history/history.h"
#include "ui/slottip.h"
#include "ui/versions.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QTextDocument>

namespace {

const QLocale kBritish(QLocale::English, QLocale::UnitedKingdom);
const QDateTime kSaved(QDate(2027, 1, 4), QTime(13, 5, 2));

history::Version version(const QString& machine, bool conflictCopy = false,
                         const QString& name = QString(), bool played = false)
{
    history::Version v;
    v.stateName = QStringLiteral("SLUS_012.34.000");
    v.saved = kSaved;
    v.size = 1024 * 1024;
    v.machine = machine;
    v.conflictCopy = conflictCopy;
    v.name = name;
    v.played = played;
    return v;
}

// The text a tooltip shows a person: Qt reads a tip that looks like markup
// as rich text, and shows any other as it is.
QString shownByTooltip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

class TestHistoryText : public QObject {
    Q_OBJECT

  private slots:
    // Another machine's versions name it first, after the player's name;
    // this machine's read as they always have.
    void anEntrySaysWhereItWasKept_data()
    {
        QTest::addColumn<history::Version>("version");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        const QString when = QStringLiteral("04/01/2027 13:05:02");
        const QString boss = QStringLiteral("before the last boss");
        QTest::newRow("this machine's") << version(QString()) << when + QStringLiteral(" · 1.0 MB")
                                        << when + QStringLiteral("\n1.0 MB");
        QTest::newRow("this machine's, named")
            << version(QString(), false, boss)
            << boss + QStringLiteral(" · ") + when + QStringLiteral(" · 1.0 MB")
            << boss + u'\n' + when + QStringLiteral("\n1.0 MB");
        QTest::newRow("this machine's progress")
            << version(QString(), false, QString(), true)
            << QStringLiteral("played, ") + when + QStringLiteral(" · 1.0 MB")
            << when + QStringLiteral("\n1.0 MB\nplayed");
        QTest::newRow("another machine's")
            << version(QStringLiteral("deck"))
            << QStringLiteral("deck · ") + when + QStringLiteral(" · 1.0 MB")
            << QStringLiteral("deck\n") + when + QStringLiteral("\n1.0 MB");
        QTest::newRow("another machine's, named")
            << version(QStringLiteral("deck"), false, boss)
            << boss + QStringLiteral(" · deck · ") + when + QStringLiteral(" · 1.0 MB")
            << boss + QStringLiteral("\ndeck\n") + when + QStringLiteral("\n1.0 MB");
        QTest::newRow("another machine's progress, named")
            << version(QStringLiteral("deck"), false, boss, true)
            << boss + QStringLiteral(" · deck · played, ") + when + QStringLiteral(" · 1.0 MB")
            << boss + QStringLiteral("\ndeck\n") + when + QStringLiteral("\n1.0 MB\nplayed");
        QTest::newRow("a conflict copy named after its device")
            << version(QStringLiteral("laptop"), true)
            << QStringLiteral("laptop · ") + when + QStringLiteral(" · 1.0 MB")
            << QStringLiteral("laptop\n") + when + QStringLiteral("\n1.0 MB");
        QTest::newRow("a conflict copy whose name gives no device")
            << version(QString(), true)
            << QStringLiteral("conflict copy · ") + when + QStringLiteral(" · 1.0 MB")
            << QStringLiteral("conflict copy\n") + when + QStringLiteral("\n1.0 MB");
        // A menu takes a single '&' for a shortcut's mark, and shows "&&" as
        // one; the caption is plain text.
        QTest::newRow("an '&' in the machine's name and the player's")
            << version(QStringLiteral("Tom & Jerry"), false, QStringLiteral("R&D"))
            << QStringLiteral("R&&D · Tom && Jerry · ") + when + QStringLiteral(" · 1.0 MB")
            << QStringLiteral("R&D\nTom & Jerry\n") + when + QStringLiteral("\n1.0 MB");
        // Neither the menu nor the caption's plain-text label reads markup.
        QTest::newRow("markup in the machine's name")
            << version(QStringLiteral("<b>x</b>"))
            << QStringLiteral("<b>x</b> · ") + when + QStringLiteral(" · 1.0 MB")
            << QStringLiteral("<b>x</b>\n") + when + QStringLiteral("\n1.0 MB");
    }

    void anEntrySaysWhereItWasKept()
    {
        QFETCH(history::Version, version);
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QCOMPARE(ui::versionText(version, kBritish), entry);
        QCOMPARE(ui::versionCaption(version, kBritish), caption);
    }

    // The tip's line of a newer version elsewhere names the machine as it
    // is, in a tooltip as in the accessible description: no '&' doubled,
    // no markup read, whatever the tip's other lines are.
    void theTipSaysWhereANewerVersionIs_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("title");
        QTest::newRow("a plain name") << QStringLiteral("deck") << QString();
        QTest::newRow("an '&'") << QStringLiteral("Tom & Jerry") << QString();
        QTest::newRow("markup") << QStringLiteral("<b>x</b>") << QString();
        QTest::newRow("markup under a title that looks like markup")
            << QStringLiteral("<img src=x>") << QStringLiteral("<i>Game</i>");
    }

    void theTipSaysWhereANewerVersionIs()
    {
        QFETCH(QString, machine);
        QFETCH(QString, title);
        const QString line = ui::newerElsewhereLine(version(machine), kBritish);
        QCOMPARE(line, QStringLiteral("Newer on ") + machine +
                           QStringLiteral(", saved 04/01/2027 13:05"));
        platform::FileStat state;
        state.size = 1024;
        state.modified = kSaved.addDays(-1).toMSecsSinceEpoch() * 1000;
        const QString tip =
            ui::withTitle(title, ui::slotToolTip(state, true, kBritish)) + u'\n' + line;
        QCOMPARE(shownByTooltip(ui::plainToolTip(tip)), tip);
        // Nothing newer elsewhere, no line.
        QVERIFY(ui::newerElsewhereLine(std::nullopt, kBritish).isEmpty());
    }

    // The line writes its time as the tip's other lines do, and as the
    // entries do but for the seconds.
    void theTipWritesTimesAsTheEntries_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("British") << kBritish;
        QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
    }

    void theTipWritesTimesAsTheEntries()
    {
        QFETCH(QLocale, locale);
        const history::Version deck = version(QStringLiteral("deck"));
        const QString prefix = QStringLiteral("Newer on deck, saved ");
        const QString line = ui::newerElsewhereLine(deck, locale);
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
        const QString when = line.mid(prefix.size());
        QCOMPARE(ui::progressLine(kSaved, locale), QStringLiteral("Played progress from ") + when +
                                                       QStringLiteral(": see Earlier versions"));
        const QString size =
            locale.formattedDataSize(deck.size, 1, QLocale::DataSizeTraditionalFormat);
        QString entry = ui::versionText(deck, locale);
        QVERIFY2(entry.startsWith(QStringLiteral("deck · ")) &&
                     entry.endsWith(QStringLiteral(" · ") + size),
                 qPrintable(entry));
        const QString entryWhen = entry.mid(7, entry.size() - 7 - 3 - size.size());
        QVERIFY2(entryWhen.contains(QStringLiteral(":05:02")), qPrintable(entryWhen));
        QCOMPARE(QString(entryWhen).replace(QStringLiteral(":05:02"), QStringLiteral(":05")), when);
    }
};

QTEST_MAIN(TestHistoryText)
#include "test_history_text.moc"
