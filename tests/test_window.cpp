// The main window on a real display: the program's own message box, the
// window's placement, and the popups a click opens.

#include "support/fixtures.h"
#include "support/testplatform.h"
#include "ui/form1.h"
#include "ui/qtplatform.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestWindow : public QObject {
    Q_OBJECT

  private:
    // Closes the popup that opened, after checking it is `name`.
    static void expectPopup(const QString& name, bool* seen)
    {
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QWidget* popup = QApplication::activePopupWidget();
        *seen = popup->objectName() == name;
        popup->close();
    }

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
    }

    void cleanup()
    {
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void realMessageBoxIsModalOkOnlyWithoutIcon()
    {
        ui::QtPlatform platform;
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        QTimer::singleShot(0, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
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
        TestPlatform platform;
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
        QTest::qWait(50);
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
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
