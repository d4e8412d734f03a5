// The slot boxes on a screen of twice the usual density: still 128 x 96
// logical pixels, each thumbnail pixel a crisp 2 x 2 block.

#include "support/fixtures.h"
#include "support/thumbnails.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"

#include <QApplication>
#include <QTest>

class TestSlotViewHiDpi : public QObject {
    Q_OBJECT

  private slots:
    void thumbnailPixelsBecomeWholeBlocks()
    {
        fixture::ProgramDir dir;
        const QString id = QStringLiteral("SLUS_004.34");
        // Every pixel differs from its neighbours, so any blending shows.
        QVERIFY(dir.write(store::thumbnailFileName(id, 3), thumbnail::patternThumbnail(7)));
        TestPlatform platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QCOMPARE(form.devicePixelRatioF(), 2.0);
        QVERIFY(window::selectGame(form, id));

        for (int k : {3, 1}) {
            const QWidget* box = window::slotBox(form, k);
            QCOMPARE(box->size(), QSize(128, 96));
            const QImage shown = window::painted(box);
            QCOMPARE(shown.size(), QSize(256, 192));
            const QImage& image = form.slotImage(k);
            for (int y = 0; y < 96; ++y) {
                for (int x = 0; x < 128; ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (shown.pixel(2 * x, 2 * y) != p || shown.pixel(2 * x + 1, 2 * y) != p ||
                        shown.pixel(2 * x, 2 * y + 1) != p ||
                        shown.pixel(2 * x + 1, 2 * y + 1) != p)
                        QFAIL(qPrintable(
                            QStringLiteral("slot %1, pixel (%2, %3)").arg(k).arg(x).arg(y)));
                }
            }
        }
        form.close();
    }
};

int main(int argc, char* argv[])
{
    // Must be set before the application reads its screens.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestSlotViewHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_slotview_hidpi.moc"
