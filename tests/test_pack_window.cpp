// Save States As Pack on a real display: the game list's menu opened from
// the keyboard and the mouse, and the save dialog it opens with the pack's
// name filled in.

#include "commands/pack.h"
#include "support/fixtures.h"
#include "support/window.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString kGame = QStringLiteral("SCUS_941.63");
const QString kTitle = QStringLiteral("Final Fantasy VII (USA) (Disc 1)");
const QString kOther = QStringLiteral("SLUS_004.34");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestPackWindow : public QObject {
    Q_OBJECT

  private:
    // Two games, the first with a title from the table beside the program;
    // the window shown with the titles read and the list holding the focus.
    struct Shown {
        fixture::ProgramDir dir;
        ui::QtPrompt platform;
        std::unique_ptr<ui::Form1> form;
    };
    static QListView* showList(Shown& s)
    {
        for (int k : {1, 3}) {
            if (!s.dir.write(sstates::stateFileName(kGame, k), QByteArray(64, char('0' + k))) ||
                !s.dir.write(sstates::thumbnailFileName(kGame, k),
                             fixture::solidThumbnail(40 * k, 40, 40)))
                return nullptr;
        }
        if (!s.dir.write(sstates::stateFileName(kOther, 2)) ||
            !writeFile(
                QDir(s.dir.path()).filePath(QStringLiteral("Vorlin licences/psx-titles.tsv")),
                kGame.toUtf8() + '\t' + kTitle.toUtf8() + '\n'))
            return nullptr;
        s.form = std::make_unique<ui::Form1>(s.dir.path(), s.platform, QUrl());
        s.platform.setWindow(s.form.get());
        if (!window::startActive(*s.form) || !QTest::qWaitFor([&s] {
                return !window::gameIndex(*s.form, kGame)
                            .data(Qt::AccessibleDescriptionRole)
                            .toString()
                            .isEmpty();
            }))
            return nullptr;
        QListView* list = window::gameList(*s.form);
        list->setFocus();
        return QTest::qWaitFor([list] { return list->hasFocus(); }) ? list : nullptr;
    }
    static QMenu* gameMenu(const ui::Form1& form)
    {
        return form.findChild<QMenu*>(QStringLiteral("gamemenu"));
    }

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w))
                menu->hide();
        }
        const QWidgetList open = QApplication::topLevelWidgets();
        for (QWidget* w : open)
            QVERIFY2(!w->isVisible() || qobject_cast<ui::Form1*>(w), qPrintable(w->objectName()));
    }

    // The menu key and Shift+F10 open the selected game's menu below its
    // row, the mouse's right button that of the game under the pointer;
    // each offers the pack.
    void menuOffersThePack_data()
    {
        QTest::addColumn<QString>("ask"); // key, shift+f10, right
        QTest::addColumn<QString>("game");
        QTest::newRow("the menu key") << "key" << kGame;
        QTest::newRow("Shift+F10") << "shift+f10" << kGame;
        QTest::newRow("the right button on another game") << "right" << kOther;
    }
    void menuOffersThePack()
    {
        QFETCH(QString, ask);
        QFETCH(QString, game);
        Shown s;
        QListView* list = showList(s);
        QVERIFY(list);
        QVERIFY(window::selectGame(*s.form, kGame));
        QMenu* menu = gameMenu(*s.form);
        QVERIFY(menu);
        QVERIFY(!menu->isVisible());
        const QRect row = list->visualRect(window::gameIndex(*s.form, game));
        if (ask == QLatin1String("key"))
            QTest::keyClick(list, Qt::Key_Menu);
        else if (ask == QLatin1String("shift+f10"))
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        else
            // Through the window, as the system delivers it: only there does
            // the toolkit make the press a menu event.
            QTest::mouseClick(s.form->windowHandle(), Qt::RightButton, Qt::NoModifier,
                              list->viewport()->mapTo(s.form.get(), row.center()));
        QTRY_VERIFY(menu->isVisible());
        // The selection stays where it was: the right button picks nothing.
        QCOMPARE(s.form->selectedGameId(), kGame);
        auto* item = s.form->findChild<QAction*>(QStringLiteral("sp"));
        QVERIFY(item);
        QCOMPARE(menu->actions(), QList<QAction*>{item});
        QCOMPARE(item->text(), QStringLiteral("Save States As Pack..."));
        QVERIFY(item->isEnabled());
        if (ask != QLatin1String("right")) {
            // Just below the row, in the list, not wherever the pointer is.
            const QPoint under = list->viewport()->mapToGlobal(row.bottomLeft());
            QVERIFY2((menu->pos() - under).manhattanLength() <= 4,
                     qPrintable(QStringLiteral("menu at %1,%2, row ends at %3,%4")
                                    .arg(menu->x())
                                    .arg(menu->y())
                                    .arg(under.x())
                                    .arg(under.y())));
        }
        // The pack is of the game the menu was opened on.
        QString proposed;
        window::whenModal<QFileDialog>([&proposed](QFileDialog* dialog) {
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                proposed = edit->text();
            dialog->reject();
        });
        menu->hide();
        item->trigger();
        QCOMPARE(proposed, commands::packFileName(game, game == kGame ? kTitle : QString()));
    }

    // Chosen from the keyboard, the entry opens the save dialog with the
    // pack's name filled in; the pack saved there holds the game's files.
    void choosingItOpensTheDialogWithTheName()
    {
        Shown s;
        QListView* list = showList(s);
        QVERIFY(list);
        QVERIFY(window::selectGame(*s.form, kGame));
        // A picture exported beside the states is no part of the pack.
        QVERIFY(s.dir.write(sstates::exportFileName(kGame, 1), "BM exported"));
        QTest::keyClick(list, Qt::Key_Menu);
        QMenu* menu = gameMenu(*s.form);
        QTRY_VERIFY(menu->isVisible());
        QTemporaryDir out;
        const QString pack = QDir(out.path()).filePath(QStringLiteral("kept.zip"));
        QString proposed;
        QString title;
        QString created;
        window::whenModal<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                dialog->reject();
                return;
            }
            proposed = edit->text();
            // Typed without its extension: the dialog adds the zip's.
            edit->setText(QDir(out.path()).filePath(QStringLiteral("kept")));
            window::whenModal<QMessageBox>([&](QMessageBox* box) {
                created = box->text();
                box->button(QMessageBox::Yes)->click();
            });
            static_cast<QDialog*>(dialog)->accept();
        });
        // Down to the entry and Return, as the keyboard chooses it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(pack));
        QCOMPARE(proposed, commands::packFileName(kGame, kTitle));
        QCOMPARE(proposed, kGame + QStringLiteral(" ") + kTitle + QStringLiteral(".zip"));
        QCOMPARE(title, QStringLiteral("Save States As Pack..."));
        QCOMPARE(created, QStringLiteral("kept.zip does not exist.\nDo you want to create it?"));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), pack});
        QVERIFY(unzip.waitForFinished());
        QStringList names = QString::fromLocal8Bit(unzip.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        QCOMPARE(names, (QStringList{commands::kPackReadme, kGame + ".000", kGame + ".000.pic",
                                     kGame + ".002", kGame + ".002.pic"}));
    }
};

QTEST_MAIN(TestPackWindow)
#include "test_pack_window.moc"
