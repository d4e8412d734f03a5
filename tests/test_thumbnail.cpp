// The thumbnail decoder: bytes in, a 128 x 96 picture out, and the reading of
// thumbnail files whatever lies under their names.

#include "support/fixtures.h"
#include "support/thumbnails.h"
#include "thumbnail/decoder.h"
#include "thumbnail/slotview.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the pixels that differ from `expected`, leaving out `except`.
int pixelsOtherThan(const QImage& image, QRgb expected, QPoint except = {-1, -1})
{
    // The default exception, (-1, -1), lies outside the picture and so leaves nothing out. The
    // comparison includes alpha, so the expected colour has to be opaque, as qRgb makes it.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QPoint(x, y) != except && image.pixel(x, y) != expected)
                ++count;
        }
    }
    return count;
}

} // namespace

// The first two tests compare the decoder with colours worked out by hand. The length and file
// tests then use its own result for a plain thumbnail as the reference, so they mean little while
// those first two fail.
class TestThumbnail : public QObject {
    Q_OBJECT

  private slots:
    // One pixel's three bytes written into an all-black thumbnail: that pixel,
    // and only that one, takes their colour.
    void onePixel_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bgr");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QRgb>("colour");
        // The explicit length is needed because the bytes include zeros, at which a plain literal
        // would end.
        QTest::newRow("red is the third byte")
            << 0 << QByteArray("\x00\x00\xFF", 3) << QPoint(0, 0) << qRgb(255, 0, 0);
        QTest::newRow("blue is the first byte")
            << 0 << QByteArray("\xFF\x00\x00", 3) << QPoint(0, 0) << qRgb(0, 0, 255);
        QTest::newRow("green is the second byte")
            << 0 << QByteArray("\x00\xFF\x00", 3) << QPoint(0, 0) << qRgb(0, 255, 0);
        // A row is 128 pixels of 3 bytes, 384 in all, with no padding. Offset 381 is pixel 127 of
        // the top row, and 384 starts the next one down, so rows are stored from the top.
        QTest::newRow("bytes 381..383: right end of the top row")
            << 381 << QByteArray("\x11\x22\x33", 3) << QPoint(127, 0) << qRgb(0x33, 0x22, 0x11);
        QTest::newRow("bytes 384..386: left end of the second row")
            << 384 << QByteArray("\x44\x55\x66", 3) << QPoint(0, 1) << qRgb(0x66, 0x55, 0x44);
        // Pixel (127, 95) starts at 3 * (128 * 95 + 127) = 36861, three bytes before the end of
        // 36864.
        QTest::newRow("last pixel") << thumbnail::kBytes - 3 << QByteArray("\x01\x02\x03", 3)
                                    << QPoint(127, 95) << qRgb(3, 2, 1);
        // All three values have the top bit set. Where char is signed they would be negative, and
        // widening them without a cast to unsigned would spoil the neighbouring channels.
        QTest::newRow("high bytes are never negative")
            << 3 * (128 * 50 + 60) << QByteArray("\x80\xC0\xFF", 3) << QPoint(60, 50)
            << qRgb(255, 192, 128);
    }

    void onePixel()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bgr);
        QFETCH(QPoint, pixel);
        QFETCH(QRgb, colour);
        QByteArray bytes(thumbnail::kBytes, '\0');
        // Three bytes replace three, so the length stays at exactly one picture.
        bytes.replace(offset, 3, bgr);
        const std::optional<QImage> image = thumbnail::decodeThumbnail(bytes);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(128, 96));
        QCOMPARE(image->pixel(pixel), colour);
        QCOMPARE(pixelsOtherThan(*image, qRgb(0, 0, 0), pixel), 0);
    }

    // Every intensity from 0 to 255 in every channel and every position.
    void everyByteValue()
    {
        QByteArray bytes(thumbnail::kBytes, '\0');
        // Byte i belongs to pixel i / 3 and channel i % 3, and the channels run 85 apart, so
        // swapped channels show everywhere. Pixel 257, at (1, 2), gets blue 1, green 86 and red
        // 171. With 12288 pixels, each channel goes through all 256 values 48 times.
        for (int i = 0; i < thumbnail::kBytes; ++i)
            bytes[i] = char((i / 3 + (i % 3) * 85) & 0xFF);
        const std::optional<QImage> image = thumbnail::decodeThumbnail(bytes);
        QVERIFY(image);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int i = 128 * y + x;
                const QRgb expected = qRgb((i + 170) & 0xFF, (i + 85) & 0xFF, i & 0xFF);
                // Comparing by hand and failing at the first difference names the pixel, which a
                // comparison of whole images would not.
                if (image->pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    void length_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("decodes");
        // A single missing byte is enough to refuse the picture; there is no partial result.
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one pixel") << 3 << false;
        QTest::newRow("one byte short") << thumbnail::kBytes - 1 << false;
        QTest::newRow("exact") << thumbnail::kBytes << true;
        QTest::newRow("one byte more") << thumbnail::kBytes + 1 << true;
        QTest::newRow("a row more") << thumbnail::kBytes + 384 << true;
        QTest::newRow("twice as long") << 2 * thumbnail::kBytes << true;
    }

    // Bytes past the picture change nothing, whatever they hold.
    void length()
    {
        QFETCH(int, size);
        QFETCH(bool, decodes);
        const QByteArray picture = thumbnail::patternThumbnail(3);
        // For a short size this cuts the picture and the loop adds nothing; for a long one it
        // takes the whole picture and the loop fills up the rest with bytes that change with their
        // position.
        QByteArray bytes = picture.left(size);
        while (bytes.size() < size)
            bytes.append(char(0xA5 ^ bytes.size()));
        const std::optional<QImage> image = thumbnail::decodeThumbnail(bytes);
        QCOMPARE(image.has_value(), decodes);
        if (decodes)
            QCOMPARE(*image, *thumbnail::decodeThumbnail(picture));
    }

    void slotNumberChoosesTheBox_data()
    {
        QTest::addColumn<int>("slotNumber");
        QTest::addColumn<int>("box");
        for (int k = 1; k <= 5; ++k)
            QTest::newRow(qPrintable(QString::number(k))) << k << k;
        // Every number outside 1 to 5 falls back to box 1, right up to the ends of the 16-bit
        // range.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("6") << 6 << 1;
        QTest::newRow("-1") << -1 << 1;
        QTest::newRow("32767") << 32767 << 1;
        QTest::newRow("-32768") << -32768 << 1;
    }

    void slotNumberChoosesTheBox()
    {
        QFETCH(int, slotNumber);
        QFETCH(int, box);
        QCOMPARE(thumbnail::slotBoxFor(slotNumber), box);
    }

    // Each call stands alone: same bytes, same picture; nothing of the bytes
    // decoded before shows through, and changing one result touches no other.
    void callsAreIndependent()
    {
        const QByteArray a = thumbnail::patternThumbnail(1);
        const QByteArray b = fixture::solidThumbnail(10, 20, 30);
        std::optional<QImage> first = thumbnail::decodeThumbnail(a);
        const std::optional<QImage> solid = thumbnail::decodeThumbnail(b);
        const std::optional<QImage> again = thumbnail::decodeThumbnail(a);
        QVERIFY(first && solid && again);
        QCOMPARE(*again, *first);
        QCOMPARE(pixelsOtherThan(*solid, qRgb(10, 20, 30)), 0);
        // Painting over the first result would show in the others if they shared one buffer.
        first->fill(Qt::white);
        QVERIFY(*again != *first);
        QCOMPARE(pixelsOtherThan(*solid, qRgb(10, 20, 30)), 0);
    }

    // What a file name may stand for: only an ordinary file of enough bytes
    // gives a picture, and nothing blocks or reads the whole of a huge file.
    void readFile_data()
    {
        // The columns "kind" and "decodes" are not declared here but come with these rows, so this
        // call has to stand before the rows added below.
        thumbs::addOddFileRows();
        QTest::newRow("thumbnail") << "thumbnail" << true;
        QTest::newRow("missing") << "missing" << false;
        // The picture is at the front and the rest is a hole, so the first bytes alone decide.
        QTest::newRow("4 GiB, sparse") << "sparse" << true;
    }

    void readFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, decodes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SLUS_004.34.000.pic"));
        const QByteArray picture = thumbnail::patternThumbnail(5);
        QFile file(path);
        if (kind == QLatin1String("thumbnail")) {
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size());
        } else if (kind == QLatin1String("sparse")) {
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size());
            // The shift is done in 64 bits because 4 GiB does not fit an int. Growing the file
            // keeps the picture already written at its start.
            if (!file.resize(qint64(4) << 30))
                QSKIP("the temporary file system takes no 4 GiB sparse file");
        } else if (kind != QLatin1String("missing")) {
            const thumbs::OddFile odd = thumbs::makeOddFile(kind, path, picture);
            QVERIFY(odd.made);
            if (!odd.skip.isEmpty())
                QSKIP(qPrintable(odd.skip));
        }
        // Closing writes out what is still buffered; otherwise the reader could find a file that
        // is too short. For the kinds that never opened it, this does nothing.
        file.close();

        std::optional<QImage> image;
        {
            // The inner block limits this object to the single read, so it is gone before the
            // results are compared.
            const thumbs::ReadByPermissions asAnyone;
            image = thumbnail::readThumbnail(path);
        }
        QCOMPARE(image.has_value(), decodes);
        if (decodes)
            QCOMPARE(*image, *thumbnail::decodeThumbnail(picture));
    }
};

QTEST_MAIN(TestThumbnail)
#include "test_thumbnail.moc"
