// The program's start-up exactly as main.cpp runs it, instrumented: the
// program directory comes from the command line, and once the window's first
// frame has reached the display the process prints when each phase ended and
// its peak resident memory, then ends. bench_startup runs it once per
// measurement, so every run pays for loading, linking and connecting to the
// display as a user's start does.
//
// usage: vorlin_firstframe PROGRAM_DIR SPAWNED_NS [--panel] [--gl-share] [--late-listing]
//   SPAWNED_NS     the steady clock, in nanoseconds, just before the caller
//                  started this process (one clock for all processes on Linux)
//   --panel        also open the download panel and report the peak after it
//   --gl-share     make the shared OpenGL context at start, as earlier builds did
//   --late-listing begin reading the state directory after the toolkit has
//                  started, as earlier builds did

#include "support.h"

#include "sstates/catalogue.h"
#include "ui/downloadpanel.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// The process's peak resident set so far, in KiB; -1 where the system does
// not tell.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Watches the window for its first paint while it is exposed. The widgets
// are painted and the backing store flushed in one pass, so a zero timer
// armed at the window's own paint fires once the frame has been handed to
// the display; sync() then waits until the display has taken it.
class FirstFrame : public QObject {
  public:
    explicit FirstFrame(QWidget* window, std::function<void()> then)
        : QObject(window)
        , m_window(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && m_window->windowHandle() &&
            m_window->windowHandle()->isExposed()) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                QGuiApplication::sync();
                m_then();
            });
        }
        return false;
    }

  private:
    QWidget* m_window;
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char* argv[])
{
    const qint64 entered = bench::nowNs();
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM_DIR SPAWNED_NS [--panel] [--gl-share] [--late-listing]\n",
                     argv[0]);
        return 2;
    }
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    const qint64 spawned = QByteArray(argv[2]).toLongLong();
    bool openPanel = false;
    bool shareGl = false;
    bool lateListing = false;
    for (int i = 3; i < argc; ++i) {
        openPanel |= qstrcmp(argv[i], "--panel") == 0;
        shareGl |= qstrcmp(argv[i], "--gl-share") == 0;
        lateListing |= qstrcmp(argv[i], "--late-listing") == 0;
    }

    // From here on as in main.cpp, but for the two earlier ways of starting,
    // and for the listing's end, which is noted.
    std::atomic<qint64> listed{0};
    const auto beginListing = [&] {
        sstates::StartupListing l = sstates::beginListing(programDir, QDir::homePath());
        if (l.catalogue.isValid()) {
            l.catalogue = QtConcurrent::run([&listed, f = std::move(l.catalogue)]() mutable {
                sstates::Catalogue c = f.takeResult();
                listed = bench::nowNs();
                return c;
            });
        }
        return l;
    };
    sstates::StartupListing listing;
    if (!lateListing)
        listing = beginListing();
    // Earlier builds made the web view's shared OpenGL context at start;
    // --gl-share shows what that cost.
    if (shareGl)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const qint64 appMade = bench::nowNs();
    // Earlier builds began the listing once the toolkit had started.
    if (lateListing)
        listing = beginListing();
    ui::QtPrompt platform;
    ui::Form1 form(std::move(listing), platform, ui::defaultDownloadUrl());
    const qint64 formMade = bench::nowNs();
    qint64 started = 0;
    new FirstFrame(&form, [&] {
        const qint64 frame = bench::nowNs();
        const qint64 peakAtFrame = peakResidentKiB();
        auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("List2"));
        const int games = list->model()->rowCount();

        // What a user does next: select a game, so its slots are drawn.
        qint64 peakSelected = -1;
        if (games > 0) {
            list->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect);
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            peakSelected = peakResidentKiB();
        }

        // The download panel: opened by its button as a click would, then
        // given time to load its module and page. Where the panel does not
        // open on this build, "after" is reported as absent.
        QByteArray panel = "panel_kb=-";
        if (openPanel) {
            form.findChild<QPushButton*>(QStringLiteral("cmdDownload"))->click();
            auto* frame2 = form.findChild<QGroupBox*>(QStringLiteral("Frame2"));
            // Only the web view counts: the link shown without the module
            // measures nothing of it.
            if (bench::waitFor([frame2] { return frame2->isVisible(); }, 1000) &&
                !form.findChild<QWidget*>(QStringLiteral("downloadLink"))) {
                bench::waitFor([] { return false; }, 5000);
                panel = "panel_kb=" + QByteArray::number(peakResidentKiB());
            } else {
                panel = "panel_kb=absent";
            }
        }

        const auto ms = [spawned](qint64 t) {
            return QByteArray::number((t - spawned) / 1e6, 'f', 3);
        };
        std::printf("exec_ms=%s app_ms=%s form_ms=%s listed_ms=%s start_ms=%s frame_ms=%s "
                    "games=%d frame_kb=%lld selected_kb=%lld %s platform=%s\n",
                    ms(entered).constData(), ms(appMade).constData(), ms(formMade).constData(),
                    ms(listed).constData(), ms(started).constData(), ms(frame).constData(), games,
                    static_cast<long long>(peakAtFrame), static_cast<long long>(peakSelected),
                    panel.constData(), qPrintable(QGuiApplication::platformName()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    if (!form.start())
        return 3;
    started = bench::nowNs();
    return app.exec();
}
