// Naming a state in a real window: the slot's menu opens the dialog, the
// name typed shows in the slot's tooltip and on its earlier versions, and
// typing in the game list finds the game by it.

#include "history/history.h"
#include "support/fixtures.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QHelpEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace {

const QString kGame = QStringLiteral("SLUS_012.34");
const QString kOther = QStringLiteral("SLES_000.01");
const QString kState = sstates::stateFileName(kGame, 1);
// Markup, an ampersand and a direction override, as a player may type them.
const QString kTyped = QString::fromUtf8("<b>before</b> the last boss & co\u202e");
const QString kShown = QStringLiteral("<b>before</b> the last boss & co");

QString slotTip(ui::Form1& form, int slot)
{
    QWidget* box = window::slotBox(form, slot);
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &event);
    return box->toolTip();
}

// The tip as the player reads it: a tip Qt would take for markup is written
// as rich text, which a text document turns back into what it shows.
QString tipAsShown(const QString& tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

} // namespace

class TestNamesWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void theSlotMenuNamesTheState()
    {
        fixture::ProgramDir dir;
        QVERIFY(dir.write(kState, QByteArray(3000, 'a')));
        QVERIFY(dir.write(sstates::stateFileName(kOther, 1), QByteArray(3000, 'o')));
        ui::QtPrompt prompt;
        ui::Form1 form(dir.path(), prompt, QUrl());
        prompt.setWindow(&form);
        QVERIFY(window::startActive(form));
        QVERIFY(window::selectGame(form, kGame));

        // Offered where the slot holds a state, after Earlier versions.
        auto* slotMenu = form.findChild<QMenu*>(QStringLiteral("Slot11"));
        QVERIFY(slotMenu);
        const QList<QAction*> items = slotMenu->actions();
        QCOMPARE(items.back()->objectName(), QStringLiteral("ns1"));
        QCOMPARE(items.back()->text(), QStringLiteral("Name This State..."));
        QCOMPARE(items.at(items.size() - 2)->objectName(), QStringLiteral("ev1"));
        emit slotMenu->aboutToShow();
        QVERIFY(items.back()->isEnabled());
        auto* freeSlotMenu = form.findChild<QMenu*>(QStringLiteral("Slot22"));
        emit freeSlotMenu->aboutToShow();
        QVERIFY(!form.findChild<QAction*>(QStringLiteral("ns2"))->isEnabled());

        int maxLength = 0;
        QString filledIn = QStringLiteral("unset");
        window::whenModal<QInputDialog>([&](QInputDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            maxLength = edit->maxLength();
            filledIn = edit->text();
            edit->setText(kTyped);
            dialog->accept();
        });
        QVERIFY(window::trigger(form, QStringLiteral("ns1")));
        QCOMPARE(filledIn, QString());
        QCOMPARE(maxLength, history::kNameMaxLength);

        // A line of its own, below the title, shown as typed.
        const QString tip = slotTip(form, 1);
        QToolTip::hideText();
        QVERIFY2(tipAsShown(tip).split(u'\n').contains(kShown), qPrintable(tip));

        // The name stays on the version once the emulator saves over it.
        QVERIFY(dir.write(kState, QByteArray(2000, 'b')));
        auto* versions = form.findChild<QMenu*>(QStringLiteral("ev1"));
        const auto firstEntry = [&] {
            emit versions->aboutToShow();
            const QList<QAction*> entries = window::versionEntries(versions);
            return entries.isEmpty() ? QString() : entries.front()->text();
        };
        // The ampersand doubled, so that the menu shows it and takes no
        // shortcut from it.
        QTRY_VERIFY2(
            firstEntry().startsWith(QStringLiteral("<b>before</b> the last boss && co · ")),
            qPrintable(firstEntry()));
        QVERIFY(!tipAsShown(slotTip(form, 1)).contains(kShown));
        QToolTip::hideText();

        // Typing finds the game by a word of the name, once the names are read.
        QVERIFY(window::selectGame(form, kOther));
        QListView* list = window::gameList(form);
        list->setFocus();
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list, QStringLiteral("boss"));
        QCOMPARE(list->currentIndex().data().toString(), kGame);
    }
};

QTEST_MAIN(TestNamesWindow)
#include "test_names_window.moc"
