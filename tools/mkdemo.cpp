// Lays out a demo emulator directory: a state directory with a few games
// whose thumbnails are drawn here, some slots empty, and a stand-in emulator
// that records how it was started.

#include "thumbnail/encoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

// Writes the picture in the emulator's thumbnail layout: blue, green, red.
bool writeThumbnail(const QString& path, const QImage& picture)
{
    const QByteArray bytes = thumbnail::encodeThumbnail(picture);
    QFile f(path);
    // WriteOnly truncates an existing file, so a second run replaces the old picture. A failed
    // open or a short write both give false.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The seed alone decides colours, sun position and hills, so the same seed and caption give the
// same scene on each run.
QImage scene(int seed, const QString& caption)
{
    QImage img(128, 96, QImage::Format_RGB32);
    QPainter p(&img);
    // The modulo keeps the hue within 0 to 359, the range fromHsv accepts: seed 6 gives 402, which
    // wraps to 42.
    const QColor skyTop = QColor::fromHsv((seed * 67) % 360, 160, 220);
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, skyTop);
    sky.setColorAt(1, skyTop.darker(250));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 220, 90));
    p.setPen(Qt::NoPen);
    // The centre's x lies between 20 and 107, so with a radius of 10 the disc is never cut off at
    // the sides.
    p.drawEllipse(QPointF(20 + (seed * 23) % 88, 24), 10, 10);
    p.setBrush(QColor::fromHsv((seed * 41 + 120) % 360, 200, 120));
    QPolygonF hills;
    hills << QPointF(0, 96);
    // Ridge points lie at y 62 to 80. With seed 1, x = 16 gives 64 % 19 = 7, so y = 69. The bottom
    // corners added before and after close the shape.
    for (int x = 0; x <= 128; x += 16)
        hills << QPointF(x, 62 + ((x * (seed + 3)) % 19));
    hills << QPointF(128, 96);
    p.drawPolygon(hills);
    // The shapes were drawn with no pen; text needs one to show.
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 70, 128, 24), Qt::AlignCenter, caption);
    return img;
}

bool touch(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

int main(int argc, char* argv[])
{
    // Must come before the application object, which picks its platform plugin when constructed.
    // Offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral("sstates")))
        return 1;
    const QDir states(root.filePath(QStringLiteral("sstates")));

    struct Game {
        const char* id;
        const char* title;
        // Both strings are indexed by slot number less one, so each needs five characters.
        const char* states;     // '1' where the slot has a state file
        const char* thumbnails; // '1' where it has a thumbnail
    };
    const Game games[] = {
        {"SCES_003.44", "Racer", "11111", "11111"},
        {"SLES_025.29", "Quest", "10101", "10101"},
        {"SLPS_011.11", "Puzzle", "00101", "00100"},
        {"SLUS_004.34", "Knight", "11010", "11010"},
    };
    bool ok = true;
    int seed = 0;
    for (const Game& g : games) {
        for (int k = 1; k <= 5; ++k) {
            // File names count from zero: slot 3 of Racer becomes SCES_003.44.002.
            const QString base = QString::fromLatin1(g.id) + QStringLiteral(".00%1").arg(k - 1);
            // &= still evaluates its right side after a failure, so the remaining files are
            // written and only the exit code tells.
            if (g.states[k - 1] == '1')
                ok &= touch(states.filePath(base), QByteArray("demo state ") + g.id);
            if (g.thumbnails[k - 1] == '1') {
                const QString caption =
                    QStringLiteral("%1 %2").arg(QString::fromLatin1(g.title)).arg(k);
                // The seed advances only for pictures drawn, so no two share one.
                ok &= writeThumbnail(states.filePath(base + QStringLiteral(".pic")),
                                     scene(++seed, caption));
            }
        }
    }

    // The stand-in emulator, under the name the Linux releases use.
    const QString emulator = root.filePath(QStringLiteral("epsxe_x64"));
    ok &= touch(emulator,
                "#!/bin/sh\n"
                "# Stand-in for the emulator: records how it was started.\n"
                "log=\"$(dirname \"$0\")/emulator-started.log\"\n"
                "echo \"$(date '+%H:%M:%S') started as: $0 $*  (in $(pwd))\" >> \"$log\"\n");
    // Adds the execute bits to those the new file already has; without them the script could not
    // be started directly.
    ok &= QFile::setPermissions(emulator, QFile::permissions(emulator) | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther);
    return ok ? 0 : 1;
}
