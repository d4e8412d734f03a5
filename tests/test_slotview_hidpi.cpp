// The slot boxes on a dense screen: still 128 x 96 logical pixels. At twice
// the usual density each thumbnail pixel is a crisp 2 x 2 block; at 1.25 and
// 1.5 times every column and row of the thumbnail is drawn alike, none
// twice as wide as its neighbour.

#include "support/fixtures.h"
#include "support/thumbnails.h"
#include "thumbnail/decoder.h"
#include "ui/form1.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

class TestSlotViewHiDpi : public QObject {
    Q_OBJECT

  private:
    static bool wholeScale()
    {
        const qreal ratio = qApp->devicePixelRatio();
        return qFuzzyCompare(ratio, qRound(ratio) * 1.0);
    }

  private slots:
    void thumbnailPixelsBecomeWholeBlocks()
    {
        if (!wholeScale())
            QSKIP("the screen's scale is fractional");
        fixture::ProgramDir dir;
        const QString id = QStringLiteral("SLUS_004.34");
        // Every pixel differs from its neighbours, so any blending shows.
        QVERIFY(dir.write(sstates::thumbnailFileName(id, 3), thumbnail::patternThumbnail(7)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QCOMPARE(form.devicePixelRatioF(), qgetenv("QT_SCALE_FACTOR").toDouble());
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

    // One bright column (then row) in a black thumbnail, at each place in
    // turn: the light the screen shows of it is the same wherever it lies.
    // Drawn block by block, columns would come out one or two screen pixels
    // wide by turns, and the light of a column with them.
    void fractionalScalesDrawEvenly_data()
    {
        QTest::addColumn<bool>("columns");
        QTest::newRow("columns") << true;
        QTest::newRow("rows") << false;
    }

    void fractionalScalesDrawEvenly()
    {
        QFETCH(bool, columns);
        if (wholeScale())
            QSKIP("the screen's scale is whole");
        fixture::ProgramDir dir;
        const QString id = QStringLiteral("SLUS_004.34");
        QVERIFY(dir.write(sstates::thumbnailFileName(id, 1)));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.start());
        QVERIFY(window::selectGame(form, id));
        QWidget* box = window::slotBox(form, 1);

        QList<int> light;
        for (int at = 20; at < 40; ++at) {
            QImage picture(128, 96, QImage::Format_RGB32);
            picture.fill(Qt::black);
            for (int i = 0; i < (columns ? 96 : 128); ++i)
                picture.setPixel(columns ? at : i, columns ? i : at, qRgb(255, 255, 255));
            form.setSlotImage(1, picture);
            const QImage shown = window::painted(box);
            int sum = 0;
            const int middle = (columns ? shown.height() : shown.width()) / 2;
            for (int d = 0; d < (columns ? shown.width() : shown.height()); ++d)
                sum += qGreen(columns ? shown.pixel(d, middle) : shown.pixel(middle, d));
            light.append(sum);
        }
        const auto [least, most] = std::minmax_element(light.cbegin(), light.cend());
        QVERIFY2(*most - *least <= *most / 8,
                 qPrintable(QStringLiteral("from %1 to %2").arg(*least).arg(*most)));
        form.close();
    }
};

int main(int argc, char* argv[])
{
    // Must be set before the application reads its screens; the test runs
    // again at the fractional scales with the variable set.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestSlotViewHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_slotview_hidpi.moc"
